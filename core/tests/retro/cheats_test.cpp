// The cheat commands over a Game Boy game: the database offer and the copy at the first change,
// the own file's edits, favourites, the refusals, and the running game told once.
#include "retro/cheats.h"
#include "session_rig.h"

#include <gtest/gtest.h>

namespace vt::retro {
namespace {

using test::SessionRig;

// A state with the game "g1" (roms/gb/Test Cart.gb), Debian's gambatte .info as the RetroArch
// folder's, and a Game Boy cheat database.
class CheatRig : public SessionRig {
  public:
    // Lays out the RetroArch folder by hand. copy_file throws when the libretro .info file isn't
    // installed, so the cases need that package on the machine.
    CheatRig() {
        const fs::path ra = rig.root() / "retroarch";
        fs::create_directories(ra / "info");
        fs::copy_file("/usr/share/libretro/info/gambatte_libretro.info",
                      ra / "info" / "gambatte_libretro.info");
        db = ra / "cheats" / "Nintendo - Game Boy";
        fs::create_directories(db);
        // RetroArch's memory-cheat example beside a code cheat without a description.
        test::spit(db / "Test Cart (USA).cht", "cheats = \"2\"\n"
                                               "cheat0_desc = \"Infinite Lives\"\n"
                                               "cheat0_code = \"010-FFF\"\n"
                                               "cheat0_enable = \"false\"\n"
                                               "cheat1_desc = \"\"\n"
                                               "cheat1_code = \"00C-A0C\"\n"
                                               "cheat1_enable = \"true\"\n"
                                               "cheat1_handler = \"1\"\n"
                                               "cheat1_address = \"254\"\n"
                                               "cheat1_value = \"0\"\n"
                                               "cheat1_cheat_type = \"1\"\n");
        // Neighbours that must not be taken for the game's file: another title, a longer title
        // that starts the same, and a file that holds no cheats.
        test::spit(db / "Other Game.cht", "cheats = \"0\"\n");
        test::spit(db / "Test Cart Deluxe.CHT", "cheats = \"0\"\n");
        test::touch(db / "notes.txt");
        // Where the game's own file will be: a folder named after the core, then the name of the
        // ROM without its extension. Only the path is set here, so a case can check that the file
        // doesn't exist yet.
        own = rig.retro() / "cheats" / "Gambatte" / "Test Cart.cht";
    }
    // For commands that must succeed. A refusal is recorded as a test failure with its error text,
    // and a null Json is returned.
    Json ok(const std::string& name, Json args) {
        auto r = call(name, std::move(args));
        EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
        return r ? *r : Json();
    }
    fs::path db;
    fs::path own;
};

// Desc is the text to show and name the description as stored. They differ for a cheat without a
// description, where desc falls back to the code and name stays empty.
Json cheat(const char* desc, const char* name, const char* code, bool on) {
    return Json{{"desc", desc}, {"name", name}, {"code", code}, {"enabled", on}};
}

// Walks one game from the database view to its own file and back: reading leaves the disk alone,
// the first change copies the file, and removing the copy uncovers the database again.
TEST(RetroCheats, TheDatabaseFileIsOfferedAndCopiedAtTheFirstChange) {
    CheatRig r;
    const Json first = r.ok("retro.cheats", {{"gameId", "g1"}});
    EXPECT_EQ(first["source"], "database");
    EXPECT_EQ(first["file"], "Test Cart (USA)");
    EXPECT_EQ(first["cheats"],
              Json::array({cheat("Infinite Lives", "Infinite Lives", "010-FFF", false),
                           cheat("00C-A0C", "", "00C-A0C", true)}));
    // Ends the test here if the list is empty, since front() needs an element.
    ASSERT_FALSE(first["choices"].empty()) << first.dump();
    EXPECT_EQ(first["choices"].front(), "Test Cart (USA)");
    EXPECT_EQ(std::find(first["choices"].begin(), first["choices"].end(), "Other Game"),
              first["choices"].end());
    EXPECT_EQ(first["haveDatabase"], true);
    EXPECT_EQ(first["system"], "gb");
    EXPECT_EQ(first["core"], "Gambatte");
    EXPECT_EQ(first["on"], false);
    EXPECT_EQ(first["favorites"], Json::array());
    // Collected while iterating, so the comparison covers the order of the keys as well as their
    // names.
    std::vector<std::string> keys;
    for (const auto& [k, v] : first.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"source", "file", "cheats", "choices", "haveDatabase",
                                              "system", "core", "on", "favorites"}));
    // Looking at the cheats must not create the game's own file.
    EXPECT_FALSE(fs::exists(r.own));

    // The index counts in the database list just shown; the copy keeps that order, so 0 is still
    // "Infinite Lives".
    const Json changed = r.ok("retro.setCheat", {{"gameId", "g1"}, {"index", 0}, {"on", true}});
    EXPECT_EQ(changed["source"], "game");
    EXPECT_EQ(changed["file"], "Test Cart");
    EXPECT_EQ(changed["cheats"][0]["enabled"], true);
    // The whole database file came along, the memory cheat's fields too.
    const std::string text = test::slurp(r.own);
    EXPECT_NE(text.find("cheat1_address = \"254\""), std::string::npos) << text;
    EXPECT_NE(text.find("cheat0_enable = \"true\""), std::string::npos) << text;

    // Another database file by its exact name replaces the own file; a removed own file brings
    // the database view back.
    EXPECT_EQ(r.ok("retro.loadCheatFile", {{"gameId", "g1"}, {"name", "Other Game"}})["cheats"],
              Json::array());
    const Json removed = r.ok("retro.removeCheats", {{"gameId", "g1"}});
    EXPECT_EQ(removed["source"], "database");
    EXPECT_EQ(removed["cheats"].size(), 2u);
    EXPECT_FALSE(fs::exists(r.own));
    // Removing when there is no own file is not an error and gives the same view.
    EXPECT_EQ(r.ok("retro.removeCheats", {{"gameId", "g1"}})["source"], "database");

    // An added cheat also starts from the whole database file.
    const Json added = r.ok("retro.addCheat", {{"gameId", "g1"}, {"code", "NEW"}});
    EXPECT_EQ(added["source"], "game");
    // Two from the database plus the new one at the end. The size is asserted because the lines
    // below index into the list.
    ASSERT_EQ(added["cheats"].size(), 3u);
    EXPECT_EQ(added["cheats"][0]["name"], "Infinite Lives");
    // Without a description the code is shown in its place, and without "enabled" the cheat starts
    // switched off.
    EXPECT_EQ(added["cheats"][2], cheat("NEW", "", "NEW", false));
    EXPECT_TRUE(fs::exists(r.rig.retro() / "cheats" / "Gambatte" / "Test Cart.cht"));
}

// The folder's content must be looked at anew for each call: a list kept from the first one would
// miss the added file and still offer the deleted one.
TEST(RetroCheats, AFileAddedToTheDatabaseIsOfferedAtOnce) {
    CheatRig r;
    const auto has = [](const Json& list, const char* name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    EXPECT_FALSE(has(r.ok("retro.cheats", {{"gameId", "g1"}})["choices"], "Test Cart (Europe)"));
    test::spit(r.db / "Test Cart (Europe).cht", "cheats = \"0\"\n");
    EXPECT_TRUE(has(r.ok("retro.cheats", {{"gameId", "g1"}})["choices"], "Test Cart (Europe)"));
    fs::remove(r.db / "Test Cart (USA).cht");
    const Json after = r.ok("retro.cheats", {{"gameId", "g1"}});
    EXPECT_FALSE(has(after["choices"], "Test Cart (USA)"));
    // With the USA file gone, the best match left becomes the one offered.
    EXPECT_EQ(after["file"], "Test Cart (Europe)");
}

// Also follows indexes through adding, editing and deleting in a file that starts from nothing.
TEST(RetroCheats, WithoutAMatchTheFirstCheatStartsAnEmptyFile) {
    CheatRig r;
    fs::remove_all(r.db);
    const Json none = r.ok("retro.cheats", {{"gameId", "g1"}});
    EXPECT_EQ(none["source"], "database");
    // Null, not an empty string, says that no database file matched.
    EXPECT_EQ(none["file"], nullptr);
    EXPECT_EQ(none["cheats"], Json::array());
    EXPECT_EQ(none["haveDatabase"], false);

    // The spaces around the description and the code are trimmed before they are stored, as the
    // file's text below shows.
    const Json added = r.ok(
        "retro.addCheat",
        {{"gameId", "g1"}, {"desc", "  More time "}, {"code", " 01A-B2C  "}, {"enabled", true}});
    EXPECT_EQ(added["source"], "game");
    EXPECT_EQ(added["cheats"], Json::array({cheat("More time", "More time", "01A-B2C", true)}));
    // Compared as a whole, so the count line, the order of the fields and the handler written for
    // an added cheat are all fixed here.
    EXPECT_EQ(test::slurp(r.own), "cheats = \"1\"\ncheat0_desc = \"More time\"\n"
                                  "cheat0_code = \"01A-B2C\"\ncheat0_enable = \"true\"\n"
                                  "cheat0_handler = \"0\"\n");

    r.ok("retro.addCheat", {{"gameId", "g1"}, {"code", "FFF"}});
    const Json edited =
        r.ok("retro.editCheat", {{"gameId", "g1"}, {"index", 1}, {"desc", "Hex"}, {"code", "EEE"}});
    // Neither the add nor the edit gave "enabled", so the cheat is still off.
    EXPECT_EQ(edited["cheats"][1], cheat("Hex", "Hex", "EEE", false));
    // Deleting the first cheat moves the later one down, so "Hex", until now at index 1, is the
    // only one left at 0.
    const Json deleted = r.ok("retro.deleteCheat", {{"gameId", "g1"}, {"index", 0}});
    EXPECT_EQ(deleted["cheats"], Json::array({cheat("Hex", "Hex", "EEE", false)}));
}

// Runs each refused command against the same file and compares its bytes once at the end, so a
// change made by any of them shows.
TEST(RetroCheats, RefusalsChangeNothing) {
    CheatRig r;
    // One cheat of the game's own (the database's two would come along otherwise).
    fs::create_directories(r.own.parent_path());
    // A cheat file outside the database folder that a joined "../secret" would read.
    test::spit(r.db.parent_path() / "secret.cht", "cheats = \"1\"\ncheat0_code = \"S\"\n");
    // A file with no cheats already counts as the game's own, so the next add puts "Keep" at index
    // 0, the only valid index in the table below.
    test::spit(r.own, "cheats = \"0\"\n");
    r.ok("retro.addCheat", {{"gameId", "g1"}, {"desc", "Keep"}, {"code", "AAA"}});
    const std::string before = test::slurp(r.own);
    struct Case {
        const char* command;
        Json args;
        std::string error;
    };
    // The index 4294967296 is 2 to the 32nd: cut to 32 bits it would be 0 and hit "Keep". Index 1
    // is just past the end. A code of spaces is empty once trimmed, so it counts as missing.
    // "Other Game" does exist, so its two rows show that a name with the extension or in another
    // case isn't accepted.
    const Case cases[] = {
        {"retro.addCheat",
         {{"gameId", "g1"}, {"desc", "a\nb"}, {"code", "AAA"}},
         std::string(kCheatLineBreak)},
        {"retro.addCheat", {{"gameId", "g1"}, {"code", "AA\rA"}}, std::string(kCheatLineBreak)},
        {"retro.editCheat",
         {{"gameId", "g1"}, {"index", 0}, {"code", "A\nA"}},
         std::string(kCheatLineBreak)},
        {"retro.addCheat", {{"gameId", "g1"}, {"code", "   "}}, "missing code"},
        {"retro.editCheat",
         {{"gameId", "g1"}, {"index", -1}, {"code", "B"}},
         std::string(kCheatGone)},
        {"retro.editCheat",
         {{"gameId", "g1"}, {"index", 3}, {"code", "B"}},
         std::string(kCheatGone)},
        {"retro.deleteCheat", {{"gameId", "g1"}, {"index", 1}}, std::string(kCheatGone)},
        {"retro.setCheat",
         {{"gameId", "g1"}, {"index", -1}, {"on", true}},
         std::string(kCheatGone)},
        {"retro.setCheat",
         {{"gameId", "g1"}, {"index", 4294967296}, {"on", true}},
         std::string(kCheatGone)},
        {"retro.deleteCheat", {{"gameId", "g1"}}, "missing index"},
        {"retro.loadCheatFile",
         {{"gameId", "g1"}, {"name", "../secret"}},
         std::string(kCheatFileUnread)},
        {"retro.loadCheatFile",
         {{"gameId", "g1"}, {"name", "Other Game.cht"}},
         std::string(kCheatFileUnread)},
        {"retro.loadCheatFile",
         {{"gameId", "g1"}, {"name", "other game"}},
         std::string(kCheatFileUnread)},
        {"retro.addCheat", {{"gameId", "nope"}, {"code", "AAA"}}, "Unknown game"},
        {"retro.cheats", {{"gameId", "nope"}}, "That game isn't in your library any more."},
    };
    for (const auto& c : cases) {
        auto result = r.call(c.command, c.args);
        // Asserted, because error() may only be read from a failed result.
        ASSERT_FALSE(result) << c.command << " " << c.args.dump();
        EXPECT_EQ(result.error(), c.error) << c.command << " " << c.args.dump();
    }
    EXPECT_EQ(test::slurp(r.own), before);
}

// The core's name becomes a folder under "cheats", so a name that is empty, is a dot entry or
// holds a separator could lead elsewhere or nowhere.
TEST(RetroCheats, ACoreNameThatIsNoFolderNameIsRefused) {
    for (const char* name : {"..", ".", "a/b", "a\\\\b", ""}) {
        // A new rig for each name, so the "cheats" folder can't be left over from the previous
        // one.
        CheatRig r;
        // Overwrites the copied .info with one that holds nothing but the name under test.
        test::spit(r.rig.root() / "retroarch" / "info" / "gambatte_libretro.info",
                   std::string("corename = \"") + name + "\"\n");
        auto result = r.call("retro.addCheat", {{"gameId", "g1"}, {"code", "AAA"}});
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), kNoCoreDetails) << name;
        // The refusal comes before any folder is made.
        EXPECT_FALSE(fs::exists(r.rig.retro() / "cheats")) << name;
    }
}

// The file is compared after the changes too, so both the answer and what is stored are covered.
TEST(RetroCheats, FavouritesKeepEachDescriptionOnceInOrder) {
    CheatRig r;
    const fs::path file = r.rig.retro() / "cheat-favorites.json";
    r.ok("retro.setCheatFavorite", {{"gameId", "g1"}, {"desc", "A"}, {"on", true}});
    r.ok("retro.setCheatFavorite", {{"gameId", "g1"}, {"desc", "B"}, {"on", true}});
    const Json again =
        r.ok("retro.setCheatFavorite", {{"gameId", "g1"}, {"desc", "A"}, {"on", true}});
    // Marking "A" again moves it behind "B" instead of adding it twice.
    EXPECT_EQ(again["favorites"], Json::array({"B", "A"}));
    EXPECT_EQ(test::slurp(file), R"({"g1":["B","A"]})");
    r.ok("retro.setCheatFavorite", {{"gameId", "g1"}, {"desc", "A"}, {"on", false}});
    r.ok("retro.setCheatFavorite", {{"gameId", "g1"}, {"desc", "B"}, {"on", false}});
    // A game whose last favourite goes loses its key, so no empty list is left behind.
    EXPECT_EQ(test::slurp(file), "{}");
    // A game outside the library keeps its favourite, though its answer fails.
    EXPECT_FALSE(
        r.call("retro.setCheatFavorite", {{"gameId", "gone"}, {"desc", "X"}, {"on", true}}));
    // The favourite is stored even though the command fails, so a failed answer doesn't mean that
    // nothing was written.
    EXPECT_EQ(test::slurp(file), R"({"gone":["X"]})");
}

// Two changes are made, first to a game that isn't running and then to the one that is, and a
// single message may come out.
TEST(RetroCheats, OnlyTheRunningGameIsToldOnce) {
    CheatRig r;
    r.play();
    // Drops what was recorded while the game started, so only messages from here on are compared.
    r.script.clear_record();
    {
        // The library is shared state and is changed under its lock; the block releases it before
        // the commands below run.
        std::lock_guard guard(r.state()->lock);
        r.state()->library.push_back(Game{.id = "g2",
                                          .title = "Other",
                                          .system = "gb",
                                          .path = (r.roms / "gb" / "Other.gb").string()});
    }
    // Comes first, so a message wrongly sent for "g2" would already be in the record when the one
    // for "g1" arrives.
    r.ok("retro.addCheat", {{"gameId", "g2"}, {"code", "AAA"}});
    r.ok("retro.addCheat", {{"gameId", "g1"}, {"code", "BBB"}});
    EXPECT_TRUE(test::eventually([&] { return !r.script.recorded("cmd: ").empty(); }));
    // The wait above ends at the first message; this pause lets a second one arrive before the
    // whole list is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The message carries no cheats, only word that they changed.
    EXPECT_EQ(r.script.recorded("cmd: "), std::vector<std::string>{R"({"t":"cheats"})"});
}

} // namespace
} // namespace vt::retro
