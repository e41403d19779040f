// A real add-on, the stremio-addon-sdk peer run with node on 127.0.0.1, installed by URL into a
// core that then lists its manifest, finds a title and gets a series' episodes from it.
#include "store/record_store.h"
#include "support/core_rig.h"
#include "support/fake_tmdb.h"
#include "support/node_peer.h"
#include "tree_path.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>

#include <signal.h>
#include <unistd.h>

using namespace vt;
using vt::test::Core;
using vt::test::j;

namespace {

// The stremio-addon-sdk peer, run with node on 127.0.0.1; it ends when its stdin closes.
class AddonPeer : public vt::test::NodePeer {
  public:
    // Only the script to run is chosen here; the port and the base URL come from the base class.
    AddonPeer() : NodePeer(vt::test::tree_path(VT_ADDON_PEER_DIR) + "/server.js") {}
};

} // namespace

TEST(AddonPeer, InstallFindAndEpisodesFromARealAddon) {
    AddonPeer peer;
    // Without a port there is no URL to install, so the test stops here.
    ASSERT_GT(peer.port(), 0) << "the add-on peer did not start";
    setenv("VANTREL_ENDPOINT_CINEMETA", "http://127.0.0.1:1", 1); // Cinemeta unreachable here
    Core core;
    const std::string url = peer.base() + "/manifest.json";

    // The link is wrapped in a space and a newline, as a pasted one may be. The next call finds
    // the add-on by the bare URL, so the installed entry must hold the trimmed form.
    ASSERT_EQ(core.error("addons.install", Json{{"url", " " + url + "\n"}}), "ok: null");
    auto summary = core.call("addons.manifest", Json{{"url", url}});
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(
        summary->dump(),
        R"({"id":"org.vantrel.testaddon","name":"Vantrel Test Addon","version":"1.2.3",)"
        R"("description":"Titles for the core tests","logo":"https://example.invalid/logo.png"})");

    auto film = core.call("meta.find", j(R"({"type":"movie","id":"vt100"})"));
    ASSERT_TRUE(film) << film.error();
    EXPECT_EQ((*film)["name"], "The Test Film");
    EXPECT_EQ((*film)["runtime"], "101 min");
    EXPECT_EQ((*film)["trailers"].dump(), R"(["abcdefghijk"])");
    // These two keys are left out when they do not apply, unlike the episode fields below, which
    // are present as null.
    EXPECT_FALSE(film->contains("posterShape"));
    EXPECT_FALSE(film->contains("kidsBlocked"));
    // A title that no add-on knows is a success with a null reply here, whereas series.meta
    // reports it as an error, as the vt999 call shows.
    EXPECT_EQ(core.error("meta.find", j(R"({"type":"movie","id":"tt0000001"})")), "ok: null");

    // mustContain names a video the answer has to include; "vt200:2:1" is season 2, episode 1, the
    // last of the three videos.
    auto series = core.call("series.meta", j(R"({"id":"vt200","mustContain":"vt200:2:1"})"));
    ASSERT_TRUE(series) << series.error();
    ASSERT_EQ((*series)["videos"].size(), 3u);
    EXPECT_EQ(
        (*series)["videos"][2].dump(),
        R"({"id":"vt200:2:1","title":"Return","name":null,"season":2,"episode":1,"number":null,)"
        R"("released":"2021-01-01T00:00:00.000Z","thumbnail":null,"overview":null,"description":null})");
    EXPECT_EQ(core.error("series.meta", j(R"({"id":"vt999"})")), "no addon answered for vt999");

    // The installed entry carries its manifest: the manifest was fetched once, at installation.
    httplib::Client log_client("127.0.0.1", peer.port());
    // The peer reports the paths it was asked for as a JSON array. A separate client reads it, so
    // the core's own requests are not involved.
    auto log = log_client.Get("/__requests");
    ASSERT_TRUE(log);
    auto paths = Json::parse(log->body);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), Json("/manifest.json")), 1);

    // On a kids profile the drama is still answered, marked for the interface to withhold.
    ASSERT_TRUE(core.call("profiles.add", j(R"({"name":"Grown-up"})")));
    // The order matters: the default profile is current, and once it is a kids profile, adding a
    // grown-up one or calling setKids would be refused.
    ASSERT_TRUE(core.call("profiles.setKids", j(R"({"id":"default","kids":true})")));
    // The same request as before the switch; the title comes back as it did then, with only the
    // mark expected to be new.
    auto blocked = core.call("meta.find", j(R"({"type":"movie","id":"vt100"})"));
    ASSERT_TRUE(blocked) << blocked.error();
    EXPECT_EQ((*blocked)["name"], "The Test Film");
    EXPECT_EQ((*blocked)["kidsBlocked"], true);
    unsetenv("VANTREL_ENDPOINT_CINEMETA");
}

TEST(AddonPeer, TitlesFoundAreCompletedFromTmdb) {
    AddonPeer peer;
    ASSERT_GT(peer.port(), 0) << "the add-on peer did not start";
    setenv("VANTREL_ENDPOINT_CINEMETA", "http://127.0.0.1:1", 1);
    // Only the text of image URLs is compared, so nothing has to listen at this address.
    setenv("VANTREL_ENDPOINT_TMDB_IMAGE", "http://127.0.0.1:9/t/p", 1);
    test::FakeTmdb tmdb;
    tmdb.use_in_environment();
    // The lookup takes two steps: the title's tt id is exchanged for TMDB's own id, 603, and the
    // details are then read under that id.
    tmdb.answer("/find/tt0100100", R"({"movie_results":[{"id":603}],"tv_results":[]})");
    // The overview is offered on purpose: the add-on has its own description, which must win over
    // it.
    tmdb.answer("/movie/603", R"({"poster_path":"/p.jpg","overview":"Told by TMDB.",
        "videos":{"results":[{"site":"YouTube","type":"Trailer","key":"trailer603"}]}})");
    tmdb.answer("/find/tt0200200", R"({"movie_results":[],"tv_results":[{"id":1399}]})");
    tmdb.answer("/tv/1399", R"({"backdrop_path":"/b.jpg"})");
    tmdb.answer("/tv/1399/season/2",
                R"({"episodes":[{"episode_number":1,"still_path":"/s.jpg","overview":"Back."}]})");
    Core core;
    // The key is stored before the first lookup, so both titles are completed with it in place.
    store::put(core.records(), "settings/tmdbKey", Json(std::string(32, 'k')));
    ASSERT_EQ(core.error("addons.install", Json{{"url", peer.base() + "/manifest.json"}}),
              "ok: null");

    auto film = core.call("meta.find", j(R"({"type":"movie","id":"tt0100100"})"));
    ASSERT_TRUE(film) << film.error();
    // Only gaps are filled. The poster is the image base, the size "w500" and "/p.jpg" joined, and
    // the trailer comes from TMDB, while the description stays the add-on's. Runtime and cast,
    // which neither side gave, stay null.
    EXPECT_EQ(film->dump(),
              R"({"id":"tt0100100","type":"movie","name":"The Sparse Film",)"
              R"("poster":"http://127.0.0.1:9/t/p/w500/p.jpg","description":"Told by the add-on.",)"
              R"("runtime":null,"cast":null,"videos":[],"trailers":["trailer603"]})");

    auto series = core.call("series.meta", j(R"({"id":"tt0200200"})"));
    ASSERT_TRUE(series) << series.error();
    EXPECT_EQ((*series)["background"], "http://127.0.0.1:9/t/p/w1280/b.jpg");
    // The first episode keeps the add-on's picture; the second had none and gets the season's
    // still.
    EXPECT_EQ((*series)["videos"][0]["thumbnail"], "https://example.invalid/1.jpg");
    EXPECT_EQ((*series)["videos"][1]["thumbnail"], "http://127.0.0.1:9/t/p/w500/s.jpg");
    EXPECT_EQ((*series)["videos"][1]["overview"], "Back.");
    // Details are fetched by season: one request covers season 2, and season 1 is not asked for at
    // all.
    EXPECT_EQ(tmdb.count("/tv/1399/season/2"), 1u);
    EXPECT_EQ(tmdb.count("/tv/1399/season/1"), 0u);
    unsetenv("VANTREL_ENDPOINT_TMDB_IMAGE");
    unsetenv("VANTREL_ENDPOINT_CINEMETA");
}
