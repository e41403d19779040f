// Best play in a started core with torrentDirect on, sent as vt_call sends it: instances of our
// best-play add-on built with the add-on SDK (French direct links to a local media server, one of
// them gone; a torrent-only stream of the python3-libtorrent seeder; one that never answers; one
// that fails), then TorBox connected to its fake.
#include "dispatch/bridge.h"
#include "streams/core_calls.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_debrid.h"
#include "support/node_peer.h"
#include "support/started_core.h"
#include "torrent/seeder.h"
#include "tree_path.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Capture;
using test::value;

class BestPeer : public test::NodePeer {
  public:
    BestPeer(const std::string& tag, const std::string& mode, const std::string& links = "",
             const std::string& hash = test::seeder().movie_hash)
        : NodePeer(configured(tag, mode, links, hash)) {}

  private:
    static std::string configured(const std::string& tag, const std::string& mode,
                                  const std::string& links, const std::string& hash) {
        ::setenv("VT_PEER_TAG", tag.c_str(), 1);
        ::setenv("VT_PEER_MODE", mode.c_str(), 1);
        ::setenv("VT_PEER_DELAY_MS", "0", 1);
        ::setenv("VT_PEER_LINKS", links.c_str(), 1);
        ::setenv("VT_PEER_HASH", hash.c_str(), 1);
        ::setenv("VT_PEER_TRACKER", test::seeder().tracker.c_str(), 1);
        return vt::test::tree_path(VT_BEST_PEER);
    }
};

// The local media server: one file that plays, one that is gone.
class MediaServer {
  public:
    MediaServer() {
        server_.routes().Get("/films/way-720.mkv",
                             [](const httplib::Request&, httplib::Response& res) {
                                 res.set_content(std::string(4096, 'm'), "video/x-matroska");
                             });
        server_.routes().Get(
            "/films/way-1080.mkv",
            [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server_.start();
    }
    std::string url(const std::string& file) const { return server_.base() + "/films/" + file; }

  private:
    test::FakeServer server_;
};

std::vector<std::string> status_texts(std::int64_t token) {
    std::vector<std::string> out;
    for (const auto& text : Capture::instance().texts()) {
        Json m = Json::parse(text);
        if (m["t"] == "e" && m["n"] == "playStatus" && m["v"]["token"] == token)
            out.push_back(m["v"]["text"]);
    }
    return out;
}

// "Connecting to the torrent… 3 peers found" and the like.
bool peers_line(const std::string& text) {
    return text.starts_with("Connecting to the torrent… ") &&
           (text.ends_with(" peers found") || text.ends_with(" peer found"));
}

// What one call of "play.best" or "play.fallback" answers, within the engine's own limits.
Json best(const std::string& name, const Json& args) {
    return test::submit_value(name, args, std::chrono::seconds(90));
}

Json best_args(std::int64_t token, const std::string& video_id, Json exclude = Json::array()) {
    return {
        {"token", token},
        {"videoId", video_id},
        {"exclude", std::move(exclude)},
        {"meta",
         {{"id", video_id}, {"type", "movie"}, {"name", "The Long Way"}, {"releaseInfo", "2019"}}},
        {"display", nullptr}};
}

TEST(BestPlayCore, PlaysTheSeededTorrentThenFallsBackToTheNextLinkThenADebridLink) {
    MediaServer media;
    BestPeer torrents("Torrents", "torrent");
    BestPeer links("Links", "direct", media.url("way-1080.mkv") + "," + media.url("way-720.mkv"));
    BestPeer silent("Silent", "never");
    BestPeer failing("Failing", "fail");
    for (const auto* p : {&torrents, &links, &silent, &failing})
        ASSERT_GT(p->port(), 0) << "a best-play peer did not start";
    test::FakeDebrid torbox;
    test::script_torbox(torbox);
    const std::string hash = test::seeder().movie_hash;
    torbox.script("POST /v1/api/torrents/checkcached",
                  {{200, Json{{"success", true},
                              {"error", nullptr},
                              {"detail", "Found cached."},
                              {"data", {{hash, {{"name", "The.Long.Way"}, {"size", 5000}}}}}}
                             .dump()}});

    // Asked with the torrent's id, TorBox answers that one torrent as an object.
    torbox.script("GET /v1/api/torrents/mylist",
                  {{200, R"({"success":true,"error":null,"detail":"Torrents found.","data":
                     {"id":55,"name":"Film","files":[{"id":0,"name":"Film/Film.mkv","size":5000}]}})"}});
    ::setenv("VANTREL_TORRENT_QUIET", "1", 1);
    test::ScratchDir dir;
    bridge::set_poster(&Capture::post);
    bridge::set_port(10);
    test::start_core(dir / "data", dir / "cache", "0.3.12", {{"TORBOX", torbox.base()}});
    for (const auto* p : {&torrents, &links, &silent, &failing})
        ASSERT_EQ(value("addons.install", Json{{"url", p->base() + "/manifest.json"}}), nullptr);
    ASSERT_EQ(value("player.set", {{"key", "torrentDirect"}, {"value", true}}), nullptr);

    // The torrent in English ranks above the French links: the local engine streams it, with
    // its header.
    const Json played = best("play.best", best_args(31, "tt0111161"));
    ASSERT_EQ(played["ok"], true) << played.dump();
    EXPECT_EQ(played["torrent"], true);
    const std::string local = played["url"];
    EXPECT_TRUE(local.starts_with("http://127.0.0.1:")) << local;
    // The engine's wait tells the peers found after the plain line.
    const auto waited = status_texts(31);
    ASSERT_FALSE(waited.empty());
    EXPECT_EQ(waited.front(), "Connecting to the torrent…");
    for (std::size_t i = 1; i < waited.size(); ++i)
        EXPECT_TRUE(peers_line(waited[i])) << waited[i];
    {
        const auto at = local.find('/', 7);
        httplib::Client reader(local.substr(0, at));
        reader.set_read_timeout(60, 0);
        auto got =
            reader.Get(local.substr(at),
                       {{"Authorization", played["headers"]["Authorization"].get<std::string>()},
                        {"Range", "bytes=0-1023"}});
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, 206);
        EXPECT_EQ(got->body, test::read_file(test::seeder().movie_path()).substr(0, 1024));
    }
    const std::string profile_source =
        Json::parse(test::slurp(dir / "data" / "prefs.json"))["last_source"].dump();
    EXPECT_NE(profile_source.find(hash), std::string::npos) << profile_source;

    // The player found the torrent dead: the fallback opens it again, sees the excluded link,
    // stops it and answers the best link.
    const Json next = best("play.fallback", best_args(32, "tt0111161", {local}));
    EXPECT_EQ(next["url"], media.url("way-1080.mkv"));
    EXPECT_EQ(json::dump(next["headers"]), R"({"User-Agent":"VantrelPeer"})");
    EXPECT_EQ(value("torrent.stats", {{"url", local}}), nullptr);

    // That link is gone too: the one after it, kept as the video's cached link.
    const Json last =
        best("play.fallback", best_args(33, "tt0111161", {local, media.url("way-1080.mkv")}));
    EXPECT_EQ(last["url"], media.url("way-720.mkv"));
    const Json prefs = Json::parse(test::slurp(dir / "data" / "prefs.json"));
    EXPECT_EQ(prefs["link_cache"]["tt0111161"]["url"], media.url("way-720.mkv"));
    const Json cached = best("play.best", best_args(34, "tt0111161"));
    EXPECT_EQ(cached["cached"], true);
    EXPECT_EQ(cached["url"], media.url("way-720.mkv"));

    // With TorBox holding the torrent, its link plays instead of the engine.
    value("debrid.connectKey", {{"provider", "torbox"}, {"key", "KEY"}});
    const Json debrid = best("play.best", best_args(35, "tt0222222"));
    EXPECT_EQ(debrid["url"], "https://store.torbox.app/dl/55/0");
    EXPECT_EQ(debrid["title"], "Torrents · TorBox");
    EXPECT_EQ(status_texts(35),
              std::vector<std::string>{"Getting the link from your debrid service…"});

    // A torrent nobody seeds, alone and without debrid: its wait tells the peers found, and
    // "streams.close" of the play's token (the user went back) answers the play at once.
    for (const auto* p : {&torrents, &links, &silent, &failing})
        value("addons.remove", {{"url", p->base() + "/manifest.json"}});
    value("debrid.remove", {{"provider", "torbox"}});
    BestPeer lonely("Lonely", "torrent", "", test::seeder().lonely_hash);
    ASSERT_GT(lonely.port(), 0);
    ASSERT_EQ(value("addons.install", Json{{"url", lonely.base() + "/manifest.json"}}), nullptr);
    dispatch::submit(2001, "play.best", best_args(36, "tt0333333").dump().c_str());
    const auto counted = [] {
        const auto texts = status_texts(36);
        return std::any_of(texts.begin(), texts.end(), peers_line);
    };
    for (int i = 0; i < 300 && !counted(); ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(counted()) << json::dump(Json(status_texts(36)));
    EXPECT_EQ(status_texts(36).front(), "Connecting to the torrent…");
    const auto asked = std::chrono::steady_clock::now();
    value("streams.close", {{"token", 36}});
    const std::string stopped = Capture::instance().reply(2001, 5s);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(Json::parse(stopped)["v"], (Json{{"ok", false}, {"message", "Play stopped."}}));
    EXPECT_TRUE(test::first_update_check_ended());
}

} // namespace
} // namespace vt
