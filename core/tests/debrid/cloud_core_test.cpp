// A started core with Real-Debrid, TorBox and Premiumize connected by key: a torrent stream
// resolves through the core's resolver, and "cloud.list" shows the items of the two services
// that answer and a problem line for the one that fails.
#include "debrid/resolve.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "startup/core_app.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_debrid.h"
#include "support/started_core.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Capture;

// Follows one user's path through a started core: connect three services by key, resolve a torrent
// to a link, list the cloud and play an item from the list. The fakes are scripted before the core
// starts, and the core is given their addresses at the start. Commands go through the dispatcher,
// while the torrent is resolved by calling the running core's resolver directly. One of the three
// services fails its listing, to show that the others still get through.
Json reply(const std::string& name, const Json& args) {
    return test::submit_reply(name, args);
}

TEST(DebridCloudCore, ResolvesAndListsTheConnectedAccounts) {
    test::FakeDebrid rd, tb, pm;
    test::script_realdebrid(rd);
    test::script_torbox(tb);
    test::script_premiumize(pm);
    // This replaces the default answer and so has to follow script_premiumize. It touches the
    // listing alone, which lets the sign-in by key below succeed.
    pm.script("GET /api/item/listall", {{502, "<html>bad gateway</html>"}});
    test::ScratchDir dir;
    bridge::set_poster(&Capture::post);
    bridge::set_port(5);
    test::start_core(dir / "data", dir / "cache", "0.3.12",
                     {{"REALDEBRID", rd.base()}, {"TORBOX", tb.base()}, {"PREMIUMIZE", pm.base()}});
    for (const char* provider : {"realdebrid", "torbox", "premiumize"})
        EXPECT_EQ(reply("debrid.connectKey", {{"provider", provider}, {"key", "KEY"}})["ok"], true)
            << provider;

    auto app = startup::current();
    ASSERT_TRUE(app && app->resolver);
    debrid::TorrentStream stream{"0123456789ABCDEF0123456789ABCDEF01234567", 1, {}, {}, {}};
    // Season 1, episode 2 has to pick the file S01E02 out of the torrent.
    auto link = async::block_on(debrid::resolve_torrent(1, 2, app->resolver, stream));
    ASSERT_TRUE(link) << link.error();
    EXPECT_EQ(link->url, "https://dl.real-debrid.com/U1/Show.S01E02.mkv");

    Json listed = reply("cloud.list", Json::object());
    // A service that fails does not fail the command: it keeps its place in "providers", adds no
    // items and gets a line in "problems".
    ASSERT_EQ(listed["ok"], true) << listed.dump();
    const Json& v = listed["v"];
    EXPECT_EQ(v["providers"], Json::parse(R"(["Real-Debrid","TorBox","Premiumize"])"));
    ASSERT_EQ(v["items"].size(), 2u);
    // The TorBox item comes first although Real-Debrid leads the providers, so items do not follow
    // the order of the services.
    EXPECT_EQ(v["items"][0]["key"], "torbox:55:0");
    EXPECT_EQ(v["items"][1]["key"], "realdebrid:RDT1");
    EXPECT_EQ(v["problems"], Json::parse(R"(["Premiumize: Premiumize didn't answer"])"));

    // The key is one that the listing gave out; it names the service and then the torrent and
    // file, 55 and 0, which return in the link.
    Json played = reply("cloud.play", {{"key", "torbox:55:0"}});
    EXPECT_EQ(played["v"]["url"], "https://store.torbox.app/dl/55/0");
    EXPECT_EQ(reply("cloud.play", Json::object())["e"], "missing key");
    EXPECT_TRUE(test::first_update_check_ended());
}

} // namespace
} // namespace vt
