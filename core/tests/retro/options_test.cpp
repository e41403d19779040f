// The core options over the fake player's options mode: the scope of the current values, the
// probe's failures, the set and reset of the scopes' files, and the running game's options.
#include "retro/options.h"
#include "session_rig.h"
#include "tree_path.h"

#include <gtest/gtest.h>

namespace vt::retro {
namespace {

using test::SessionRig;

// The player's answer for a core named library, whose values came from file (null: none).
std::string answer(const std::string& library, const Json& file) {
    // The three options differ in what the tests need: one whose value isn't its default, one
    // without a value, and one whose value equals its default. A new file is seeded from the
    // values, so it skips gb_colour; a running game is sent the defaults where no file speaks.
    Json a{
        {"ok", true},
        {"library", library},
        {"file", file},
        {"categories", Json::array()},
        {"options", Json::array({Json{{"key", "gb_palette"},
                                      {"desc", "Palette"},
                                      {"values", Json::array({Json::array({"a", "A"})})},
                                      {"default", "a"},
                                      {"value", "b"},
                                      {"visible", true}},
                                 Json{{"key", "gb_colour"}, {"default", "off"}, {"value", nullptr}},
                                 Json{{"key", "gb_bios"}, {"default", "on"}, {"value", "on"}}})}};
    // Written without indentation, so the answer is a single line that can stand after other
    // output.
    return a.dump();
}

// A session whose fake player answers the options mode with a text the test chooses. The text
// travels in an environment variable, which a player inherits when it starts, so a change counts
// from the next probe on.
class OptionsRig : public SessionRig {
  public:
    OptionsRig() {
        // Short enough that the hanging probe doesn't hold up the tests.
        state()->options_probe_limit = std::chrono::milliseconds(500);
        say(answer("Gambatte", nullptr));
    }
    // The environment belongs to the whole test program; left set, the answer would reach the
    // tests that follow.
    ~OptionsRig() { ::unsetenv("VT_FAKE_PLAYER_OPTIONS"); }
    void say(const std::string& lines) { ::setenv("VT_FAKE_PLAYER_OPTIONS", lines.c_str(), 1); }
    fs::path config() { return rig.retro() / "config"; }
};

TEST(RetroOptions, TheScopeIsTheFileTheValuesCameFrom) {
    OptionsRig r;
    // The three files lie side by side in the folder named after the core's library, and differ in
    // their names: the game's, the folder's and the library's own.
    const std::string game = (r.config() / "Gambatte" / "Test Cart.opt").string();
    const std::string folder = (r.config() / "Gambatte" / "gb.opt").string();
    const std::string core = (r.config() / "Gambatte" / "Gambatte.opt").string();
    struct Case {
        Json file;
        const char* game_id;
        const char* scope;
    };
    // Without a file the scope is "core". An id that is empty or just spaces counts as no game, so
    // even the game's own file is then reported as "core".
    const Case cases[] = {
        {game, "g1", "game"},
        // Compared as paths, not as texts.
        {(r.config() / "Gambatte" / "." / "Test Cart.opt").string(), "g1", "game"},
        {folder, "g1", "folder"},
        {core, "g1", "core"},
        {nullptr, "g1", "core"},
        {game, "", "core"},
        {game, "   ", "core"},
    };
    for (const auto& c : cases) {
        // The line before the answer has to be passed over, as a core may print while it loads.
        r.say("a preamble line\\n" + answer("Gambatte", c.file));
        auto list = r.call("retro.coreOptions", {{"system", "gb"}, {"gameId", c.game_id}});
        ASSERT_TRUE(list) << list.error();
        EXPECT_EQ((*list)["scope"], c.scope) << c.file << " " << c.game_id;
        EXPECT_EQ((*list)["emulator"], "Gambatte");
        EXPECT_EQ((*list)["options"][0]["desc"], "Palette");
    }
    // The probe's launch file names the game, our config root and the options title.
    const auto launch =
        Json::parse(test::slurp(r.rig.retro() / "bench" / "options" / "launch.json"));
    EXPECT_EQ(launch["title"], "options");
    // This file is from the last row's probe, whose game id was blank.
    EXPECT_EQ(launch["rom"], "");
    EXPECT_EQ(launch["configDir"], r.config().string());
    // The 17 characters are the length of the expected start; the path after it changes from run
    // to run.
    EXPECT_EQ(r.script.recorded("argv: ").back().substr(0, 17), "options --config ");
}

// A player that answers has its own error passed on, or a general text where it gives none. Output
// without an answer and a player that hangs both end in the same text.
TEST(RetroOptions, AProbeThatFailsSaysHow) {
    OptionsRig r;
    const std::pair<std::string, std::string> cases[] = {
        {R"({"ok":false})", "The emulator couldn't be loaded."},
        {R"({"ok":false,"error":"Couldn't load the emulator x: gone"})",
         "Couldn't load the emulator x: gone"},
        {"no json\\nat all", std::string(kNoOptions)},
        {"hang", std::string(kNoOptions)},
    };
    for (const auto& [lines, error] : cases) {
        r.say(lines);
        const auto started = std::chrono::steady_clock::now();
        auto list = r.call("retro.coreOptions", {{"system", "gb"}});
        ASSERT_FALSE(list) << lines;
        EXPECT_EQ(list.error(), error) << lines;
        // Ten times the probe's limit: wide enough for a slow machine, yet it fails if the hanging
        // player is waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << lines;
    }
    // The fake player is still set to hang, so a probe made first would give the text for no
    // options. These two refusals show that the system and the game are checked before that.
    auto unknown = r.call("retro.coreOptions", {{"system", "zz"}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unknown system");
    auto gone = r.call("retro.coreOptions", {{"system", "gb"}, {"gameId", "nope"}});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "That game isn't in your library any more.");
}

TEST(RetroOptions, ASetSeedsTheScopesFileAndAResetRemovesIt) {
    OptionsRig r;
    const fs::path core = r.config() / "Gambatte" / "Gambatte.opt";
    // Scope "folder" writes the core's file; a new file takes every current value.
    auto set = r.call("retro.setCoreOption", {{"system", "gb"},
                                              {"gameId", "g1"},
                                              {"key", "gb_colour"},
                                              {"value", "on"},
                                              {"scope", "folder"}});
    ASSERT_TRUE(set) << set.error();
    // The seed follows the answer's order: gb_palette and gb_bios with their current values.
    // gb_colour had none, so it isn't seeded and comes last, as the option being set.
    EXPECT_EQ(test::slurp(core), "gb_palette = \"b\"\ngb_bios = \"on\"\ngb_colour = \"on\"\n");
    const auto log = test::log_lines();
    EXPECT_NE(std::find(log.begin(), log.end(), "retro: gb_colour = on in " + core.string()),
              log.end());
    ASSERT_TRUE(
        r.call("retro.setCoreOption",
               {{"system", "gb"}, {"key", "gb_palette"}, {"value", "c"}, {"scope", "core"}}));
    // The file exists now, so it isn't seeded again: the one line changes in its place, and
    // gb_colour keeps "on" although the player still reports no value for it.
    EXPECT_EQ(test::slurp(core), "gb_palette = \"c\"\ngb_bios = \"on\"\ngb_colour = \"on\"\n");

    // Scope "game" with a game writes the game's own file.
    ASSERT_TRUE(r.call("retro.setCoreOption", {{"system", "gb"},
                                               {"gameId", "g1"},
                                               {"key", "gb_bios"},
                                               {"value", "off"},
                                               {"scope", "game"}}));
    const fs::path game = r.config() / "Gambatte" / "Test Cart.opt";
    EXPECT_TRUE(fs::exists(game));

    ASSERT_TRUE(
        r.call("retro.resetCoreOptions", {{"system", "gb"}, {"gameId", "g1"}, {"scope", "game"}}));
    // The reset removes the file of its own scope and leaves the core's. Repeating it below with
    // the file already gone is no error.
    EXPECT_FALSE(fs::exists(game));
    EXPECT_TRUE(fs::exists(core));
    ASSERT_TRUE(
        r.call("retro.resetCoreOptions", {{"system", "gb"}, {"gameId", "g1"}, {"scope", "game"}}));

    struct Case {
        Json args;
        std::string error;
    };
    // The file holds one option to a line, so a line break in a key or a value would split the
    // entry. A value of spaces alone counts as missing.
    const Case refusals[] = {
        {{{"key", "gb_bios"}, {"value", "a\nb"}, {"scope", "core"}}, std::string(kOptionLineBreak)},
        {{{"key", "gb\r_bios"}, {"value", "a"}, {"scope", "core"}}, std::string(kOptionLineBreak)},
        {{{"key", "gb_bios"}, {"value", "  "}, {"scope", "core"}}, "missing value"},
        {{{"gameId", "nope"}, {"key", "k"}, {"value", "v"}, {"scope", "game"}},
         "That game isn't in your library any more."},
    };
    // Kept to show after the refusals that none of them touched the file.
    const std::string before = test::slurp(core);
    // Taken by value, since the system is added to the arguments and the table is const.
    for (auto c : refusals) {
        c.args["system"] = "gb";
        auto result = r.call("retro.setCoreOption", c.args);
        ASSERT_FALSE(result) << c.args.dump();
        EXPECT_EQ(result.error(), c.error) << c.args.dump();
    }
    // The library's name becomes a folder and a file name under the config root. An empty name, a
    // dot name or one with a slash would put the file somewhere else, so it is refused before
    // anything is written.
    for (const char* name : {"", "..", "a/b", "."}) {
        r.say(answer(name, nullptr));
        auto result = r.call("retro.setCoreOption",
                             {{"system", "gb"}, {"key", "k"}, {"value", "v"}, {"scope", "core"}});
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), kNoLibraryName) << name;
    }
    EXPECT_EQ(test::slurp(core), before);
}

TEST(RetroOptions, ARunningGameOfTheSystemGetsEveryOptionInKeyOrder) {
    OptionsRig r;
    r.play();
    fs::create_directories(r.config() / "Gambatte");
    // Written after the game has started. It holds one key the player doesn't list and one value
    // that differs from the default, and its keys aren't in order.
    test::spit(r.config() / "Gambatte" / "gb.opt", "gb_extra = \"1\"\ngb_bios = \"off\"\n");
    // Commands sent while the game started must not be counted below.
    r.script.clear_record();
    ASSERT_TRUE(r.call("retro.resetCoreOptions", {{"system", "gb"}, {"scope", "core"}}));
    ASSERT_TRUE(test::eventually([&] { return r.script.recorded("cmd: ").size() >= 4; }));
    // The defaults come first and the file's lines go over them: gb_bios turns from "on" to "off"
    // and gb_extra is added. gb_palette is sent as its default "a", not as the "b" the probe
    // reported, and gb_colour as "off".
    EXPECT_EQ(r.script.recorded("cmd: "),
              (std::vector<std::string>{R"({"t":"coreOption","key":"gb_bios","value":"off"})",
                                        R"({"t":"coreOption","key":"gb_colour","value":"off"})",
                                        R"({"t":"coreOption","key":"gb_extra","value":"1"})",
                                        R"({"t":"coreOption","key":"gb_palette","value":"a"})"}));
    r.script.clear_record();
    // A game of another system hears nothing (the NES core may be missing here: either way).
    (void)r.call("retro.resetCoreOptions", {{"system", "nes"}, {"scope", "core"}});
    // That nothing arrives can't be waited for as an event, so the test gives a command time to
    // show up before it looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(r.script.recorded("cmd: ").empty());
}

TEST(RetroOptions, TheRealPlayerListsDebiansGambatte) {
    SessionRig s;
    ASSERT_TRUE(fs::exists(fs::path(VT_DEBIAN_CORES) / "gambatte_libretro.so"))
        << "run scripts/install-deps.sh";
    // With the rig's own core out of the way, the one in the system's folder is found.
    fs::remove(s.rig.retro() / "cores" / "gambatte_libretro.so");
    s.state()->system_cores = VT_DEBIAN_CORES;
    s.state()->player = vt::test::tree_path(VT_REAL_RETRO_PLAYER);
    auto list = s.call("retro.coreOptions", {{"system", "gb"}});
    ASSERT_TRUE(list) << list.error();
    // The real core gives the library name that the fake answers use, so the paths in the tests
    // above match a real one.
    EXPECT_EQ((*list)["library"], "Gambatte");
    EXPECT_EQ((*list)["scope"], "core");
    EXPECT_EQ((*list)["emulator"], "Gambatte");
    ASSERT_TRUE((*list)["options"].is_array());
    // Which options there are depends on the installed core, so it is enough that the list isn't
    // empty.
    EXPECT_FALSE((*list)["options"].empty());
}

} // namespace
} // namespace vt::retro
