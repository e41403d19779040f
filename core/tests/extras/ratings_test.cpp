// The MDBList key (its check, storage and status), the ratings' formatting and their cache,
// against the MDBList fake.
#include "extras/ratings.h"
#include "http/endpoints.h"
#include "rig.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::ExtrasRig;
using Rating = test::FakeMdbList::Rating;

// Each result is checked in the reply, in the fake's log and through key_on_disk(), which reopens
// the store. The first call shows the key trimmed.
TEST(MdbListKey, SetKeyAsOneTable) {
    ExtrasRig rig;
    rig.mdblist.accept("good-key");
    ASSERT_EQ(rig.text("mdblist.setKey", {{"key", " good-key "}}), "null");
    EXPECT_EQ(rig.key_on_disk(), Json("good-key"));

    const std::string refused = "error: MDBList didn't accept that key. Copy it from " +
                                endpoints::host_of(rig.mdblist.base()) +
                                " \u203A Preferences \u203A API.";
    struct Case {
        const char* what;
        std::optional<int> status; // none: nothing listens
        std::string key;
        std::string reply;
        Json stored;
        bool request;
    } cases[] = {
        {"blank", std::nullopt, "", "null", nullptr, false},
        {"spaces", std::nullopt, " \t ", "null", nullptr, false},
        {"401", 401, "bad key&x=1", refused, "old-key", true},
        {"403", 403, "bad key&x=1", refused, "old-key", true},
        {"404", 404, "new key/404", "null", "new key/404", true},
        {"500", 500, "new key+500", "null", "new key+500", true},
    };
    // Each case starts from "old-key", which tells the outcomes apart: a blank key deletes it
    // without a request, 401 and 403 keep it, and 404 or 500 stores the new key, since neither is
    // a refusal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store::put(rig.records(), std::string(extras::kKeyRecord), Json("old-key"));
        if (c.status) rig.mdblist.force_user_status(*c.status);
        rig.mdblist.clear_log();
        EXPECT_EQ(rig.text("mdblist.setKey", {{"key", c.key}}), c.reply);
        EXPECT_EQ(rig.key_on_disk().value_or(nullptr), c.stored);
        ASSERT_EQ(rig.mdblist.seen().size(), c.request ? 1u : 0u);
        if (c.request) {
            EXPECT_EQ(rig.mdblist.seen()[0].path, "/user");
            // The keys hold spaces, "&", "=", "+" and "/": unencoded, "bad key&x=1" would send a
            // cut key and a second parameter x.
            EXPECT_EQ(rig.mdblist.seen()[0].query, "apikey=" + http::form_encode(c.key));
        }
    }

    // No answer: the client's own words, without the address that carries the key.
    const std::string secret = "s3cret-Key";
    // Replaces the address the rig set with a port where nothing is expected to listen, so the
    // check ends without any HTTP status.
    setenv("VANTREL_ENDPOINT_MDBLIST", "http://127.0.0.1:1", 1);
    testing::internal::CaptureStderr();
    auto down = rig.call("mdblist.setKey", {{"key", secret}});
    // This also ends the capture, so it comes before the ASSERT that may leave the test early.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(down);
    EXPECT_FALSE(down.error().empty());
    // With its closing slash the third text matches only an address that goes on to a path; the
    // bare host and port may be named.
    for (const std::string& leak : {secret, std::string("apikey"), std::string("127.0.0.1:1/")}) {
        EXPECT_EQ(down.error().find(leak), std::string::npos) << down.error();
        EXPECT_EQ(log.find(leak), std::string::npos) << log;
    }
    // Still the key of the last case: a check that got no answer stores nothing, while an answer
    // of 500 did store the key.
    EXPECT_EQ(rig.key_on_disk().value_or(nullptr), Json("new key+500"));
}

// Characters are counted, not bytes: "Åßçé" is eight bytes in UTF-8, and its last four would be
// just "çé". Spaces are trimmed first, so " 0123456789 " ends in "6789". A shorter key is shown
// whole, and a blank or non-string record counts as no key.
TEST(MdbListKey, StatusShowsTheLastFourCharacters) {
    ExtrasRig rig;
    EXPECT_EQ(rig.text("mdblist.status"), R"({"hasKey":false})");
    const std::pair<Json, std::string> cases[] = {
        {"abc", R"({"hasKey":true,"ending":"abc"})"},
        {" 0123456789 ", R"({"hasKey":true,"ending":"6789"})"},
        {"keyÅßçé", R"({"hasKey":true,"ending":"Åßçé"})"},
        {"   ", R"({"hasKey":false})"},
        {42, R"({"hasKey":false})"},
    };
    for (const auto& [stored, status] : cases) {
        store::put(rig.records(), std::string(extras::kKeyRecord), stored);
        EXPECT_EQ(rig.text("mdblist.status"), status) << stored.dump();
    }
}

// The answer has an order of its own, not the reply's. Sources match in either case and the later
// duplicate wins, so IMDb is 7.5, not 6.1. Zero, negative, null and quoted values are dropped, as
// is an unknown source. Popcorn's 84.5 rounds to 85%, and TMDB's 68 is divided by ten to 6.8.
TEST(Ratings, FormattingAsOneTable) {
    ExtrasRig rig;
    rig.mdblist.accept("k");
    store::put(rig.records(), std::string(extras::kKeyRecord), Json("k"));
    rig.mdblist.title("movie", "tt0000001",
                      {
                          {"trakt", "0"},
                          {"metacritic", "-1"},
                          {"letterboxd", "\"7\""},
                          {"TMDB", "68"},
                          {"popcorn", "84.5"},
                          {"IMDb", "6.1", "https://imdb.example/first"},
                          {"tomatoes", "93", "https://rt.example/m"},
                          {"imdb", "7.5", "https://imdb.example/t"},
                          {"unknown", "9"},
                          {"trakt", "null"},
                      });
    const Json got = rig.call("ratings", {{"type", "movie"}, {"id", "tt0000001"}}).value();
    const Json expected = Json::parse(R"([
        {"source":"imdb","label":"IMDb","value":"7.5","url":"https://imdb.example/t"},
        {"source":"tomatoes","label":"Rotten Tomatoes","value":"93%","url":"https://rt.example/m"},
        {"source":"popcorn","label":"Audience","value":"85%","url":null},
        {"source":"tmdb","label":"TMDB","value":"6.8","url":null}
    ])");
    // Compared as text, so the order of the members inside each entry counts too.
    EXPECT_EQ(got.dump(), expected.dump());

    // No "ratings" at all: nothing to show, and that is kept too.
    EXPECT_EQ(extras::rating_entries(Json::parse(R"({"title":"x"})")), Json::array());
    EXPECT_EQ(extras::rating_entries(Json::parse(R"({"ratings":{"imdb":7}})")), Json::array());
}

TEST(Ratings, CacheByIdAndWhatIsNeverAsked) {
    ExtrasRig rig;
    rig.mdblist.accept("first");
    rig.mdblist.accept("second");
    rig.mdblist.any_title(std::vector<Rating>{{"imdb", "8.1"}});
    const Json film = {{"type", "movie"}, {"id", "tt0111161"}};
    // Without a key nothing is asked.
    EXPECT_EQ(rig.text("ratings", film), "[]");
    EXPECT_TRUE(rig.mdblist.seen().empty());

    ASSERT_EQ(rig.text("mdblist.setKey", {{"key", "first"}}), "null");
    // Drops the /user request that setKey made, so the counts below cover ratings alone.
    rig.mdblist.clear_log();
    const std::string one = R"([{"source":"imdb","label":"IMDb","value":"8.1","url":null}])";
    EXPECT_EQ(rig.text("ratings", film), one);
    // The type is not part of the cache's key.
    EXPECT_EQ(rig.text("ratings", {{"type", "series"}, {"id", "tt0111161"}}), one);
    EXPECT_EQ(rig.mdblist.seen().size(), 1u);
    EXPECT_EQ(rig.mdblist.seen()[0].path, "/imdb/movie/tt0111161");
    EXPECT_EQ(rig.mdblist.seen()[0].query, "apikey=first");

    // An episode asks about its series, as a show.
    EXPECT_EQ(rig.text("ratings", {{"type", "series"}, {"id", "tt0903747:5:14"}}), one);
    EXPECT_EQ(rig.mdblist.seen().back().path, "/imdb/show/tt0903747");

    // Deleting the key keeps the cache; a new key empties it.
    ASSERT_EQ(rig.text("mdblist.setKey", {{"key", ""}}), "null");
    EXPECT_EQ(rig.text("ratings", film), "[]");
    // Put back without setKey, which would empty the cache. The old answer returns and the count
    // stays at 1: while no key was stored it was held back, not lost.
    store::put(rig.records(), std::string(extras::kKeyRecord), Json("first"));
    EXPECT_EQ(rig.text("ratings", film), one);
    EXPECT_EQ(rig.mdblist.count("/imdb/movie/tt0111161"), 1u);
    ASSERT_EQ(rig.text("mdblist.setKey", {{"key", "second"}}), "null");
    EXPECT_EQ(rig.text("ratings", film), one);
    EXPECT_EQ(rig.mdblist.count("/imdb/movie/tt0111161"), 2u);
    EXPECT_EQ(rig.mdblist.seen().back().query, "apikey=second");

    // Ids that are no IMDb id never reach the path that carries the key.
    rig.mdblist.clear_log();
    // A key is set and the fake answers any title, so "[]" can come only from the check of the id.
    // Digits must follow "tt", with nothing trimmed or ignored: " tt1" and "tt12a" both fail.
    for (const char* id :
         {"nm0000138", "tt1/../x", "tt1/../x?y=1", "tt", "tt12a", "tmdb:550", "tt%2e%2e", " tt1"})
        EXPECT_EQ(rig.text("ratings", {{"type", "movie"}, {"id", id}}), "[]") << id;
    EXPECT_TRUE(rig.mdblist.seen().empty());

    // An answer without ratings is kept as []; a failed request is asked again next time.
    rig.mdblist.any_title(std::vector<Rating>{});
    EXPECT_EQ(rig.text("ratings", {{"type", "movie"}, {"id", "tt2"}}), "[]");
    EXPECT_EQ(rig.text("ratings", {{"type", "movie"}, {"id", "tt2"}}), "[]");
    EXPECT_EQ(rig.mdblist.count("/imdb/movie/tt2"), 1u);
    // From here on the fake has no title to give; the count of 2 shows that the first "[]" was not
    // cached.
    rig.mdblist.any_title(std::nullopt);
    EXPECT_EQ(rig.text("ratings", {{"type", "movie"}, {"id", "tt404"}}), "[]");
    EXPECT_EQ(rig.text("ratings", {{"type", "movie"}, {"id", "tt404"}}), "[]");
    EXPECT_EQ(rig.mdblist.count("/imdb/movie/tt404"), 2u);

    // Both arguments are required.
    EXPECT_EQ(rig.text("ratings", {{"id", "tt7"}}), "error: missing type");
    EXPECT_EQ(rig.text("ratings", {{"type", "movie"}}), "error: missing id");
}

} // namespace
} // namespace vt
