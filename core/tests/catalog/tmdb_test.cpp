#include "catalog/rig.h"
#include "catalog/tmdb.h"
#include "store/record_store.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::CatalogRig;

const std::string k40(40, 'k');
const std::string k41(41, 'b');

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
    const int port = raw.bind_to_any_port("127.0.0.1");
    std::thread t([&] { raw.listen_after_bind(); });
    setenv("VANTREL_ENDPOINT_TMDB", ("http://127.0.0.1:" + std::to_string(port) + "/3").c_str(), 1);
    auto r = async::block_on(tmdb::request(http::build_client(), k41, "/configuration", {}));
    raw.stop();
    t.join();
    ASSERT_TRUE(r);
    EXPECT_EQ(target, "/3/configuration?");
}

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
    EXPECT_EQ(rig.text("tmdb.setKey", {{"key", "  " + k40.substr(4) + "wxyz "}}), "null");
    EXPECT_EQ(rig.tmdb.seen().at(0).query, "api_key=" + k40.substr(4) + "wxyz");
    EXPECT_EQ(tmdb::api_key(rig.records()), k40.substr(4) + "wxyz");
    EXPECT_EQ(rig.text("tmdb.status"), R"({"hasKey":true,"ending":"wxyz"})");

    // A key stored by sync with spaces round it, and one whose ending is not ASCII.
    store::put(rig.records(), "settings/tmdbKey", Json(" abcdé€🙂x "));
    EXPECT_EQ(rig.text("tmdb.status"), R"({"hasKey":true,"ending":"é€🙂x"})");
    store::put(rig.records(), "settings/tmdbKey", Json(7));
    EXPECT_EQ(rig.text("tmdb.status"), R"({"hasKey":false})");

    const std::string site = rig.tmdb.base();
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
        store::put(rig.records(), "settings/tmdbKey", std::nullopt);
        rig.tmdb.answer("/configuration", c.answer);
        EXPECT_EQ(rig.text("tmdb.setKey", c.args), c.reply);
        EXPECT_EQ(tmdb::api_key(rig.records()).has_value(), c.stored) << c.reply;
    }

    // Blank, empty or missing keys delete the record without asking TMDB.
    for (Json args : {Json{{"key", "   "}}, Json{{"key", ""}}, Json::object()}) {
        store::put(rig.records(), "settings/tmdbKey", Json(k40));
        rig.tmdb.clear_log();
        EXPECT_EQ(rig.text("tmdb.setKey", args), "null");
        EXPECT_TRUE(rig.tmdb.seen().empty());
        EXPECT_FALSE(tmdb::api_key(rig.records()));
    }
}

TEST(TmdbIds, ImageUrlAndImdbIds) {
    setenv("VANTREL_ENDPOINT_TMDB_IMAGE", "https://img.example/t/p", 1);
    EXPECT_EQ(tmdb::image_url("/abc.jpg", "w500"), "https://img.example/t/p/w500/abc.jpg");
    EXPECT_FALSE(tmdb::image_url("abc.jpg", "w500"));
    EXPECT_FALSE(tmdb::image_url("", "w500"));
    EXPECT_FALSE(tmdb::image_url(std::nullopt, "w500"));
    unsetenv("VANTREL_ENDPOINT_TMDB_IMAGE");
    for (auto id : {"tt0111161", "tt1"})
        EXPECT_TRUE(tmdb::is_imdb_id(id)) << id;
    for (auto id : {"tt", "t", "kitsu:1", "tt12/../x", "tt12?a=b", "tt12 ", "TT123", "tt１２"})
        EXPECT_FALSE(tmdb::is_imdb_id(id)) << id;
    EXPECT_EQ(tmdb::imdb_part("tt1234567:1:2"), "tt1234567");
    EXPECT_FALSE(tmdb::imdb_part("tt12%2F:1"));
}

} // namespace
} // namespace vt
