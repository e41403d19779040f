// The retro area in a started core: "retro.state" answers the empty document, and
// "retro.setFolders" on a generated tree posts the scan and then the library.
#include "retro/scan.h"
#include "retro_rig.h"
#include "runtime/text.h"
#include "support/core_rig.h"
#include "support/reply.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::retro_events;
using test::touch;

// The files are laid down before the core starts. The state is then read while no folder is set,
// and setting the folder leads to a scan whose result is checked in the event, the files written
// and the log.
TEST(RetroInCore, AnswersTheStateAndScansAGeneratedTree) {
    test::RetroRig rig;
    const auto roms = rig.root() / "roms";
    // The sheet names its .bin track, and the scan must list the pair as one game: three files on
    // disk give two games.
    touch(roms / "PlayStation" / "Quest (USA) (Disc 1).cue",
          "FILE \"Quest (USA) (Disc 1).bin\" BINARY\n");
    touch(roms / "PlayStation" / "Quest (USA) (Disc 1).bin");
    touch(roms / "GBA" / "Metroid, The [!].gba");
    test::start_core(rig.data(), rig.root() / "cache", "0.3.12");

    const Json state = test::reply("retro.state", Json::object());
    ASSERT_EQ(state["ok"], true) << state.dump();
    EXPECT_EQ(state["v"]["games"], Json::array());
    EXPECT_EQ(state["v"]["installed"], false);
    // The heatmap has its seven rows even when nothing has been played.
    EXPECT_EQ(state["v"]["stats"]["heatmap"].size(), 7u);
    EXPECT_TRUE(fs::exists(rig.retro() / "config" / ".from-retroarch"));

    // Events pile up, so the count taken beforehand lets the wait skip those from the start of the
    // core.
    const auto before = retro_events().size();
    const Json set = test::reply("retro.setFolders", {{"folders", {roms.string()}}});
    ASSERT_EQ(set["ok"], true) << set.dump();
    const auto done = rig.scanned(before);
    ASSERT_TRUE(done);
    const auto& games = (*done)["games"];
    ASSERT_EQ(games.size(), 2u) << done->dump();
    const std::string cue = (roms / "PlayStation" / "Quest (USA) (Disc 1).cue").string();
    // The region tag is dropped but the disc number stays, as it tells the discs of one game
    // apart.
    EXPECT_EQ(games[0]["title"], "Quest (Disc 1)");
    EXPECT_EQ(games[0]["system"], "psx");
    // The id is made from the lower-cased full path of the .cue, so a moved file gets another id.
    EXPECT_EQ(games[0]["id"], retro::game_id(text::lower(cue)));
    // "Metroid, The [!]" loses its bracketed tag and has the article moved to the front.
    EXPECT_EQ(games[1]["title"], "The Metroid");
    EXPECT_EQ(games[1]["system"], "gba");
    EXPECT_NE(test::slurp(rig.retro() / "library.json").find("Quest (Disc 1)"), std::string::npos);
    EXPECT_NE(test::slurp(rig.retro() / "settings.json").find(roms.string()), std::string::npos);
    const auto lines = test::log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "retro: 2 games in 1 folders"), lines.end());
    // The test made neither this folder nor the NES one; they appear in the chosen folder as a
    // result of setFolders.
    EXPECT_TRUE(fs::is_directory(roms / "BIOS"));
    EXPECT_TRUE(fs::is_directory(roms / "Nintendo (NES)"));
    EXPECT_TRUE(rig.thumbnails_looked_up(retro::current()));
    EXPECT_TRUE(test::first_update_check_ended());
}

} // namespace
} // namespace vt
