// Option files (reading, the one-key update, writing and its refusals) and the per-game file
// names: stems, state slots and the three option files.
#include "base/option_files.h"
#include "base/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vt::retro_common {
namespace {

namespace fs = std::filesystem;

// The result keeps the file's order and its duplicates: a appears twice, with 1 and later with
// again. Each line stands alone, so a malformed one costs no other line its pair.
TEST(OptionFiles, ReadsTheLooseFormsLineByLine) {
    // Four kinds of line give no pair: blank ones, those whose first visible character is #, those
    // without an equals sign and those with an empty key. The last line counts though no line feed
    // ends it.
    const std::string text = "# a comment\n"
                             "\n"
                             "   \t\n"
                             "  # indented comment\n"
                             "a = \"1\"\n"
                             "b=\"two words\" # not a comment\n"
                             "c=3\n"
                             "d = x=y\n"
                             "no equals sign\n"
                             " = empty key\n"
                             "e =\n"
                             "  f  =   \"  inside  \"  \n"
                             "g = \"open only\n"
                             "h = \"\n"
                             "i = \"say \"hi\"\"\r\n"
                             "a = \"again\"\n"
                             "j = \\path#\xFF\n"
                             "last = \"no line feed\"";
    // The value starts after the first equals sign, so d keeps x=y. Space around it goes, then at
    // most one quote at either end: f keeps its inner spaces, i its inner quotes, and h, a single
    // quote, becomes empty. In b the text doesn't end in a quote, so the closing one stays inside
    // with the rest. The invalid byte FF in j is replaced by U+FFFD.
    const Pairs expected = {{"a", "1"},
                            {"b", "two words\" # not a comment"},
                            {"c", "3"},
                            {"d", "x=y"},
                            {"e", ""},
                            {"f", "  inside  "},
                            {"g", "open only"},
                            {"h", ""},
                            {"i", "say \"hi\""},
                            {"a", "again"},
                            {"j", "\\path#\xEF\xBF\xBD"},
                            {"last", "no line feed"}};
    EXPECT_EQ(parse_config(text), expected);
    // A byte-order mark stays part of the first key.
    EXPECT_EQ(parse_config("\xEF\xBB\xBFk = \"v\"\n"), (Pairs{{"\xEF\xBB\xBFk", "v"}}));
    EXPECT_EQ(parse_config(""), Pairs{});
}

// The later duplicate of a keeps its 3, and a key not yet present goes to the end, so existing
// pairs never move.
TEST(OptionFiles, SetPairChangesTheFirstOrAppends) {
    Pairs pairs = {{"a", "1"}, {"b", "2"}, {"a", "3"}};
    set_pair(pairs, "a", "9");
    set_pair(pairs, "c", "4");
    EXPECT_EQ(pairs, (Pairs{{"a", "9"}, {"b", "2"}, {"a", "3"}, {"c", "4"}}));
}

// Gives each test its own temporary folder, removed with everything in it afterwards.
class Folder : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vt-retro-options-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Reads the raw bytes without read_config, so that writing is checked apart from reading. A
    // missing file gives an empty string as well.
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir_;
};

TEST_F(Folder, WritesEachPairAsALineAndReadsItBack) {
    // Neither config nor Snes9x exists yet, so write_config has to make both folders.
    const std::string path = (dir_ / "config/Snes9x/Game.Final.opt").string();
    // The repeated key must survive as two lines. Inner quotes and backslashes are written without
    // escapes, and still read back because the reader takes off only the outer quotes.
    const Pairs pairs = {{"k", "1"}, {"l", "two"}, {"k", " spaced \"quote\" = # \\ "}};
    ASSERT_TRUE(write_config(path, pairs));
    EXPECT_EQ(contents(path), "k = \"1\"\nl = \"two\"\nk = \" spaced \"quote\" = # \\ \"\n");
    EXPECT_EQ(read_config(path), pairs);
    // The temporary name replaces the last extension only, hence Game.Final.tmp; it must be gone
    // once the write has succeeded.
    EXPECT_FALSE(fs::exists(dir_ / "config/Snes9x/Game.Final.tmp"));
    ASSERT_TRUE(write_config(path, {}));
    EXPECT_EQ(contents(path), "");
    // An empty file reads as a list without pairs, not as a failure; this also shows that the file
    // exists, which the empty contents above can't.
    EXPECT_EQ(read_config(path), Pairs{});
}

TEST_F(Folder, APairWithoutAFormInTheFileIsRefusedAndNothingIsWritten) {
    const std::string path = (dir_ / "Snes9x.opt").string();
    ASSERT_TRUE(write_config(path, {{"kept", "1"}}));
    // Written out, these would come back changed or not at all: a line feed would split the pair
    // over two lines, a=b would be read as key a, and a key starting with #, even after spaces,
    // would be a comment. In the last row a good pair comes first, so the pairs must all be
    // checked before the file is touched.
    const Pairs refused[] = {{{"k", "line\nbreak"}},
                             {{"k", "carriage\rreturn"}},
                             {{"two\nlines", "v"}},
                             {{"a=b", "v"}},
                             {{"say\"", "v"}},
                             {{"#hidden", "v"}},
                             {{"ok", "v"}, {"  #x", "v"}}};
    for (const Pairs& pairs : refused) {
        const auto written = write_config(path, pairs);
        ASSERT_FALSE(written) << pairs.back().key;
        EXPECT_FALSE(written.error().empty());
        // The former file is compared after each refusal, so one damaging attempt can't hide
        // behind the next.
        EXPECT_EQ(contents(path), "kept = \"1\"\n");
        EXPECT_FALSE(fs::exists(dir_ / "Snes9x.tmp"));
    }
}

TEST_F(Folder, AFailedWriteLeavesTheFormerFile) {
    // The target is a folder: the rename over it fails, and the temporary file goes.
    fs::create_directories(dir_ / "Snes9x.opt" / "inside");
    const auto written = write_config((dir_ / "Snes9x.opt").string(), {{"k", "v"}});
    ASSERT_FALSE(written);
    // The error has to carry the system's error number, not just say that writing failed.
    EXPECT_NE(written.error().find("(os error "), std::string::npos) << written.error();
    EXPECT_TRUE(fs::is_directory(dir_ / "Snes9x.opt" / "inside"));
    EXPECT_FALSE(fs::exists(dir_ / "Snes9x.tmp"));
    // A file where a folder must go.
    std::ofstream(dir_ / "plain") << "x";
    // No folder can be made below a regular file, so this fails before there is a place for the
    // temporary file.
    EXPECT_FALSE(write_config((dir_ / "plain/Snes9x/Snes9x.opt").string(), {{"k", "v"}}));
    EXPECT_EQ(contents(dir_ / "plain"), "x");
}

// read_config returns no value here, which callers can tell from the empty list of an empty file.
TEST_F(Folder, AFileThatCantBeReadIsNoFile) {
    EXPECT_FALSE(read_config((dir_ / "missing.opt").string()));
    // On Linux a folder can be opened for reading and fails only at the read itself, so checking
    // the opening alone would not be enough.
    EXPECT_FALSE(read_config(dir_.string()));
}

// Runs the parser over real files, and so needs the libretro-core-info package installed; without
// it the test fails rather than skips.
TEST(OptionFiles, EveryCoreInformationFileGivesItsCoreName) {
    const fs::path folder = "/usr/share/libretro/info";
    ASSERT_TRUE(fs::is_directory(folder)) << "libretro-core-info is not installed";
    int named = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".info") continue;
        const auto pairs = read_config(entry.path().string());
        ASSERT_TRUE(pairs) << entry.path();
        // Takes the first corename, should a file hold several. The iterator points into pairs,
        // which lives until the end of this round.
        const auto name = std::find_if(pairs->begin(), pairs->end(),
                                       [](const Pair& p) { return p.key == "corename"; });
        // The template and the licence notes are the only files without a core.
        const std::string file = entry.path().filename().string();
        if (file == "00_example_libretro.info" || file == "open-source-notices.info") {
            // The exception is checked as well: should one of these two files gain a corename, the
            // test fails.
            EXPECT_EQ(name, pairs->end()) << file;
            continue;
        }
        ASSERT_NE(name, pairs->end()) << file;
        EXPECT_FALSE(name->value.empty()) << file;
        // A quote left in the name would mean that the parser hadn't taken off the outer pair.
        EXPECT_EQ(name->value.find('"'), std::string::npos) << file;
        ++named;
    }
    // A folder with few or no information files would pass the loop unnoticed; the lower bound
    // catches that.
    EXPECT_GT(named, 200);
}

TEST(Paths, StemsKeepEverythingBeforeTheLastDot) {
    struct Case {
        const char* path;
        const char* stem;
    } cases[] = {{"/roms/Super Game (USA).sfc", "Super Game (USA)"},
                 {"/roms/game", "game"},
                 {"/roms/archive.tar.gz", "archive.tar"},
                 {"/roms/.hidden", ".hidden"},
                 {"/roms/..a", "."},
                 {"/roms/name.", "name"},
                 {"relative.nes", "relative"},
                 {"/roms/snes/", "snes"},
                 {"/roms/./x.gb", "x"},
                 {"/roms/.", "roms"},
                 {"", ""},
                 {"/", ""},
                 {"/roms/..", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(game_stem(c.path), c.stem) << c.path;
}

// The folder and the name are joined by one slash, whether or not the folder ends in one, and an
// empty folder gives a relative name. Slot 4294967295 is the largest 32-bit value and would show
// as -1 if it were printed signed. An empty game path still gives a name, .state2.
TEST(Paths, StateSlotsAreNamedFromTheStemAndTheNumber) {
    struct Case {
        const char* folder;
        const char* game;
        std::uint32_t slot;
        const char* state;
    } cases[] = {{"/s", "/roms/Puzzle (Europe).nes", 0, "/s/Puzzle (Europe).state0"},
                 {"/data/states", "/g/Racer.sfc", 3, "/data/states/Racer.state3"},
                 {"/data/states/", "/g/game", 4294967295u, "/data/states/game.state4294967295"},
                 {"", "Racer.sfc", 1, "Racer.state1"},
                 {"/s", "", 2, "/s/.state2"}};
    for (const auto& c : cases) {
        const auto paths = state_file_paths(c.folder, c.game, c.slot);
        EXPECT_EQ(paths.state, c.state);
        // The picture's ending is added after the slot number and doesn't replace it:
        // Racer.state3.png. Slots of one game would otherwise share a picture.
        EXPECT_EQ(paths.thumbnail, std::string(c.state) + ".png");
    }
}

TEST(Paths, OptionFilesLieInTheCoresFolderInPrecedenceOrder) {
    using Three = std::array<std::string, 3>;
    // From the most specific to the most general: the game's stem, the name of the folder the game
    // lies in, then the core.
    EXPECT_EQ(option_file_paths("config", "Snes9x", "roms/snes/Game.Final.sfc"),
              (Three{"config/Snes9x/Game.Final.opt", "config/Snes9x/snes.opt",
                     "config/Snes9x/Snes9x.opt"}));
    // A game path without a folder leaves the middle name empty, which gives .opt; the places in
    // the array stay the same.
    EXPECT_EQ(option_file_paths("/c/", "Snes9x", "Game.sfc"),
              (Three{"/c/Snes9x/Game.opt", "/c/Snes9x/.opt", "/c/Snes9x/Snes9x.opt"}));
    // The core's name is used twice, as folder and as file. With ../.. that makes three components
    // of two dots, each replaced by an underscore, and a last one, ...opt, which is an ordinary
    // file name and stays.
    EXPECT_EQ(core_option_file("/c", "Beetle PSX HW"), "/c/Beetle PSX HW/Beetle PSX HW.opt");
    // A core's own name can't lead out of the folder.
    EXPECT_EQ(core_option_file("/c", "../.."), "/c/_/_/_/...opt");
    // A slash in a core's name is kept, so both uses of the name become two levels deep.
    EXPECT_EQ(core_option_file("/c", "Citra Canary/Experimental"),
              "/c/Citra Canary/Experimental/Citra Canary/Experimental.opt");
}

} // namespace
} // namespace vt::retro_common
