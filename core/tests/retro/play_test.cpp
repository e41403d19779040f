// A game played through the started core with the real retro player: Debian's gambatte on the
// generated Game Boy image, under the tests' own X server. "retro.launch" starts the player,
// "retro.pause" posts the pause menu with the frozen picture, the slots are saved through the
// player, and "retro.quitGame" ends the game with "retroEnded".
#include "display.h"
#include "retro/state.h"
#include "retro_rig.h"
#include "support/core_rig.h"
#include "support/reply.h"
#include "test_roms.h"
#include "tree_path.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::events_named;
using test::eventually;
using test::touch;

TEST(RetroPlayThroughCore, LaunchPauseSaveAndQuitWithTheRealPlayer) {
    const fs::path gambatte = fs::path(VT_DEBIAN_CORES) / "gambatte_libretro.so";
    ASSERT_TRUE(fs::exists(gambatte)) << "run scripts/install-deps.sh";
    player_test::Display::shared();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    test::RetroRig rig;
    ::setenv("VANTREL_RETRO_PLAYER", vt::test::tree_path(VT_REAL_RETRO_PLAYER).c_str(), 1);
    // The core from the RetroArch folder, its speed known, so the launch measures nothing.
    fs::create_directories(rig.root() / "retroarch" / "cores");
    fs::create_symlink(gambatte, rig.root() / "retroarch" / "cores" / "gambatte_libretro.so");
    touch(rig.retro() / "benchmarks.json", R"({"gambatte_libretro":0.5})");
    const fs::path roms = rig.root() / "roms";
    const auto image = test_roms::game_boy();
    touch(roms / "gb" / "Probe.gb", std::string(image.begin(), image.end()));
    test::start_core(rig.data(), rig.root() / "cache", "0.3.12");

    // The start-up's own "retro" may still be on its way: it is never posted after the scan's
    // (the events go out in change order), so the scan's end is the first after its start.
    const auto before = test::retro_events().size();
    ASSERT_EQ(test::reply("retro.setFolders", {{"folders", {roms.string()}}})["ok"], true);
    const auto scanned = rig.scanned(before);
    // The scan's end starts the thumbnail look-up on a thread of its own: a test that fails
    // under it would end the process under the thread.
    ASSERT_TRUE(rig.thumbnails_looked_up(retro::current()));
    ASSERT_TRUE(scanned && (*scanned)["games"].size() == 1) << (scanned ? scanned->dump() : "");
    const std::string id = (*scanned)["games"][0]["id"];

    const Json launched = test::reply("retro.launch", {{"id", id}}, std::chrono::seconds(20));
    ASSERT_EQ(launched["ok"], true) << launched.dump();
    ASSERT_TRUE(eventually(
        [] {
            const auto state = retro::current();
            return state && state->playing.load();
        },
        std::chrono::seconds(20)))
        << test::slurp(rig.retro() / "logs" / "vantrel-retro.log");
    const auto window = player_test::find_window("Probe");
    ASSERT_TRUE(window);
    const auto geometry = player_test::window_geometry(*window);
    ASSERT_TRUE(geometry && geometry->viewable);
    EXPECT_EQ(geometry->width, 1920);
    EXPECT_EQ(geometry->height, 1080);

    // The pause: the menu's event with the player's picture of the frame.
    ASSERT_EQ(test::reply("retro.pause", Json::object())["ok"], true);
    ASSERT_TRUE(eventually([] { return !events_named("retroPause").empty(); }));
    const Json pause = events_named("retroPause").front();
    EXPECT_EQ(pause["id"], id);
    EXPECT_EQ(pause["system"], "gb");
    EXPECT_EQ(pause["player"], true);
    ASSERT_TRUE(pause["screenshot"].is_string()) << pause.dump();
    std::ifstream picture(pause["screenshot"].get<std::string>(), std::ios::binary);
    char signature[4] = {};
    picture.read(signature, 4);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");

    // A slot saved by the player while paused, then the game goes on.
    const Json saved = test::reply("retro.saveSlot", {{"slot", 1}});
    ASSERT_EQ(saved["ok"], true) << saved.dump();
    ASSERT_EQ(saved["v"].size(), 4u);
    EXPECT_EQ(saved["v"][0]["save"], true);
    EXPECT_TRUE(saved["v"][0]["image"].is_string());
    EXPECT_EQ(saved["v"][1]["save"], false);
    EXPECT_EQ(test::reply("retro.resume", Json::object())["ok"], true);
    EXPECT_TRUE(eventually([] {
        const auto state = retro::current();
        return state && state->playing.load();
    }));

    // The quit: the player ends on its own, the battery save written.
    ASSERT_EQ(test::reply("retro.quitGame", Json::object())["ok"], true);
    ASSERT_TRUE(eventually([] { return !events_named("retroEnded").empty(); }));
    EXPECT_EQ(events_named("retroEnded").front()["id"], id);
    const std::string log = test::slurp(rig.retro() / "logs" / "vantrel-retro.log");
    EXPECT_NE(log.find("-> {\"t\":\"ended\",\"reason\":\"quit\"}"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(rig.retro() / "saves" / "Probe.srm"));
    const auto lines = test::log_lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("ended after") != std::string::npos && l.find("crashed false") != l.npos;
    }));
    EXPECT_TRUE(test::first_update_check_ended());
}

} // namespace
} // namespace vt
