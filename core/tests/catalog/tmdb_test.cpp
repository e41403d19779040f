/*
 * Checks the TMDB layer from the bottom up against a fake server: single requests and their error
 * texts, the stored key, the id and image helpers, and the conversion of search results into
 * previews. A request takes the key in one of two forms and returns parsed JSON or an error with a
 * message and perhaps a status. Conversion needs a second request per entry to learn its IMDb id,
 * which is remembered in the rig's caches. Many tests therefore count requests as well as results,
 * and clear the fake's log just before the calls they count.
 */
#include "catalog/rig.h"
#include "catalog/tmdb.h"
#include "store/record_store.h"

#include <httplib.h>

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::CatalogRig;

// The two lengths sit on either side of the boundary between key forms: 40 characters travel as
// the api_key parameter, 41 as a bearer token in the Authorization header.
const std::string k40(40, 'k');
const std::string k41(41, 'b');

// The caller's pairs keep their order and api_key comes last. Values are form-encoded, so "a b&c"
// becomes "a+b%26c" and a key with a space is encoded the same way. With a bearer token the key
// stays out of the query altogether.
TEST(TmdbRequest, KeyFormsAndQuery) {
    CatalogRig rig;
    rig.tmdb.answer("/search/multi", R"({"results":[]})");
    auto client = http::build_client();
    struct Case {
        std::string key;
        Headers pairs;
        std::string query, auth;
    } cases[] = {
        {k40,
         {{"query", "a b&c"}, {"include_adult", "false"}},
         "query=a+b%26c&include_adult=false&api_key=" + k40,
         ""},
        {k41, {{"query", "x"}}, "query=x", "Bearer " + k41},
        {k41, {}, "", "Bearer " + k41},
        {"a key", {}, "api_key=a+key", ""},
    };
    for (const auto& c : cases) {
        // Each case reads seen[0] and expects one entry, so the previous case's request has to go
        // first.
        rig.tmdb.clear_log();
        auto r = async::block_on(tmdb::request(client, c.key, "/search/multi", c.pairs));
        ASSERT_TRUE(r) << r.error().message;
        auto seen = rig.tmdb.seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].query, c.query);
        EXPECT_EQ(seen[0].authorization, c.auth);
    }
}

TEST(TmdbRequest, BearerWithoutPairsStillWritesTheQuestionMark) {
    // The request target as it came off the wire, before any routing.
    httplib::Server raw;
    std::string target;
    raw.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        target = req.target;
        res.set_content("{}", "application/json");
        return httplib::Server::HandlerResponse::Handled;
    });
    // The port is chosen by the system and has to be known before the endpoint address can be
    // written, so binding is split from listening.
    const int port = raw.bind_to_any_port("127.0.0.1");
    std::thread t([&] { raw.listen_after_bind(); });
    setenv("VANTREL_ENDPOINT_TMDB", ("http://127.0.0.1:" + std::to_string(port) + "/3").c_str(), 1);
    auto r = async::block_on(tmdb::request(http::build_client(), k41, "/configuration", {}));
    // The server is stopped and its thread joined before the first ASSERT. A failed ASSERT returns
    // from the test at once, and destroying a thread that is still joinable would end the whole
    // process. The join also puts the server's work before the read of target.
    raw.stop();
    t.join();
    ASSERT_TRUE(r);
    EXPECT_EQ(target, "/3/configuration?");
}

// The message is TMDB's own status_message if that holds more than blanks, otherwise "TMDB
// answered" and the status, which also covers an HTML body. An empty body is a failure even with
// status 200, and then carries no status, while the JSON text "null" is a valid answer that
// succeeds.
TEST(TmdbRequest, FailureTexts) {
    CatalogRig rig;
    rig.tmdb.answer(
        "/a", R"({"status_message":"Invalid API key: You must be granted a valid key."})", 401);
    rig.tmdb.answer("/b", test::FakeTmdb::Answer{404, "<html>no</html>", "text/html"});
    rig.tmdb.answer("/c", "", 200);
    rig.tmdb.answer("/d", "null", 200);
    rig.tmdb.answer("/e", R"({"status_message":"   "})", 503);
    auto client = http::build_client();
    struct Case {
        std::string path;
        std::string message; // empty: success
        // Set only when TMDB answered with a failing status, so callers can tell a refusal from an
        // unusable or absent answer.
        std::optional<std::uint16_t> status;
    } cases[] = {
        {"/a", "Invalid API key: You must be granted a valid key.", 401},
        {"/b", "TMDB answered 404", 404},
        {"/c", "TMDB sent an empty answer", std::nullopt},
        {"/d", "", std::nullopt},
        {"/e", "TMDB answered 503", 503},
    };
    for (const auto& c : cases) {
        auto r = async::block_on(tmdb::request(client, k40, c.path, {}));
        if (c.message.empty()) {
            ASSERT_TRUE(r) << c.path;
            EXPECT_TRUE(r->is_null());
            continue;
        }
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error().message, c.message);
        EXPECT_EQ(r.error().status, c.status);
    }
    // The client was built before this change, so the endpoint has to be looked up at each
    // request. Had the old address been used, "/a" would still have brought back its 401; a failed
    // connection has a message but no status.
    setenv("VANTREL_ENDPOINT_TMDB", "http://127.0.0.1:1/3", 1);
    auto down = async::block_on(tmdb::request(client, k40, "/a", {}));
    ASSERT_FALSE(down);
    EXPECT_FALSE(down.error().message.empty());
    EXPECT_FALSE(down.error().status);
}

TEST(TmdbKey, SetKeyAndStatus) {
    CatalogRig rig;
    EXPECT_EQ(rig.text("tmdb.status"), R"({"hasKey":false})");
    rig.tmdb.answer("/configuration", R"({"images":{}})");
    // The stored key is "wxyz" after 36 of the k's, 40 characters once trimmed. It is tried
    // against "/configuration" in that trimmed form, then saved.
    EXPECT_EQ(rig.text("tmdb.setKey", {{"key", "  " + k40.substr(4) + "wxyz "}}), "null");
    EXPECT_EQ(rig.tmdb.seen().at(0).query, "api_key=" + k40.substr(4) + "wxyz");
    EXPECT_EQ(tmdb::api_key(rig.records()), k40.substr(4) + "wxyz");
    EXPECT_EQ(rig.text("tmdb.status"), R"({"hasKey":true,"ending":"wxyz"})");

    // A key stored by sync with spaces round it, and one whose ending is not ASCII.
    store::put(rig.records(), "settings/tmdbKey", Json(" abcdé€🙂x "));
    // The ending is the last four characters of the trimmed key, not its last four bytes: é, €, 🙂
    // and x take 2, 3, 4 and 1 bytes in UTF-8. Cutting by bytes would split the emoji and leave
    // broken text in the reply.
    EXPECT_EQ(rig.text("tmdb.status"), R"({"hasKey":true,"ending":"é€🙂x"})");
    // A record that is not a string counts as no key.
    store::put(rig.records(), "settings/tmdbKey", Json(7));
    EXPECT_EQ(rig.text("tmdb.status"), R"({"hasKey":false})");

    const std::string site = rig.tmdb.base();
    // A key is stored only after TMDB has answered properly. A 401 gets a text of its own that
    // says where to find a key, in place of TMDB's message; other failures pass the request's
    // message on behind "error: ".
    struct Case {
        Json args;
        test::FakeTmdb::Answer answer;
        std::string reply;
        bool stored;
    } cases[] = {
        {{{"key", k41}},
         {401, R"({"status_message":"Invalid API key"})"},
         "error: TMDB didn't accept that key. Copy the API key (or the read access token) from " +
             site + " › Settings › API.",
         false},
        {{{"key", k40}},
         {500, R"({"status_message":"Internal error: try later."})"},
         "error: Internal error: try later.",
         false},
        {{{"key", k40}}, {503, "<html/>", "text/html"}, "error: TMDB answered 503", false},
        {{{"key", k40}}, {200, ""}, "error: TMDB sent an empty answer", false},
        {{{"key", k41}}, {200, "{}"}, "null", true},
    };
    for (const auto& c : cases) {
        // Writing nullopt deletes the record, so the check on stored sees what this case did and
        // not what an earlier one left.
        store::put(rig.records(), "settings/tmdbKey", std::nullopt);
        rig.tmdb.answer("/configuration", c.answer);
        EXPECT_EQ(rig.text("tmdb.setKey", c.args), c.reply);
        EXPECT_EQ(tmdb::api_key(rig.records()).has_value(), c.stored) << c.reply;
    }

    // Blank, empty or missing keys delete the record without asking TMDB.
    for (Json args : {Json{{"key", "   "}}, Json{{"key", ""}}, Json::object()}) {
        // A key is put back each time, so that its absence at the end shows a deletion by the
        // command.
        store::put(rig.records(), "settings/tmdbKey", Json(k40));
        rig.tmdb.clear_log();
        EXPECT_EQ(rig.text("tmdb.setKey", args), "null");
        EXPECT_TRUE(rig.tmdb.seen().empty());
        EXPECT_FALSE(tmdb::api_key(rig.records()));
    }
}

TEST(TmdbIds, ImageUrlAndImdbIds) {
    setenv("VANTREL_ENDPOINT_TMDB_IMAGE", "https://img.example/t/p", 1);
    // The size goes between the base and the path. The path brings its own leading slash, and one
    // without it gives no address at all.
    EXPECT_EQ(tmdb::image_url("/abc.jpg", "w500"), "https://img.example/t/p/w500/abc.jpg");
    EXPECT_FALSE(tmdb::image_url("abc.jpg", "w500"));
    EXPECT_FALSE(tmdb::image_url("", "w500"));
    EXPECT_FALSE(tmdb::image_url(std::nullopt, "w500"));
    // Put back because the environment outlives the test, and later ones in the same process would
    // otherwise build addresses on this base.
    unsetenv("VANTREL_ENDPOINT_TMDB_IMAGE");
    for (auto id : {"tt0111161", "tt1"})
        EXPECT_TRUE(tmdb::is_imdb_id(id)) << id;
    // An id is a lower-case "tt" followed by at least one ASCII digit and nothing else. Since ids
    // are put into request paths, a slash, a question mark or a trailing space has to fail, and so
    // do full-width digits, which a Unicode-aware digit test would let through.
    for (auto id : {"tt", "t", "kitsu:1", "tt12/../x", "tt12?a=b", "tt12 ", "TT123", "tt１２"})
        EXPECT_FALSE(tmdb::is_imdb_id(id)) << id;
    // The part before the first colon is taken and then held to the same rule, so an episode id
    // gives its series, while "tt12%2F" gives nothing.
    EXPECT_EQ(tmdb::imdb_part("tt1234567:1:2"), "tt1234567");
    EXPECT_FALSE(tmdb::imdb_part("tt12%2F:1"));
}

// A key in the store, the images under a fixed base, and every TMDB id from 1 to 40 known as
// a film and as a series with the IMDb id "tt" and the id (or "tt9" and the id for series).
class Results : public ::testing::Test {
  protected:
    // Film ids run from tt1 to tt40 and series ids from tt91 to tt99 and tt910 to tt940. The
    // ranges don't overlap, so the IMDb id alone shows which kind was looked up.
    Results() {
        setenv("VANTREL_ENDPOINT_TMDB_IMAGE", "https://img.test/t/p", 1);
        store::put(rig.records(), "settings/tmdbKey", Json(k40));
        for (int id = 1; id <= 40; ++id) {
            const auto n = std::to_string(id);
            rig.tmdb.answer("/movie/" + n + "/external_ids", R"({"imdb_id":"tt)" + n + R"("})");
            rig.tmdb.answer("/tv/" + n + "/external_ids", R"({"imdb_id":"tt9)" + n + R"("})");
        }
    }
    ~Results() override { unsetenv("VANTREL_ENDPOINT_TMDB_IMAGE"); }

    // Compares as JSON text, so a field that should have been left out fails a case just as a
    // wrong value does. "none" stands for an entry that was dropped.
    std::string convert(const std::string& entry, bool series,
                        tmdb::Texts texts = tmdb::Texts::as_written) {
        auto item = async::block_on(
            tmdb::preview_from_result(rig.access(), k40, Json::parse(entry), series, texts));
        return item ? media::write_meta_preview(*item).dump() : "none";
    }

    // GoogleTest builds a new fixture for each test, so no test starts with IMDb ids remembered by
    // another.
    CatalogRig rig;
};

TEST_F(Results, ConversionTable) {
    using tmdb::Texts;
    // Ratings are written with one decimal and left out when zero, negative or not a number. 7.26
    // gives "7.3", while 8.25, exactly halfway and exact in binary, gives "8.2" because the tie
    // goes to the even digit.
    struct Case {
        std::string entry;
        // Picks the fields as well as the lookup path: name and first_air_date for a series, title
        // and release_date for a film. The other kind's fields are not used as a fallback, and
        // media_type does not decide here.
        bool series;
        std::string want;
        // Zero shows that the id was refused before any request. 603.0 is refused for being a
        // floating-point number, and 9223372036854775808 is one more than a signed 64-bit integer
        // holds. -1 is a valid integer, so it is asked about and simply finds nothing.
        std::size_t lookups; // "/external_ids" requests made
        // The mode also changes how the year is cut. As written, it is the first four bytes:
        // "19é5" gives "19é", since é takes two, and "199é" gives none because the cut would fall
        // inside é. Trimmed, it is four characters after the blanks are gone, so " 19é5 " gives
        // "19é5".
        Texts texts = Texts::as_written;
    } cases[] = {
        {R"({"id":1,"title":"The Film","name":"not read","poster_path":"/p.jpg",
             "backdrop_path":"/b.jpg","overview":"Plot.","release_date":"1999-03-30",
             "first_air_date":"2005-01-01","vote_average":8.25,"media_type":"movie"})",
         false,
         R"({"id":"tt1","type":"movie","name":"The Film","poster":"https://img.test/t/p/w500/p.jpg",)"
         R"("background":"https://img.test/t/p/w1280/b.jpg","description":"Plot.",)"
         R"("releaseInfo":"1999","imdbRating":"8.2"})",
         1},
        {R"({"id":2,"name":"The Show","title":"not read","first_air_date":"2008-01-20",
             "release_date":"1990-01-01","vote_average":7})",
         true,
         R"({"id":"tt92","type":"series","name":"The Show","releaseInfo":"2008","imdbRating":"7.0"})",
         1},
        // The id: whole numbers within 64 bits only, and nothing asked otherwise.
        {R"({"id":603.0,"title":"x"})", false, "none", 0},
        {R"({"id":"3","title":"x"})", false, "none", 0},
        {R"({"title":"x"})", false, "none", 0},
        {R"({"id":9223372036854775808,"title":"x"})", false, "none", 0},
        {R"({"id":-1,"title":"x"})", false, "none", 1},
        // A blank name drops the entry after its lookup.
        {R"({"id":4,"title":"  "})", false, "none", 1},
        {R"({"id":5,"title":"Only a title"})", true, "none", 1},
        // Dates, ratings and image paths.
        {R"({"id":6,"title":"T","release_date":"199","vote_average":0,"poster_path":"p.jpg"})",
         false, R"({"id":"tt6","type":"movie","name":"T"})", 1},
        {R"({"id":7,"title":"T","release_date":"  ","vote_average":-3,"poster_path":null})", false,
         R"({"id":"tt7","type":"movie","name":"T"})", 1},
        {R"({"id":8,"title":"T","vote_average":7.26})", false,
         R"({"id":"tt8","type":"movie","name":"T","imdbRating":"7.3"})", 1},
        {R"({"id":9,"title":"T","vote_average":"8.0","release_date":2001})", false,
         R"({"id":"tt9","type":"movie","name":"T","releaseInfo":"2001"})", 1},
        {R"({"id":10,"title":"T","release_date":"199é"})", false,
         R"({"id":"tt10","type":"movie","name":"T"})", 1},
        // As written, or trimmed.
        {R"({"id":11,"title":" T ","overview":" o ","release_date":" 2001-01-01"})", false,
         R"({"id":"tt11","type":"movie","name":" T ","description":" o ","releaseInfo":" 200"})",
         1},
        {R"({"id":12,"title":" T ","overview":" o ","release_date":" 2001-01-01"})", false,
         R"({"id":"tt12","type":"movie","name":"T","description":"o","releaseInfo":"2001"})", 1,
         Texts::trimmed},
        {R"({"id":13,"title":"T","release_date":" 19é5 "})", false,
         R"({"id":"tt13","type":"movie","name":"T","releaseInfo":"19é5"})", 1, Texts::trimmed},
        {R"({"id":14,"title":"T","release_date":"19é5"})", false,
         R"({"id":"tt14","type":"movie","name":"T","releaseInfo":"19é"})", 1},
    };
    // No two rows share an id. A repeated one would be answered from the cache, and its count of
    // lookups would be 0 instead of 1.
    for (const auto& c : cases) {
        rig.tmdb.clear_log();
        EXPECT_EQ(convert(c.entry, c.series, c.texts), c.want) << c.entry;
        EXPECT_EQ(rig.tmdb.seen().size(), c.lookups) << c.entry;
    }
    // The blank title's IMDb id stays remembered.
    rig.tmdb.clear_log();
    EXPECT_EQ(convert(R"({"id":4,"title":"Named now"})", false),
              R"({"id":"tt4","type":"movie","name":"Named now"})");
    EXPECT_TRUE(rig.tmdb.seen().empty());
}

// Film 1 and series 1 each cause a request of their own, so the kind is part of the cache key. "No
// IMDb id" is remembered too, whether TMDB sent null or an id of another sort such as "nm0000001";
// only the failed lookup is asked again.
TEST_F(Results, ImdbIdsAreCachedByKindButFailuresAreNot) {
    rig.tmdb.answer("/movie/50/external_ids", R"({"imdb_id":null})");
    rig.tmdb.answer("/movie/51/external_ids", R"({"imdb_id":"nm0000001"})");
    rig.tmdb.answer("/movie/52/external_ids", R"({"status_message":"Busy."})", 503);
    auto lookup = [&](bool series, std::int64_t id) {
        return async::block_on(tmdb::imdb_id(rig.access(), k40, series, id));
    };
    struct Case {
        bool series;
        std::int64_t id;
        std::optional<std::string> want;
        // Requests made by the same lookup the second time: 0 if the first answer was kept.
        std::size_t second_asks;
    } cases[] = {
        {false, 1, "tt1", 0},         {true, 1, "tt91", 0},         {false, 50, std::nullopt, 0},
        {false, 51, std::nullopt, 0}, {false, 52, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        rig.tmdb.clear_log();
        EXPECT_EQ(lookup(c.series, c.id), c.want) << c.id;
        EXPECT_EQ(rig.tmdb.seen().size(), 1u) << c.id;
        rig.tmdb.clear_log();
        EXPECT_EQ(lookup(c.series, c.id), c.want) << c.id;
        EXPECT_EQ(rig.tmdb.seen().size(), c.second_asks) << c.id;
    }
    // The log was last cleared between the two lookups of the final row, so it holds just the
    // repeated request for film 52.
    EXPECT_EQ(rig.tmdb.seen().at(0).path, "/movie/52/external_ids");
    EXPECT_EQ(rig.tmdb.seen().at(0).query, "api_key=" + k40);
}

TEST_F(Results, SearchMultiTakesTheFirstTwentyFilmsAndSeries) {
    // Five people and an entry without media_type come first, to show that skipped entries don't
    // use up any of the twenty places. Their ids, 1 and 2, have lookup answers ready, so a request
    // for them would be a mistake and not a dead end.
    Json results = Json::array();
    for (int i = 0; i < 5; ++i)
        results.push_back({{"media_type", "person"}, {"id", 1}, {"name", "Someone"}});
    results.push_back({{"id", 2}, {"title", "No type"}});
    results.push_back({{"media_type", "tv"}, {"id", 3}, {"name", "Show"}});
    results.push_back({{"media_type", "movie"}, {"id", 4}, {"title", " "}});
    for (int id = 5; id <= 30; ++id)
        results.push_back(
            {{"media_type", "movie"}, {"id", id}, {"title", "F" + std::to_string(id)}});
    rig.tmdb.answer("/search/multi", Json{{"results", results}}.dump());
    // Set before the search and back to 0 after it, so that the overlap checked at the end does
    // not hang on timing.
    rig.tmdb.hold_until_in_flight(2, "/movie/");
    auto items = async::block_on(tmdb::search_multi(rig.access(), "a b"));
    rig.tmdb.hold_until_in_flight(0);

    // Kept: the show, the blank film and films 5 to 22; the blank one is dropped after its lookup.
    std::vector<std::string> ids;
    for (const auto& item : items)
        ids.push_back(item.id);
    // Twenty places go to the show, the blank film 4 and the 18 films from 5 to 22. Film 4 is
    // dropped without film 23 moving up, which leaves 19 items in the order of the search results,
    // however their lookups overlapped.
    std::vector<std::string> want{"tt93"};
    for (int id = 5; id <= 22; ++id)
        want.push_back("tt" + std::to_string(id));
    EXPECT_EQ(ids, want);
    auto seen = rig.tmdb.seen();
    // One search and twenty lookups, the blank film's included.
    ASSERT_EQ(seen.size(), 21u);
    EXPECT_EQ(seen[0].query, "query=a+b&include_adult=false&api_key=" + k40);
    EXPECT_EQ(rig.tmdb.count("/movie/4/external_ids"), 1u);
    EXPECT_EQ(rig.tmdb.count("/movie/23/external_ids"), 0u);
    EXPECT_EQ(rig.tmdb.count("/movie/1/external_ids") + rig.tmdb.count("/movie/2/external_ids"),
              0u);
    EXPECT_GT(rig.tmdb.max_in_flight(), 1) << "the entries are converted at once";
}

// A search that fails, or whose results are missing or not an array, gives an empty list and no
// error, so the caller cannot tell it from a search without hits.
TEST_F(Results, SearchMultiGivesNothingWhenItCannotAsk) {
    struct Case {
        test::FakeTmdb::Answer answer;
        std::size_t asks;
    } cases[] = {
        {{200, R"({"results":{"id":1}})"}, 1},
        {{200, R"({"total_results":0})"}, 1},
        {{500, R"({"status_message":"Down."})"}, 1},
    };
    for (const auto& c : cases) {
        rig.tmdb.answer("/search/multi", c.answer);
        rig.tmdb.clear_log();
        EXPECT_TRUE(async::block_on(tmdb::search_multi(rig.access(), "x")).empty());
        EXPECT_EQ(rig.tmdb.seen().size(), c.asks);
    }
    // Without a key the search ends before any request is sent.
    store::put(rig.records(), "settings/tmdbKey", std::nullopt);
    rig.tmdb.clear_log();
    EXPECT_TRUE(async::block_on(tmdb::search_multi(rig.access(), "x")).empty());
    EXPECT_TRUE(rig.tmdb.seen().empty());
}

} // namespace
} // namespace vt
