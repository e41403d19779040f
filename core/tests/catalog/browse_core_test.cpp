// "search", "discover" and "warnings" answered by a started core: a real add-on (the
// stremio-addon-sdk peer under node) with searchable catalogues, the fake TMDB and a fake
// parents guide, every other web address on a closed loopback port.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_tmdb.h"
#include "support/fake_web.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vt {
namespace {

using test::Capture;

// The search peer, run with node on 127.0.0.1 with the SDK the add-on tests installed; it ends
// when its stdin closes.
class SearchPeer {
  public:
    SearchPeer() {
        setenv("NODE_PATH", VT_ADDON_MODULES, 1);
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::string script = VT_SEARCH_PEER;
        char* argv[] = {const_cast<char*>("node"), script.data(), const_cast<char*>("0"), nullptr};
        if (posix_spawnp(&pid_, "node", &fa, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        std::string line;
        char c;
        while (pid_ > 0 && read(stdout_, &c, 1) == 1 && c != '\n')
            line += c;
        if (line.rfind("listening ", 0) == 0) port_ = std::stoi(line.substr(10));
    }
    ~SearchPeer() {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0) {
            int status = 0;
            for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                usleep(20'000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        if (stdout_ >= 0) close(stdout_);
    }
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    Json requests() const {
        httplib::Client client("127.0.0.1", port_);
        auto log = client.Get("/__requests");
        return log ? Json::parse(log->body) : Json::array();
    }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int port_ = 0;
};

// The reply of one command sent the way vt_call sends it: {"ok":…,"v":…} or its error.
Json call(const std::string& name, const Json& args) {
    static std::int64_t id = 0;
    dispatch::submit(++id, name.c_str(), args.dump().c_str());
    const std::string reply = Capture::instance().reply(id);
    EXPECT_FALSE(reply.empty()) << name;
    return reply.empty() ? Json(nullptr) : Json::parse(reply);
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
    EXPECT_FALSE(asked.dump().find("capital") != std::string::npos) << asked.dump();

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
    EXPECT_TRUE(test::first_update_check_ended());
}

} // namespace
} // namespace vt
