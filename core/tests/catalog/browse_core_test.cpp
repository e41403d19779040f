// "search", "discover" and "warnings" answered by a started core: a real add-on (the
// stremio-addon-sdk peer under node) with searchable catalogues, the fake TMDB and a fake
// parents guide, every other web address on a closed loopback port.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_tmdb.h"
#include "support/fake_web.h"
#include "support/node_peer.h"
#include "support/started_core.h"
#include "tree_path.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>

#include <signal.h>
#include <unistd.h>

namespace vt {
namespace {

using test::Capture;

// The search peer, run with node on 127.0.0.1 with the SDK the add-on tests installed; it ends
// when its stdin closes.
class SearchPeer : public vt::test::NodePeer {
  public:
    SearchPeer() : NodePeer(with_sdk(vt::test::tree_path(VT_SEARCH_PEER))) {}
    Json requests() const {
        httplib::Client client("127.0.0.1", port());
        auto log = client.Get("/__requests");
        return log ? Json::parse(log->body) : Json::array();
    }

  private:
    static std::string with_sdk(std::string script) {
        setenv("NODE_PATH", vt::test::tree_path(VT_ADDON_MODULES).c_str(), 1);
        return script;
    }
};

// The reply of one command sent the way vt_call sends it: {"ok":…,"v":…} or its error.
Json call(const std::string& name, const Json& args) {
    return test::submit_reply(name, args, std::chrono::seconds(5));
}

Json value(const std::string& name, const Json& args) {
    Json reply = call(name, args);
    EXPECT_EQ(reply["ok"], true) << name << ": " << reply.dump();
    return reply.value("v", Json(nullptr));
}

TEST(BrowseCore, SearchDiscoverAndWarningsFromAStartedCore) {
    SearchPeer peer;
    ASSERT_GT(peer.port(), 0) << "the search peer did not start";
    test::FakeTmdb tmdb;
    tmdb.answer("/configuration", "{}");
    tmdb.answer("/search/multi",
                R"({"results":[{"id":100,"media_type":"movie","title":"Quest on TMDB"},)"
                R"({"id":7,"media_type":"person","name":"Somebody"}]})");
    tmdb.answer("/movie/100/external_ids", R"({"imdb_id":"tt100"})");
    tmdb.answer("/find/tt100", R"({"movie_results":[{"id":100}],"tv_results":[]})");
    tmdb.answer("/movie/100/release_dates",
                R"({"results":[{"iso_3166_1":"US","release_dates":[{"certification":"PG-13"}]}]})");
    tmdb.answer_page("/discover/tv", 2,
                     R"({"page":2,"total_pages":2,"results":[{"id":55,"name":"A series"}]})");
    tmdb.answer("/tv/55/external_ids", R"({"imdb_id":"tt55"})");
    test::FakeServer guide;
    guide.routes().Get("/titles/tt100/parentsGuide", [](const httplib::Request&,
                                                        httplib::Response& res) {
        res.set_content(
            R"({"parentsGuide":[{"category":"PROFANITY","severityBreakdowns":[)"
            R"({"severityLevel":"none","voteCount":2},{"severityLevel":"moderate","voteCount":9}]}]})",
            "application/json");
    });
    guide.start();

    test::ScratchDir dir;
    bridge::set_poster(&Capture::post);
    bridge::set_port(3);
    test::start_core(dir / "data", dir / "cache", "0.3.12",
                     {{"TMDB", tmdb.api()},
                      {"TMDB_SITE", tmdb.base()},
                      {"PARENTS_GUIDE", guide.base() + "/titles"}});
    ASSERT_EQ(value("addons.install", Json{{"url", peer.base() + "/manifest.json"}}), nullptr);
    ASSERT_EQ(value("tmdb.setKey", Json{{"key", "a-key"}}), nullptr);

    // TMDB first with its own data, then the add-on's catalogues in turns, each id once.
    auto found = value("search", Json{{"query", " Quest "}});
    std::vector<std::string> ids;
    for (const auto& m : found)
        ids.push_back(m["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"tt100", "tt901", "tt911", "tt902"}));
    EXPECT_EQ(found[0]["name"], "Quest on TMDB");
    EXPECT_EQ(found[3]["type"], "movie");
    auto asked = peer.requests();
    const auto was_asked = [&](const std::string& path) {
        return std::count(asked.begin(), asked.end(), Json(path)) == 1;
    };
    EXPECT_TRUE(was_asked("/catalog/movie/found/search=Quest.json")) << asked.dump();
    EXPECT_TRUE(was_asked("/catalog/series/legacy/search=Quest.json")) << asked.dump();
    EXPECT_TRUE(was_asked("/catalog/movie/broken/search=Quest.json")) << asked.dump();
    // The home rows fetch every catalogue's first page after an install; the search itself
    // never asks the catalogue without a search extra.
    for (const auto& path : asked)
        EXPECT_EQ(path.get<std::string>().find("capital/search="), std::string::npos)
            << asked.dump();

    tmdb.clear_log();
    auto page = value("discover", Json{{"type", "series"},
                                       {"genres", {28, 12}},
                                       {"sort", "newest"},
                                       {"year", 2020},
                                       {"language", "ja"},
                                       {"page", 1}});
    EXPECT_EQ(page.dump(),
              R"({"items":[{"id":"tt55","type":"series","name":"A series"}],"page":2,"end":true})");
    ASSERT_FALSE(tmdb.seen().empty());
    EXPECT_EQ(tmdb.seen().front().path, "/discover/tv");
    EXPECT_EQ(tmdb.seen().front().query,
              "with_genres=10759&sort_by=first_air_date.desc&vote_count.gte=50&"
              "first_air_date_year=2020&with_original_language=ja&include_adult=false&page=2&"
              "api_key=a-key");

    EXPECT_EQ(
        value("warnings", Json{{"meta", {{"id", "tt100:1:1"}, {"type", "movie"}}}}).dump(),
        R"({"rating":"PG-13","warnings":[{"label":"Strong language","severity":"moderate"}]})");
    EXPECT_EQ(call("warnings", Json::object())["e"], "missing meta");

    // On a kids profile the household's keys and accounts stay as they are; switching to a
    // grown-up profile lifts the refusal.
    const std::string parent = value("profiles.add", Json{{"name", "Parent"}}).get<std::string>();
    ASSERT_EQ(value("profiles.setKids", Json{{"id", "default"}, {"kids", true}}), nullptr);
    const Json refused[] = {
        Json{{"n", "tmdb.setKey"}, {"a", {{"key", ""}}}},
        Json{{"n", "tmdb.setKey"}, {"a", {{"key", "other"}}}},
        Json{{"n", "debrid.connectKey"}, {"a", {{"provider", "realdebrid"}, {"key", "k"}}}},
        Json{{"n", "debrid.startCode"}, {"a", {{"provider", "realdebrid"}}}},
        Json{{"n", "debrid.pollCode"}, {"a", Json::object()}},
        Json{{"n", "debrid.remove"}, {"a", {{"provider", "realdebrid"}}}},
    };
    for (const Json& row : refused)
        EXPECT_EQ(call(row["n"].get<std::string>(), row["a"])["e"],
                  "A kids profile can't change this.")
            << row.dump();
    EXPECT_EQ(value("tmdb.status", Json::object())["hasKey"], true);
    ASSERT_EQ(value("profiles.select", Json{{"id", parent}}), nullptr);
    EXPECT_EQ(value("tmdb.setKey", Json{{"key", ""}}), nullptr);
    EXPECT_EQ(value("tmdb.status", Json::object())["hasKey"], false);
    EXPECT_TRUE(test::first_update_check_ended());
}

} // namespace
} // namespace vt
