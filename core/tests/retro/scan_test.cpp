// The library scan through "retro.setFolders" and "retro.scan", on generated ROM trees.
#include "retro/library_state.h"
#include "retro/scan.h"
#include "retro/state.h"
#include "retro_rig.h"
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <set>

namespace vt::retro {
namespace {

using test::retro_events;
using test::slurp;
using test::touch;

// Builds ROM trees on disk, scans them and compares the games with what the tree should give, in
// the posted events, in the state and in the stored files. Most tests go through RetroRig: load()
// first, then a command, then scanned(), because the command may answer before the scan is over.
// For a second scan they count the events beforehand and pass that count, or the first scan's end
// would be taken for the new one. The library, folders and scan flags are read under state->lock.
// Two tests hand in their own starter in place of a thread, to hold a scan back or refuse it.
struct Expected {
    std::string relative, title, system;
};

// Folders named after systems in several letter cases, playlists and sheets, folders the walk
// passes over, a link, and files six and seven levels down.
void make_tree(const fs::path& roms) {
    // Becomes "The Legend of Zelda": the article moves to the front and the region tag goes.
    touch(roms / "SNES" / "Legend of Zelda, The (USA).sfc");
    touch(roms / "SNES" / "Game.sfc");
    // The system comes from a folder further up, as "Puzzle" names none.
    touch(roms / "game boy advance" / "Puzzle" / "puzzle.zip");
    touch(roms / "gb" / "Tetris (World).gb");
    // The extension outweighs the folder here: this file is expected as gba although it lies in
    // gb.
    touch(roms / "gb" / "wrong.gba");
    touch(roms / "gb" / ".hidden.gba");
    // The BIOS folder is passed over in this spelling too, but bios2 below is walked, so the name
    // has to match as a whole.
    touch(roms / "gb" / "Bios" / "bios.gb");
    touch(roms / "gb" / "bios2" / "y.gba");
    // Must not show up as a second Tetris.
    fs::create_symlink(roms / "gb" / "Tetris (World).gb", roms / "gb" / "link.gb");
    touch(roms / ".git" / "x.gba");
    const auto ps = roms / "PlayStation";
    // A file named by a sheet is part of that sheet's game, so the .bin gives no entry of its own.
    touch(ps / "FF (Disc 1).cue", "FILE \"FF (Disc 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n");
    touch(ps / "FF (Disc 1).bin");
    touch(ps / "FF (Disc 2).cue", "FILE \"FF (Disc 2).bin\" BINARY\n");
    touch(ps / "FF (Disc 2).bin");
    // The playlist takes in both sheets, leaving FF as one game. Its lines end in CR LF, and a CR
    // left on a name would match no file.
    touch(ps / "FF.m3u", "FF (Disc 1).cue\r\nFF (Disc 2).cue\r\n");
    // Neither this sheet nor its track is in kGames: the track is claimed by the sheet, and the
    // sheet gives no game in this folder.
    touch(ps / "Sheet.gdi", "1\n1 0 4 2352 track01.bin 0\n");
    touch(ps / "track01.bin");
    const auto ps1 = roms / "ps1";
    // No playlist joins these two discs, so each stays a game and keeps its disc number in the
    // title.
    touch(ps1 / "Other (Disc 1).cue",
          "FILE \"Other (Disc 1).bin\" BINARY\nFILE \"Extra.bin\" BINARY\n");
    touch(ps1 / "Other (Disc 1).bin");
    touch(ps1 / "Other (Disc 2).cue", "FILE \"Other (Disc 2).bin\" BINARY\n");
    touch(ps1 / "Other (Disc 2).bin");
    touch(ps1 / "sub" / "Extra.bin"); // named by a sheet of another folder: a game of its own
    // Six folders below the root is still reached, seven is not. No folder here names a system, so
    // gba comes from the extension.
    touch(roms / "d1/d2/d3/d4/d5/d6/six.gba");
    touch(roms / "d1/d2/d3/d4/d5/d6/d7/seven.gba");
}

// In the order the library must have, by title without regard to case: "puzzle" stands between
// "Other (Disc 2)" and "six", where a plain byte comparison would put it behind "The Legend of
// Zelda".
const Expected kGames[] = {
    {"ps1/sub/Extra.bin", "Extra", "psx"},
    {"PlayStation/FF.m3u", "FF", "psx"},
    {"SNES/Game.sfc", "Game", "snes"},
    {"ps1/Other (Disc 1).cue", "Other (Disc 1)", "psx"},
    {"ps1/Other (Disc 2).cue", "Other (Disc 2)", "psx"},
    {"game boy advance/Puzzle/puzzle.zip", "puzzle", "gba"},
    {"d1/d2/d3/d4/d5/d6/six.gba", "six", "gba"},
    {"gb/Tetris (World).gb", "Tetris", "gb"},
    {"SNES/Legend of Zelda, The (USA).sfc", "The Legend of Zelda", "snes"},
    {"gb/wrong.gba", "wrong", "gba"},
    {"gb/bios2/y.gba", "y", "gba"},
};

TEST(RetroScan, SetFoldersScansTheTreeIntoTheLibrary) {
    test::RetroRig rig;
    auto& state = rig.load();
    const auto roms = rig.root() / "roms";
    make_tree(roms);
    // The blank entry and the spelling that differs from the first in letter case alone must both
    // be dropped. SNES stays although it lies inside roms, and its two games must still be listed
    // once.
    const Json folders = {roms.string(), (roms / "SNES").string(), "  ",
                          (rig.root() / "ROMS").string()};
    ASSERT_EQ(rig.call("retro.setFolders", {{"folders", folders}}), Json(nullptr));
    const auto done = rig.scanned();
    ASSERT_TRUE(done);

    const auto events = retro_events();
    EXPECT_EQ(events.front()["scanning"], true);
    // The opening event carries the library as it was before the scan, here empty.
    EXPECT_EQ(events.front()["games"], Json::array());
    const Json stored = {roms.string(), (roms / "SNES").string()};
    EXPECT_EQ((*done)["folders"], stored);

    std::vector<Game> expected;
    for (const auto& e : kGames) {
        const std::string path = (roms / e.relative).string();
        // The id is made from the lowercased path, while the path itself keeps its case.
        expected.push_back({game_id(text::lower(path)), e.title, e.system, path});
    }
    Json titles = Json::array(), wanted = Json::array();
    for (const auto& g : (*done)["games"])
        titles.push_back(g["title"].get<std::string>() + " " + g["system"].get<std::string>());
    for (const auto& g : expected)
        wanted.push_back(g.title + " " + g.system);
    // Compares titles and systems, which are easy to read in a failure; the check on the state
    // below also covers ids and paths.
    EXPECT_EQ(titles, wanted);
    {
        std::lock_guard guard(state->lock);
        EXPECT_EQ(state->library, expected);
    }
    Json library = Json::array();
    for (const auto& g : expected)
        library.push_back(game_json(g));
    // Compared as text, so the order of the games and the exact JSON form count, not just the
    // content.
    EXPECT_EQ(slurp(rig.retro() / "library.json"), library.dump());
    EXPECT_EQ(
        slurp(rig.retro() / "settings.json"),
        Json({{"folders", stored}, {"ra", Json::object()}, {"systems", Json::object()}}).dump());
    const auto lines = test::log_lines();
    // Eleven is the length of kGames, and two counts the nested SNES folder as one of its own.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "retro: 11 games in 2 folders"), lines.end());

    // The new folder was prepared before the scan: BIOS and the systems it lacked.
    EXPECT_TRUE(fs::is_directory(roms / "BIOS"));
    EXPECT_TRUE(fs::is_directory(roms / "Nintendo (NES)"));
    EXPECT_TRUE(fs::is_directory(roms / "Sega CD"));
    EXPECT_FALSE(fs::exists(roms / "Super Nintendo (SNES)")); // "SNES" names it
    EXPECT_FALSE(fs::exists(roms / "Game Boy"));              // "gb" names it
    EXPECT_FALSE(fs::exists(roms / "Game Boy Advance"));      // "game boy advance" does
}

TEST(RetroScan, SameFolderAgainKeepsItsIdAndScansNothingNew) {
    test::RetroRig rig;
    rig.load();
    const auto roms = rig.root() / "roms";
    touch(roms / "SNES" / "Game.sfc");
    ASSERT_TRUE(rig.call("retro.setFolders", {{"folders", {roms.string()}}}));
    const auto first = rig.scanned();
    ASSERT_TRUE(first);
    // Taken before the second request, so that scanned(count) waits for a new start and a new end.
    // Setting the same list does scan again.
    const auto count = retro_events().size();
    // Serves as a probe: preparing the folder a second time would bring it back.
    fs::remove_all(roms / "Nintendo (NES)");
    ASSERT_TRUE(rig.call("retro.setFolders", {{"folders", {roms.string()}}}));
    const auto second = rig.scanned(count);
    ASSERT_TRUE(second);
    // A folder already listed is not prepared again.
    EXPECT_FALSE(fs::exists(roms / "Nintendo (NES)"));
    // The path is the same, and so is the id made from it.
    EXPECT_EQ((*first)["games"][0]["id"], (*second)["games"][0]["id"]);
}

TEST(RetroScan, FolderListNeedsAListAndOnlyAnEmptyOneClearsIt) {
    test::RetroRig rig;
    auto& state = rig.load();
    const auto roms = rig.root() / "roms";
    touch(roms / "gb" / "a.gb");
    // Entries that aren't text are dropped without failing the call; one folder is left.
    ASSERT_TRUE(rig.call("retro.setFolders", {{"folders", {roms.string(), 7, nullptr}}}));
    ASSERT_TRUE(rig.scanned());
    // No argument, a wrong key, a plain string and null: none of them may pass for an empty list,
    // which would wipe the library.
    for (const Json& args : {Json::object(), Json{{"folder", {"/x"}}}, Json{{"folders", "/x"}},
                             Json{{"folders", nullptr}}}) {
        EXPECT_EQ(rig.call("retro.setFolders", args),
                  tl::unexpected(std::string("missing folders")))
            << args.dump();
    }
    {
        std::lock_guard guard(state->lock);
        // The four refused calls left both the folders and the library as they were.
        EXPECT_EQ(state->settings.folders, std::vector<std::string>{roms.string()});
        EXPECT_EQ(state->library.size(), 1u);
    }
    const auto count = retro_events().size();
    // An empty list given outright is a valid request: it scans, and it empties the stored library
    // too.
    ASSERT_TRUE(rig.call("retro.setFolders", {{"folders", Json::array()}}));
    const auto cleared = rig.scanned(count);
    ASSERT_TRUE(cleared);
    EXPECT_EQ((*cleared)["folders"], Json::array());
    EXPECT_EQ((*cleared)["games"], Json::array());
    EXPECT_EQ(slurp(rig.retro() / "library.json"), "[]");
    const auto lines = test::log_lines();
    // The newest line, so it has to be in the log by the time the closing event is seen.
    EXPECT_EQ(lines.back(), "retro: 0 games in 0 folders");
}

TEST(RetroScan, AScanRequestDuringAScanStartsNothing) {
    test::RetroRig rig;
    auto& state = rig.load();
    {
        // Sets the flag by hand with no scan behind it, so nothing else can clear it or post
        // events. The lock is released again before the command runs.
        std::lock_guard guard(state->lock);
        state->scanning = true;
    }
    // The request is answered as a success, not as an error.
    EXPECT_EQ(rig.call("retro.scan"), Json(nullptr));
    EXPECT_TRUE(retro_events().empty());
    std::lock_guard guard(state->lock);
    // The turned-away request must leave the flag alone, as it belongs to the scan that is
    // running.
    EXPECT_TRUE(state->scanning);
}

// Folders set while a scan runs (the start-up's first scan, say) are scanned too: the running
// scan goes round once more on the list of now instead of storing what it found of the old one.
std::function<void()> held_scan;
TEST(RetroScan, FoldersSetDuringAScanAreScannedBeforeItEnds) {
    test::RetroRig rig;
    auto& state = rig.load();
    // Stands in for the thread starter: it keeps the scan's body and reports success, so the state
    // counts as scanning until the test calls the body itself.
    auto hold = [](std::function<void()> body) {
        held_scan = std::move(body);
        return true;
    };
    const auto roms = rig.root() / "roms";
    make_tree(roms);
    ASSERT_TRUE(handle_set_folders(state, {(rig.root() / "empty").string()}, hold));
    auto first = std::move(held_scan);
    ASSERT_TRUE(first);
    // Accepted while the first scan is pending: the new list is stored, and that scan has to pick
    // it up.
    ASSERT_TRUE(handle_set_folders(state, {roms.string()}, hold));
    EXPECT_FALSE(held_scan) << "no second scan while the first runs";
    // Runs on this thread, both rounds included, so no waiting is needed. The lock is taken after
    // it returns, since a scan that locks the state from the same thread would hang.
    first();
    std::lock_guard guard(state->lock);
    EXPECT_FALSE(state->scanning);
    EXPECT_FALSE(state->rescan);
    // The whole tree was found, although the body was made when the list held just the "empty"
    // folder.
    EXPECT_EQ(state->library.size(), std::size(kGames)) << "the folders set during the scan";
}

TEST(RetroScan, AScanThatCannotStartClearsTheFlagAndFails) {
    test::RetroRig rig;
    auto& state = rig.load();
    // Reports that no thread could be started and never runs the body.
    auto refuse = [](std::function<void()>) { return false; };
    EXPECT_EQ(spawn_scan(state, refuse), tl::unexpected(std::string(kScanNotStarted)));
    const auto events = retro_events();
    // A start was already announced, so an end has to follow, or a listener would show a scan that
    // never finishes.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["scanning"], true);
    EXPECT_EQ(events[1]["scanning"], false);
    {
        std::lock_guard guard(state->lock);
        EXPECT_FALSE(state->scanning);
    }
    // The flag is clear, so the next request scans.
    EXPECT_EQ(rig.call("retro.scan"), Json(nullptr));
    // Skips the two events of the failed start, which are themselves a true followed by a false
    // and would satisfy scanned(0) at once.
    EXPECT_TRUE(rig.scanned(2));
}

TEST(RetroScan, GamesAreNamedFromTheirSystemsDatabase) {
    test::RetroRig rig;
    rig.load();
    const auto roms = rig.root() / "roms";
    const auto rdb = rig.root() / "retroarch" / "database" / "rdb";
    // The first record is found by its ROM name. The second has none and must be found by its
    // name's key, which the file below matches despite the missing apostrophe and the other
    // region.
    test::write_rdb(rdb / "Nintendo - Game Boy.rdb", Json::parse(R"j([
        {"name": "Tetris (World) (Rev 1)", "rom_name": "Tetris (World) (Rev A).gb",
         "releaseyear": 1989, "genre": "Puzzle", "developer": "Bullet-Proof Software",
         "publisher": "Nintendo", "users": 2, "crc": "46DF91AD"},
        {"name": "Legend of Zelda, The - Link's Awakening (USA, Europe)", "releaseyear": 1993,
         "franchise": "The Legend of Zelda"}
    ])j"));
    test::write_rdb(rdb / "Sony - PlayStation.rdb", Json::parse(R"j([
        {"name": "Great Game (USA) (Disc 1)", "rom_name": "Game (Disc 1).cue", "genre": "RPG"},
        {"name": "Big Game (USA) (Disc 1)", "rom_name": "Big (Disc 1).cue"}
    ])j"));
    touch(roms / "gb" / "Tetris (World) (Rev A).gb");
    touch(roms / "gb" / "Legend of Zelda, The - Links Awakening (Europe).gb");
    touch(roms / "gb" / "Unknown.gb");
    const auto ps = roms / "PlayStation";
    // Matches the ROM name of "Great Game (USA) (Disc 1)", but the playlist below is the game that
    // is listed, and its title drops the disc number.
    touch(ps / "Game (Disc 1).cue", "FILE \"Game (Disc 1).bin\" BINARY\n");
    touch(ps / "Game (Disc 1).bin");
    touch(ps / "Game (Disc 2).cue", "FILE \"Game (Disc 2).bin\" BINARY\n");
    touch(ps / "Game (Disc 2).bin");
    // The first line is no disc and has to be passed over to reach the first one.
    touch(ps / "Game.m3u", "#EXTM3U\nGame (Disc 1).cue\nGame (Disc 2).cue\n");
    // A playlist over 1 MiB is read neither for its discs nor for the fallback.
    touch(ps / "big" / "Big.m3u", "Big (Disc 1).cue\n" + std::string(1'048'576, '#'));
    // The playlist comes to 17 + 1048576 bytes, just over the limit. It therefore doesn't claim
    // this sheet, and both are listed: "Big" from its file name, "Big Game (Disc 1)" from the
    // database.
    touch(ps / "big" / "Big (Disc 1).cue");
    ASSERT_TRUE(rig.call("retro.setFolders", {{"folders", {roms.string()}}}));
    auto done = rig.scanned();
    ASSERT_TRUE(done);

    // Keyed by title, which also sorts the titles for the comparison below whatever order the
    // event has.
    std::map<std::string, Json> by_file;
    for (const auto& g : (*done)["games"])
        by_file[g["title"].get<std::string>()] = g;
    std::vector<std::string> titles;
    for (const auto& [title, g] : by_file)
        titles.push_back(title);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Big", "Big Game (Disc 1)", "Great Game", "Tetris",
                                        "The Legend of Zelda - Link's Awakening", "Unknown"}));
    const auto& tetris = by_file["Tetris"];
    EXPECT_EQ(tetris["year"], 1989);
    EXPECT_EQ(tetris["genre"], "Puzzle");
    EXPECT_EQ(tetris["developer"], "Bullet-Proof Software");
    EXPECT_EQ(tetris["publisher"], "Nintendo");
    EXPECT_EQ(tetris["players"], 2);
    EXPECT_EQ(by_file["The Legend of Zelda - Link's Awakening"]["franchise"],
              "The Legend of Zelda");
    EXPECT_EQ(by_file["Great Game"]["genre"], "RPG"); // the m3u, through its first disc
    EXPECT_EQ(by_file["Big"]["title"], "Big");        // its playlist too big to be read
    // No record matched, so the details stay null and the title is the file's name.
    EXPECT_EQ(by_file["Unknown"]["year"], nullptr);
    const std::string stored = slurp(rig.retro() / "library.json");
    // The full database name is stored beside the shortened title. The raw string needs its j
    // delimiter because the text itself contains a bracket followed by a quote.
    EXPECT_NE(stored.find(R"j("dbName":"Tetris (World) (Rev 1)")j"), std::string::npos);
    EXPECT_NE(stored.find(R"j("dbName":"Great Game (USA) (Disc 1)")j"), std::string::npos);

    // A downloaded database takes the RetroArch folder's place at the next scan.
    test::write_rdb(rig.retro() / "updated" / "database" / "rdb" / "Nintendo - Game Boy.rdb",
                    Json::parse(R"j([{"name": "Unknown Game (USA)", "rom_name": "unknown.gb"}])j"));
    const auto count = retro_events().size();
    ASSERT_TRUE(rig.call("retro.scan"));
    done = rig.scanned(count);
    ASSERT_TRUE(done);
    std::set<std::string> after;
    for (const auto& g : (*done)["games"])
        if (g["system"] == "gb") after.insert(g["title"].get<std::string>());
    // The new database replaces the old one for this system and isn't merged with it. Unknown now
    // has a record, while Tetris and Zelda fall back to their file names, which is why "Links" has
    // lost its apostrophe.
    EXPECT_EQ(after, (std::set<std::string>{"Unknown Game", "Tetris",
                                            "The Legend of Zelda - Links Awakening"}));
}

TEST(RetroScan, CommandsWaitForTheState) {
    dispatch::CommandTable table;
    table.add_readiness("retro.", "Retro Games isn't ready");
    std::shared_ptr<RetroState> state;
    // The getter holds a reference to the variable, so the table sees the state assigned further
    // down without being registered again.
    register_commands(table, {[&state] { return state; }});
    // While the state is null, the look-up itself fails with the readiness text, before a handler
    // could run without a state.
    for (const char* name : {"retro.state", "retro.scan", "retro.launch"})
        EXPECT_EQ(table.find(name), tl::unexpected(std::string("Retro Games isn't ready"))) << name;
    test::RetroRig rig;
    state = rig.load();
    EXPECT_TRUE(table.find("retro.state"));
    // Once the state is there, an unknown name gets an error of its own instead of the readiness
    // text.
    EXPECT_EQ(table.find("retro.noSuchCommand"),
              tl::unexpected(std::string("unknown method retro.noSuchCommand")));
}

} // namespace
} // namespace vt::retro
