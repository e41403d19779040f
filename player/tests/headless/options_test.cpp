// The built vantrel-retro in the "options" mode: the exact line for the test core in its three
// option forms (order, labels, categories, "visible", "file" null and set, a launch value over
// the file), the error lines, and Debian's real cores with and without an option file.
#include "player_process.h"
#include "tree_path.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Each fixture test starts the real player as a child process and judges it by its exit status and
// output. A test may first put an option file below its own temporary folder; run() then writes
// the launch file that points there, starts the player and returns the outcome, and line() turns
// the output into JSON. The last test needs no fixture: it asks the dynamic loader what the
// program and its module link to.
const std::string kPlayer = vt::test::tree_path(VT_STAGE_DIR) + "/vantrel-retro";

std::string test_core(const std::string& variant) {
    return vt::test::tree_path(VT_TEST_CORES) + "/" + variant + "_libretro.so";
}
std::string debian_core(const std::string& name) {
    return std::string(VT_LIBRETRO_CORES) + "/" + name + "_libretro.so";
}

using Outcome = vt::player_test::Finished;

// Gives each test a fresh folder that holds the launch file, the captured output and the
// configuration, so no option file from one test shows up in another.
class OptionsMode : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vt-retro-optmode-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Can be called several times in a test: launch.json is rewritten each time, while option
    // files under cfg stay and are there for the next run.
    Outcome run(const std::string& core, const std::string& rom = "",
                const ordered_json& core_options = ordered_json::object()) {
        ordered_json launch = {{"rom", rom},
                               {"core", core},
                               {"title", ""},
                               {"infoDir", "/usr/share/libretro/info"},
                               {"systemDir", (dir_ / "system").string()},
                               {"saveDir", (dir_ / "saves").string()},
                               {"stateDir", (dir_ / "states").string()},
                               {"logDir", (dir_ / "log").string()},
                               {"screenshot", ""},
                               {"vantrelPid", 0},
                               {"coreOptions", core_options},
                               {"configDir", (dir_ / "cfg").string()}};
        const std::string config = (dir_ / "launch.json").string();
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before the player starts.
        std::ofstream(config) << launch.dump();
        Outcome result = vt::player_test::run_to_end({kPlayer, "options", "--config", config},
                                                     (dir_ / "stdout").string());
        // An ASSERT can't be used in a function that returns a value, so a failure is recorded
        // here and the caller still gets the result.
        EXPECT_TRUE(result.started && result.reaped);
        return result;
    }
    // The one line, parsed with its key order.
    static ordered_json line(const Outcome& r) {
        // The first newline must also be the last character: "{}\n" has size 3 and its newline at
        // 2. A second line would put the first newline earlier and fail.
        EXPECT_TRUE(r.out.ends_with('\n') && r.out.find('\n') == r.out.size() - 1) << r.out;
        return ordered_json::parse(r.out);
    }
    // Writes cfg/<library>/<library>.opt below the folder that run() passes as configDir. It must
    // come before the run that should see it, and a second call for the same library replaces the
    // text.
    void write_opt(const std::string& library, const std::string& text) {
        fs::create_directories(dir_ / "cfg" / library);
        std::ofstream(dir_ / "cfg" / library / (library + ".opt")) << text;
    }

    fs::path dir_;
};

// Returns the keys in the order they stood in the text, which ordered_json keeps, so comparing the
// result with a list checks the order as well as the names.
std::vector<std::string> keys(const ordered_json& object) {
    std::vector<std::string> out;
    for (const auto& item : object.items())
        out.push_back(item.key());
    return out;
}

TEST_F(OptionsMode, TheTestCoresLineInFull) {
    const Outcome r = run(test_core("full"));
    ASSERT_TRUE(r.exited(0)) << r.out;
    // The raw text is compared, not parsed JSON, so key order and spacing count too. No option
    // file exists, hence the null "file" and values equal to the defaults; vt_test_hidden shows
    // that a default needn't be the first value listed.
    EXPECT_EQ(
        r.out,
        R"({"ok":true,"library":"VtTestCore","file":null,"categories":[)"
        R"({"key":"video","desc":"Video","info":"How the picture looks."},)"
        R"({"key":"system","desc":"System","info":""}],"options":[)"
        R"({"key":"vt_test_format","desc":"Video > Pixel format","info":"The frame's pixel format.",)"
        R"("category":"video","descCategorized":"Pixel format","infoCategorized":"The format of the frame.",)"
        R"("values":[["0rgb1555","0RGB1555"],["xrgb8888","xrgb8888"],["rgb565","RGB565"]],)"
        R"("default":"0rgb1555","value":"0rgb1555","visible":true},)"
        R"({"key":"vt_test_region","desc":"Region","info":"","category":"system","descCategorized":"",)"
        R"("infoCategorized":"","values":[["auto","auto"],["NTSC","NTSC"],["PAL","PAL"]],)"
        R"("default":"auto","value":"auto","visible":true},)"
        R"({"key":"vt_test_hidden","desc":"Hidden","info":"","category":"","descCategorized":"",)"
        R"("infoCategorized":"","values":[["off","off"],["on","on"]],"default":"on","value":"on",)"
        R"("visible":false}]})"
        "\n");
}

TEST_F(OptionsMode, TheFilesValuesShowAndALaunchValueWinsOverThem) {
    // The file names the region first, yet the checks below find the format at index 0: the output
    // follows the core's order, not the file's.
    write_opt("VtTestCore", "vt_test_region = \"PAL\"\nvt_test_format = \"rgb565\"\n"
                            "vt_test_hidden = \"maybe\"\n");
    const std::string file = (dir_ / "cfg" / "VtTestCore" / "VtTestCore.opt").string();
    const auto from_file = line(run(test_core("full"), "/games/a.gb"));
    EXPECT_EQ(from_file["file"], file);
    EXPECT_EQ(from_file["options"][0]["value"], "rgb565");
    EXPECT_EQ(from_file["options"][1]["value"], "PAL");
    EXPECT_EQ(from_file["options"][2]["value"], "on"); // not one of its values

    // A list of pairs that start with a string becomes a JSON object, here
    // {"vt_test_region":"NTSC"}.
    const auto over = line(run(test_core("full"), "/games/a.gb", {{"vt_test_region", "NTSC"}}));
    EXPECT_EQ(over["file"], file);
    EXPECT_EQ(over["options"][1]["value"], "NTSC");
    // The launch value replaces only its own key; the format still comes from the file.
    EXPECT_EQ(over["options"][0]["value"], "rgb565");
}

TEST_F(OptionsMode, TheOlderFormsListTheirOptionsWithoutCategories) {
    for (const char* variant : {"v0", "v1"}) {
        const auto j = line(run(test_core(variant)));
        EXPECT_EQ(j["categories"], ordered_json::array()) << variant;
        ASSERT_EQ(j["options"].size(), 3u) << variant;
        const auto& format = j["options"][0];
        EXPECT_EQ(format["key"], "vt_test_format");
        EXPECT_EQ(format["visible"], true); // only the version 2 core hides it
        // The v0 form has no field for a default, so the first value listed serves: "off" of off
        // and on. The v1 form names "on" itself.
        EXPECT_EQ(j["options"][2]["default"], std::string(variant) == "v0" ? "off" : "on");
        if (std::string(variant) == "v1") {
            EXPECT_EQ(format["values"][0], (ordered_json{"0rgb1555", "0RGB1555"}));
            EXPECT_EQ(format["info"], "The frame's pixel format.");
        } else {
            EXPECT_EQ(format["desc"], "Pixel format");
            // Without labels of its own, a v0 value is repeated as its label, where v1 gives
            // "0RGB1555".
            EXPECT_EQ(format["values"][0], (ordered_json{"0rgb1555", "0rgb1555"}));
        }
    }
}

TEST_F(OptionsMode, ALibraryThatIsNoCoreGivesTheErrorLineAndExit1) {
    // The first case is a bare file name, left to the loader's search path: a real library that
    // loads but has none of the core's functions.
    struct Case {
        std::string core;
        std::string error;
    } cases[] = {
        {"libz.so.1", "libz.so.1 isn't a libretro core (no retro_api_version)"},
        {test_core("no_cheat_set"),
         test_core("no_cheat_set") + " isn't a libretro core (no retro_cheat_set)"},
        {test_core("api2"), "The emulator uses a libretro version the player doesn't know."},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.core);
        EXPECT_TRUE(r.exited(1)) << c.core;
        // Building the line with dump() gives the path in the message the same JSON escaping as
        // any other string.
        ordered_json expected = {{"ok", false}, {"error", c.error}};
        EXPECT_EQ(r.out, expected.dump() + "\n");
    }
    // A file that doesn't exist fails at loading, before any function is looked up; only the start
    // of that message is fixed here.
    const Outcome missing = run((dir_ / "none.so").string());
    EXPECT_TRUE(missing.exited(1));
    EXPECT_TRUE(missing.out.starts_with(R"({"ok":false,"error":"Couldn't load the emulator )"))
        << missing.out;
}

TEST_F(OptionsMode, DebiansCoresListTheirRealOptions) {
    struct Case {
        const char* core;
        const char* library;
        bool categories;
    } cases[] = {{"gambatte", "Gambatte", false},
                 {"nestopia", "Nestopia", true},
                 {"mgba", "mGBA", true},
                 {"mednafen_pce_fast", "Mednafen PCE Fast", false}};
    for (const auto& c : cases) {
        // A missing core fails the test but doesn't end it, so the remaining cores are still
        // checked.
        if (!fs::exists(debian_core(c.core))) {
            ADD_FAILURE() << debian_core(c.core) << " is missing: run scripts/install-deps.sh";
            continue;
        }
        const Outcome r = run(debian_core(c.core));
        ASSERT_TRUE(r.exited(0)) << c.core << r.out;
        const auto j = line(r);
        EXPECT_EQ(keys(j),
                  (std::vector<std::string>{"ok", "library", "file", "categories", "options"}));
        EXPECT_EQ(j["library"], c.library);
        EXPECT_TRUE(j["file"].is_null());
        EXPECT_EQ(!j["categories"].empty(), c.categories) << c.core;
        ASSERT_FALSE(j["options"].empty()) << c.core;
        // The empty key is put in first because an option without a category reports "", which
        // must pass the lookup below.
        std::set<std::string> category_keys{""};
        for (const auto& category : j["categories"])
            category_keys.insert(category["key"].get<std::string>());
        for (const auto& option : j["options"]) {
            EXPECT_EQ(keys(option),
                      (std::vector<std::string>{"key", "desc", "info", "category",
                                                "descCategorized", "infoCategorized", "values",
                                                "default", "value", "visible"}));
            EXPECT_TRUE(category_keys.contains(option["category"].get<std::string>()))
                << option.dump();
            // Holds only because this run has neither a launch value nor a file for this core; the
            // files written for earlier cores lie in their own folders.
            EXPECT_EQ(option["value"], option["default"]) << option.dump();
        }

        // A listed value that isn't the default, written into the core's own file.
        const auto& last = j["options"].back();
        ordered_json chosen;
        // Each entry is a value and its label, so value[0] is compared. The last one that differs
        // is kept: off and on with default "on" give "off". If none differs, chosen stays null and
        // the next check stops the test.
        for (const auto& value : last["values"])
            if (value[0] != last["default"]) chosen = value[0];
        ASSERT_TRUE(chosen.is_string()) << last.dump();
        write_opt(c.library,
                  last["key"].get<std::string>() + " = \"" + chosen.get<std::string>() + "\"\n");
        const auto with_file = line(run(debian_core(c.core)));
        EXPECT_EQ(with_file["file"],
                  (dir_ / "cfg" / c.library / (std::string(c.library) + ".opt")).string());
        EXPECT_EQ(with_file["options"].back()["value"], chosen) << c.core;
    }
}

// The libraries the dynamic loader maps for a program or module (its list mode: nothing runs).
std::string loaded_libraries(const std::string& file) {
    // Stays empty if the pipe can't be opened, so a caller must check for something it expects
    // before trusting that a name is absent.
    std::string text;
    if (FILE* pipe = ::popen(("/lib64/ld-linux-x86-64.so.2 --list '" + file + "'").c_str(), "r")) {
        char buffer[4096];
        // fread doesn't end the buffer with a null, so exactly n bytes are appended; a count of 0
        // ends the loop.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

TEST(OptionsProgram, StartsWithoutTheLibrariesOfTheModesThatLoadGames) {
    // The probe's program maps the C++ runtime and little else; the window, sound, OpenGL,
    // shader compiler, picture and archive libraries come with the modes' module beside it.
    const std::string program = loaded_libraries(kPlayer);
    const std::string modes =
        loaded_libraries(fs::path(kPlayer).replace_filename("vantrel-retro-modes.so").string());
    // Guards the absence checks below: an empty listing would pass every one of them.
    ASSERT_NE(program.find("libstdc++"), std::string::npos) << program;
    // Each name is looked for on both sides. If a library were dropped or renamed, its absence
    // from the program would prove nothing, and the check on the module then fails.
    for (const char* name :
         {"libSDL2", "libEGL", "libarchive", "libfreetype", "libspirv", "libpng", "liblz4"}) {
        EXPECT_EQ(program.find(name), std::string::npos) << name << " in\n" << program;
        EXPECT_NE(modes.find(name), std::string::npos) << name << " in\n" << modes;
    }
}

} // namespace
