// The frontend asset update and the cheat database download against a fake of libretro's build
// server: the progress, the swaps into "updated", the cores, and the failures that end it.
#include "retro/assets.h"
#include "retro/state.h"
#include "session_rig.h"
#include "support/fake_buildbot.h"

#include <gtest/gtest.h>

namespace vt::retro {
namespace {

using test::events_named;
using test::eventually;
using test::FakeBuildServer;

const fs::path kDebianCore = fs::path(VT_DEBIAN_CORES) / "gambatte_libretro.so";
const char* const kArchives[] = {"autoconfig.zip", "info.zip", "database-rdb.zip", "cheats.zip",
                                 "shaders_slang.zip"};

// Gives each case its own session and its own fake server with all five archives served. The cores
// are not served unless a case adds them, so asking for one gets a 404.
class RetroAssets : public testing::Test {
  protected:
    // The server member is already running when this body starts, so its address is known here.
    // The final 1 overwrites the address an earlier case left in the environment.
    RetroAssets() {
        ::setenv("VANTREL_ENDPOINT_LIBRETRO_BUILDBOT", server_.base().c_str(), 1);
        state()->hand_client(http::Client());
        // Each archive holds one file named after itself, so a folder on disk shows which archive
        // it was unpacked from.
        for (const char* archive : kArchives)
            serve(archive, FakeBuildServer::zip({{"from-" + std::string(archive), "x"}}));
        std::lock_guard guard(state()->lock);
        // "gb" and "nes" in the table, "zz" not.
        state()->library.push_back(
            Game{.id = "n1", .title = "N", .system = "nes", .path = "/r/n.nes"});
        state()->library.push_back(
            Game{.id = "z1", .title = "Z", .system = "zz", .path = "/r/z.zz"});
    }
    std::shared_ptr<RetroState>& state() { return s_.state(); }
    void serve(const std::string& archive, std::string bytes) {
        server_.serve("/assets/frontend/" + archive, std::move(bytes));
    }
    fs::path updated() { return s_.rig.retro() / "updated"; }
    // Runs "retro.update" and waits for its end; its "retroUpdated".
    Json update() {
        // Captured events pile up over a case, so the count is taken before the call; otherwise
        // the end of an earlier run would pass for this one's.
        const auto before = events_named("retroUpdated").size();
        // The command itself answers null; success or failure comes later in the event.
        auto r = s_.call("retro.update");
        EXPECT_TRUE(r && r->is_null());
        EXPECT_TRUE(eventually([&] { return events_named("retroUpdated").size() > before; }));
        return events_named("retroUpdated").back();
    }
    // The "updating" value of each settings event captured so far, in order. Runs in the same case
    // add up, so a case with several looks only at the last.
    std::vector<Json> progress() {
        std::vector<Json> out;
        for (const auto& doc : events_named("retroSettings"))
            out.push_back(doc["updating"]);
        return out;
    }

    test::SessionRig s_;
    FakeBuildServer server_;
};

TEST_F(RetroAssets, AnUpdateSwapsTheAssetsInFetchesTheLibrarysCoresAndRescans) {
    server_.serve("/nightly/linux/x86_64/latest/gambatte_libretro.so.zip",
                  FakeBuildServer::zip_file(kDebianCore));
    // Before the update the name resolves to the RetroArch folder; the same call further down
    // gives the updated one.
    EXPECT_EQ(resolve_asset_path(*state(), "info"), s_.rig.root() / "retroarch" / "info");

    EXPECT_EQ(update(), (Json{{"ok", true}, {"error", nullptr}}));
    // The total of 7 is the five archives plus the two cores for "gb" and "nes"; "zz" adds none.
    // Done counts the finished steps, so the last one runs at 6.
    auto step = [](const char* name, int done) {
        return Json{{"step", name}, {"done", done}, {"total", 7}};
    };
    // The first report comes before a total is known, and the closing null says that no update is
    // running.
    EXPECT_EQ(progress(), (std::vector<Json>{Json{{"step", "Starting"}, {"done", 0}},
                                             step("Controller profiles", 0), step("Core info", 1),
                                             step("Game databases", 2), step("Cheats", 3),
                                             step("Shaders", 4), step("Gambatte emulator", 5),
                                             step("FCEUmm emulator", 6), Json(nullptr)}));
    // These two archives unpack into a deeper folder than their siblings: the databases under
    // database/rdb, the shaders under shaders/shaders_slang.
    EXPECT_TRUE(fs::exists(updated() / "database" / "rdb" / "from-database-rdb.zip"));
    EXPECT_TRUE(fs::exists(updated() / "shaders" / "shaders_slang" / "from-shaders_slang.zip"));
    EXPECT_EQ(resolve_asset_path(*state(), "info"), updated() / "info");
    EXPECT_FALSE(fs::exists(s_.rig.retro() / "updating"));
    // Gambatte replaced the rig's stand-in; FCEUmm, missing on the server, didn't fail it.
    EXPECT_EQ(fs::file_size(s_.rig.retro() / "cores" / "gambatte_libretro.so"),
              fs::file_size(kDebianCore));
    EXPECT_EQ(server_.requests("/nightly/linux/x86_64/latest/fceumm_libretro.so.zip"), 1);
    // The rescan to its end: one still scanning when the case ends goes on writing the
    // library into a folder being removed, and past the process's exit.
    EXPECT_TRUE(eventually([&] {
        // The emptiness check comes first because back() on an empty vector is undefined.
        const auto events = test::retro_events();
        return !events.empty() && events.back()["scanning"] == false;
    })) << "no rescan to its end";
}

// Covers a missing archive, one without entries and one whose entry climbs out of its folder. The
// error starts with the name of the step that failed.
TEST_F(RetroAssets, AFailedAssetEndsTheUpdateKeepingWhatCameBefore) {
    struct Case {
        const char* archive;
        std::string bytes; // empty: not served (404)
        const char* error;
    };
    const Case cases[] = {
        {"info.zip", "", "Core info: libretro's server answered 404 Not Found"},
        {"shaders_slang.zip", FakeBuildServer::zip({}),
         "Shaders: the download couldn't be unpacked"},
        {"cheats.zip", FakeBuildServer::zip({{"../escape.cht", "x"}}),
         "Cheats: the download couldn't be unpacked"},
    };
    for (const auto& c : cases) {
        // Starts each case without updated assets, so what is found afterwards was put there by
        // this run.
        fs::remove_all(updated());
        // An archive without entries still has bytes, so it is served and fails at unpacking, not
        // with a 404.
        if (c.bytes.empty())
            server_.forget("/assets/frontend/" + std::string(c.archive));
        else
            serve(c.archive, c.bytes);
        const Json end = update();
        EXPECT_EQ(end, (Json{{"ok", false}, {"error", c.error}})) << c.archive;
        // The controller profiles are the first step and were swapped in before the failure, which
        // does not undo them.
        EXPECT_TRUE(fs::exists(updated() / "autoconfig" / "from-autoconfig.zip")) << c.archive;
        EXPECT_FALSE(fs::exists(updated() / fs::path(c.archive).stem())) << c.archive;
        // The cores come after the archives, so an update that fails at an archive never asks for
        // one.
        EXPECT_EQ(server_.requests("/nightly/linux/x86_64/latest/gambatte_libretro.so.zip"), 0);
        EXPECT_EQ(progress().back(), nullptr);
        // The server is shared by the cases, so the good archive is put back before the next one.
        serve(c.archive, FakeBuildServer::zip({{"from-" + std::string(c.archive), "x"}}));
    }
    EXPECT_FALSE(fs::exists(s_.rig.root() / "escape.cht"));
}

TEST_F(RetroAssets, ASecondUpdateMeanwhileDoesNothing) {
    // Slow answers keep the first update running while the second call arrives.
    server_.delay(std::chrono::milliseconds(300));
    const auto before = events_named("retroUpdated").size();
    ASSERT_TRUE(s_.call("retro.update"));
    // Waits until the first update has reached the server, so the second call surely meets it
    // under way.
    ASSERT_TRUE(eventually([&] { return server_.requests() > 0; }));
    ASSERT_TRUE(s_.call("retro.update"));
    ASSERT_TRUE(eventually([&] { return events_named("retroUpdated").size() > before; }));
    // Leaves time for a second end event to show up, if the second call had started an update.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(events_named("retroUpdated").size(), before + 1);
    EXPECT_EQ(server_.requests("/assets/frontend/autoconfig.zip"), 1);
}

TEST_F(RetroAssets, TheCheatDatabaseAloneReplacesOnlyTheCheats) {
    serve("cheats.zip",
          FakeBuildServer::zip({{"Nintendo - Game Boy/Tetris.cht", "cheats = \"0\"\n"}}));
    auto r = s_.call("retro.downloadCheats");
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(fs::exists(updated() / "cheats" / "Nintendo - Game Boy" / "Tetris.cht"));
    EXPECT_EQ(resolve_asset_path(*state(), "cheats"), updated() / "cheats");
    EXPECT_FALSE(fs::exists(s_.rig.retro() / "updating-cheats"));
    // One request in all: neither the other archives nor the cores were asked for.
    EXPECT_EQ(server_.requests(), 1);

    // Here the failure is the command's own answer, not an event, and the cheats from the first
    // download stay in place.
    serve("cheats.zip", FakeBuildServer::zip({}));
    r = s_.call("retro.downloadCheats");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Cheats: the download couldn't be unpacked");
    EXPECT_TRUE(fs::exists(updated() / "cheats" / "Nintendo - Game Boy" / "Tetris.cht"));
}

} // namespace
} // namespace vt::retro
