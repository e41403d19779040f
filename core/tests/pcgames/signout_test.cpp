// "pcgames.logout" for each store against the fake tools (the exact argument lists from their
// call log, the sign-in file deleted, nothing run for GOG) and "pcgames.cancelLogin".
#include "pcgames/runner.h"
#include "pcgames/steam.h"
#include "pcgames_rig.h"
#include "support/pcgames/fake_tools.h"

#include <gtest/gtest.h>

namespace vt::pcgames {
namespace {

using test::fake_calls;
using test::pcgames_events;
using test::touch;

struct Logout {
    test::PcGamesRig rig;
    StatePtr state;
    Logout() {
        rig.load();
        state = rig.state();
        test::use_fake_files(rig.data());
        for (auto store : {"epic", "gog", "amazon", "steam"}) {
            state->saved.names[store] = std::string("name of ") + store;
            state->saved.games[store] = {test::pc_game(store, "1", "One")};
        }
        state->saved.steamSignedIn = true;
        touch(state->folder / "legendary" / "user.json", "{}");
        touch(state->folder / "gog" / "auth.json", "{}");
        touch(state->folder / "nile_config" / "nile" / "current_user.json", "{}");
        // The look at the sign-in files never ages here: each sign-out shows through the
        // system's own change alone.
        state->clock = [] { return std::int64_t(0); };
        EXPECT_EQ(build_state(*state)["stores"][1]["signedIn"], true);
    }
    ~Logout() { test::end_fake_steam_daemon(state->folder); }
    std::vector<Json> calls() const { return fake_calls(rig.data() / "calls.jsonl"); }
    // The store's entries are gone from the state, the file and the last post.
    void expect_dropped(const std::string& store) {
        EXPECT_FALSE(state->saved.names.contains(store));
        EXPECT_FALSE(state->saved.games.contains(store));
        const auto text = rig.saved_text();
        EXPECT_EQ(text.find("name of " + store), std::string::npos) << text;
        const auto events = pcgames_events();
        ASSERT_FALSE(events.empty());
        for (const auto& entry : events.back()["stores"])
            if (entry["id"] == store) {
                EXPECT_EQ(entry["signedIn"], false);
                EXPECT_EQ(entry["user"], nullptr);
            }
    }
};

TEST(PcGamesLogout, EpicDownloadsItsToolThenSignsOutWithItsConfiguration) {
    Logout l;
    test::FakeReleaseHost host;
    host.publish(l.rig.data() / "releases.json");
    EXPECT_EQ(l.rig.text("pcgames.logout", {{"store", "epic"}}), "null");
    const auto exe = *tool_path(l.state->tools.binFolder, "legendary");
    EXPECT_EQ(test::mode_of(exe), 0755u);
    const auto calls = l.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["argv"], Json::array({"auth", "--delete"}));
    EXPECT_EQ(calls[0]["env"]["LEGENDARY_CONFIG_PATH"], (l.state->folder / "legendary").string());
    EXPECT_EQ(calls[0]["env"]["PYTHONUNBUFFERED"], "1");
    EXPECT_FALSE(fs::exists(l.state->folder / "legendary" / "user.json"));
    const auto events = pcgames_events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["toolDownloading"], "legendary");
    EXPECT_EQ(events[1]["toolDownloading"], nullptr);
    l.expect_dropped("epic");
    EXPECT_TRUE(l.state->saved.names.contains("gog"));
}

TEST(PcGamesLogout, EachStoreRunsItsOwnSignOut) {
    Logout l;
    test::install_fake_tools(l.state->tools.binFolder);
    // A failing tool changes nothing of the outcome.
    test::use_fake_files(l.rig.data(),
                         {{"nile auth --logout", {{"exit", 2}, {"stderr", {"ERROR: x"}}}}});
    EXPECT_EQ(l.rig.text("pcgames.logout", {{"store", "amazon"}}), "null");
    EXPECT_FALSE(fs::exists(l.state->folder / "nile_config" / "nile" / "current_user.json"));
    l.expect_dropped("amazon");
    EXPECT_EQ(l.rig.text("pcgames.logout", {{"store", "gog"}}), "null");
    EXPECT_FALSE(fs::exists(l.state->folder / "gog" / "auth.json"));
    l.expect_dropped("gog");
    auto calls = l.calls();
    ASSERT_EQ(calls.size(), 1u); // gog runs no tool
    EXPECT_EQ(calls[0]["tool"], "nile");
    EXPECT_EQ(calls[0]["argv"], Json::array({"auth", "--logout"}));
    EXPECT_EQ(calls[0]["env"]["NILE_CONFIG_PATH"], (l.state->folder / "nile_config").string());

    EXPECT_EQ(l.rig.text("pcgames.logout", {{"store", "steam"}}), "null");
    EXPECT_FALSE(l.state->saved.steamSignedIn);
    l.expect_dropped("steam");
    calls = l.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1]["argv"], Json::array({"daemon"}));
    EXPECT_EQ(calls[2]["argv"], Json::array({"logout", "--json"}));
    EXPECT_EQ(calls[2]["env"]["AURELIA_NO_SPAWN"], "1");

    // Any other id only drops its entries; a missing store fails as any missing text.
    l.state->saved.names["arcade"] = "someone";
    EXPECT_EQ(l.rig.text("pcgames.logout", {{"store", "arcade"}}), "null");
    l.expect_dropped("arcade");
    EXPECT_EQ(l.rig.text("pcgames.logout"), "error: missing store");
    EXPECT_EQ(l.calls().size(), 3u);
}

TEST(PcGamesLogout, CancelLoginStopsTheRunningSignIn) {
    Logout l;
    EXPECT_EQ(l.rig.text("pcgames.cancelLogin"), "null");
    auto run = async::spawn([state = l.state](async::CancelToken) {
        return run_tool_piped(state, "/bin/sh", {"-c", "sleep 600"}, {}, std::string("login"), true,
                              {}, {});
    });
    ASSERT_TRUE(test::eventually([&] {
        std::lock_guard guard(l.state->tools.running_lock);
        return l.state->tools.running.contains("login");
    }));
    EXPECT_EQ(l.rig.text("pcgames.cancelLogin"), "null");
    auto done = async::block_on(run.join());
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->stopped);
    EXPECT_TRUE(l.state->tools.running.empty());
}

} // namespace
} // namespace vt::pcgames
