// The option store: the three definition forms, the install rule, the option files' precedence
// with the launch values over them, set_value and the update flag, and the lasting addresses.
#include "core_options/store.h"
#include "log/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
namespace co = vt::retro_player::core_options;
using co::CoreOptionValue;

// These tests feed the store definition arrays as a core would pass them, and option files written
// to a temporary folder. Each of the three definition calls replaces store.definitions, and
// get_value then gives an option's effective value as a C string. The file cases go in a fixed
// order: new_store takes the launch values, set_paths the folder and the game, and load_values
// leaves the merged result in stored_values. The fixture also opens the log in its folder, because
// some outcomes are checked by their log line.
std::vector<std::string> values_of(const co::CoreOptionDef& def) {
    std::vector<std::string> out;
    for (const auto& v : def.values)
        out.push_back(v.value);
    return out;
}

class Store : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vt-retro-options-XXXXXX";
        // A fatal failure in SetUp keeps the test body from running, so no test writes below an
        // empty dir_.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // open takes a folder; log_text reads the file created inside it.
        vt::retro_player::log::open((dir_ / "log").string());
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string log_text() {
        std::ifstream in(dir_ / "log" / "vantrel-retro.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write(const fs::path& path, const std::string& text) {
        // The option files lie two levels down, as in cfg/Snes/Snes.opt, and an ofstream wouldn't
        // make those folders.
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    fs::path dir_;
};

TEST_F(Store, VariablesSplitIntoDescriptionValuesAndDefault) {
    co::CoreOptionStore store;
    // The text before the semicolon is the description, and the rest is split at the bars. The
    // entry with a null key ends the array, so "after" behind it must not be read.
    const retro_variable variables[] = {
        {"region", "Region; auto|NTSC|PAL"}, {"plain", "  Just a text  "}, {"mode", "Mode; |a||b|"},
        {"spaced", "Spaced; a | b"},         {nullptr, nullptr},           {"after", "After; x"}};
    co::set_variables(store, variables);
    ASSERT_EQ(store.definitions.size(), 4u);
    const auto& region = store.definitions[0];
    EXPECT_EQ(region.desc, "Region");
    EXPECT_EQ(values_of(region), (std::vector<std::string>{"auto", "NTSC", "PAL"}));
    // This form has no labels, so each value serves as its own label.
    EXPECT_EQ(region.values[1].label, "NTSC");
    EXPECT_EQ(region.default_value, "auto");
    EXPECT_EQ(store.definitions[1].desc, "Just a text");
    EXPECT_TRUE(store.definitions[1].values.empty());
    EXPECT_EQ(store.definitions[1].default_value, "");
    // An option without values answers with an empty string; null is kept for keys that aren't
    // defined.
    ASSERT_NE(co::get_value(store, "plain"), nullptr);
    EXPECT_STREQ(co::get_value(store, "plain"), "");
    // "|a||b|" splits into five pieces, three of them empty, and the empty ones are dropped.
    EXPECT_EQ(values_of(store.definitions[2]), (std::vector<std::string>{"a", "b"}));
    // Spaces next to a bar belong to the value, so "a | b" gives "a " and " b".
    EXPECT_EQ(values_of(store.definitions[3]), (std::vector<std::string>{"a ", " b"}));
    EXPECT_EQ(co::get_value(store, "after"), nullptr);

    // A null array counts as an empty list here and clears what was installed, unlike a null
    // pointer to set_definitions_v2.
    co::set_variables(store, nullptr);
    EXPECT_TRUE(store.definitions.empty());
    EXPECT_EQ(co::get_value(store, "region"), nullptr);
}

TEST_F(Store, VersionOneReadsAll128ValuesLabelsAndDefaults) {
    // The definitions point into these strings, so the vector is filled completely before c_str is
    // taken: growing it later would move short strings and leave the pointers dangling.
    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < 128; ++i)
        names.push_back("v" + std::to_string(i));
    // The braces zero the whole array, and the fourth element, left untouched, is the null key
    // that ends it.
    retro_core_option_definition defs[4]{};
    defs[0].key = "full";
    defs[0].desc = "Full";
    // 128 values fill the array to its last slot, which leaves no null entry to mark the end;
    // reading must stop at the array's size.
    for (int i = 0; i < 128; ++i)
        defs[0].values[i] = {names[i].c_str(), nullptr};
    defs[1] = {"labelled", "Labelled", "Help", {{"1", "One"}, {"2", nullptr}}, "9"};
    // With a null default the first value, "x", takes its place.
    defs[2] = {"nodefault", "No default", nullptr, {{"x", nullptr}, {"y", nullptr}}, nullptr};
    co::CoreOptionStore store;
    co::set_definitions_v1(store, defs);
    ASSERT_EQ(store.definitions.size(), 3u);
    EXPECT_EQ(store.definitions[0].values.size(), 128u);
    EXPECT_EQ(store.definitions[0].values.back().label, "v127");
    EXPECT_EQ(store.definitions[1].info, "Help");
    // A null label is replaced by the value itself, so "2" is shown as "2".
    EXPECT_EQ(store.definitions[1].values,
              (std::vector<CoreOptionValue>{{"1", "One"}, {"2", "2"}}));
    // A default outside the list is taken verbatim.
    EXPECT_EQ(store.definitions[1].default_value, "9");
    EXPECT_STREQ(co::get_value(store, "labelled"), "9");
    EXPECT_EQ(store.definitions[2].default_value, "x");
}

TEST_F(Store, VersionTwoKeepsCategoriesAndTheirTexts) {
    retro_core_option_v2_category cats[] = {{"video", "Video", "Picture"},
                                            {nullptr, nullptr, nullptr}};
    // The second element stays zeroed and ends the list, as the row of nulls does for the
    // categories.
    retro_core_option_v2_definition defs[2]{};
    defs[0] = {"shade",
               "Video > Shade",
               "Shade",
               "Info",
               "Info inside",
               "video",
               {{"on", nullptr}, {"off", "Off"}},
               nullptr};
    retro_core_options_v2 options{cats, defs};
    co::CoreOptionStore store;
    co::set_definitions_v2(store, &options);
    EXPECT_EQ(store.categories,
              (std::vector<co::CoreOptionCategory>{{"video", "Video", "Picture"}}));
    ASSERT_EQ(store.definitions.size(), 1u);
    const auto& d = store.definitions[0];
    EXPECT_EQ(d.desc, "Video > Shade");
    EXPECT_EQ(d.desc_categorized, "Shade");
    EXPECT_EQ(d.info_categorized, "Info inside");
    EXPECT_EQ(d.category_key, "video");
    // The definition gives a null default, so the first value is taken, as in version one.
    EXPECT_EQ(d.default_value, "on");
    EXPECT_EQ(co::categories_json(store.categories),
              R"([{"key":"video","desc":"Video","info":"Picture"}])");

    co::set_definitions_v2(store, nullptr); // changes nothing
    EXPECT_EQ(store.definitions.size(), 1u);
    // A struct whose two arrays are null is a real definition with nothing in it, so both lists
    // are emptied.
    retro_core_options_v2 empty{nullptr, nullptr};
    co::set_definitions_v2(store, &empty);
    EXPECT_TRUE(store.definitions.empty());
    EXPECT_TRUE(store.categories.empty());
}

TEST_F(Store, InstallTakesAListedStoredValueThenSlowPcFrameskipThenTheDefault) {
    // No default is written out here, so it is the first value of each list: "0", "a" and "off".
    const retro_variable variables[] = {{"level", "Level; 0|1|2|3|4"},
                                        {"pick", "Pick; a|b"},
                                        {"something_frameskip", "Skip; off|auto|1"},
                                        {nullptr, nullptr}};
    struct Case {
        bool slow_pc;
        const char* frameskip;
    } cases[] = {{false, "off"}, {true, "auto"}};
    for (const auto& c : cases) {
        // The stored "5" isn't among level's values 0 to 4 and gives way to the default "0", while
        // "b" is listed and beats the default "a". something_frameskip has no stored value, so
        // slow_pc decides it.
        auto store = co::new_store({{"level", "5"}, {"pick", "b"}});
        store.slow_pc = c.slow_pc;
        co::set_variables(store, variables);
        EXPECT_STREQ(co::get_value(store, "level"), "0");
        EXPECT_STREQ(co::get_value(store, "pick"), "b");
        EXPECT_STREQ(co::get_value(store, "something_frameskip"), c.frameskip);
    }
    const std::string log = log_text();
    EXPECT_NE(log.find("slow for this PC: something_frameskip = auto"), std::string::npos) << log;
    // A stored value that isn't in the list is passed over without a log line.
    EXPECT_EQ(log.find("level"), std::string::npos);
}

TEST_F(Store, TheFirstExistingOptionFileWinsAndTheLaunchValuesLieOverIt) {
    const fs::path cfg = dir_ / "cfg";
    // The game file itself is never created; its path supplies two names, "games" for the folder's
    // option file and "Racer (USA)" for the game's own.
    const std::string game = (dir_ / "games" / "Racer (USA).sfc").string();
    const fs::path core_file = cfg / "Snes" / "Snes.opt";
    const fs::path folder_file = cfg / "Snes" / "games.opt";
    const fs::path game_file = cfg / "Snes" / "Racer (USA).opt";
    write(core_file, "foo = \"core\"\n");
    // foo is set twice, and the later "y" is the one expected.
    write(folder_file, "foo = \"x\"\nbar = \"folder\"\nfoo = \"y\"\n");
    fs::create_directories(game_file); // a folder is no option file

    auto store = co::set_paths(co::new_store({}), cfg.string(), game);
    co::load_values(store, "Snes");
    // The order is game, folder, core. The game's path is a folder here and is passed over, and
    // the core's file isn't merged in, since the first file found is the only one read.
    EXPECT_EQ(store.options_file, folder_file.string());
    EXPECT_EQ(store.stored_values, (vt::retro_common::TextMap{{"bar", "folder"}, {"foo", "y"}}));
    EXPECT_NE(log_text().find("core options from " + folder_file.string()), std::string::npos);

    // The empty folder has to go first, because a file can't be opened for writing under its name.
    fs::remove(game_file);
    write(game_file, "foo = \"game\"\n");
    store = co::set_paths(co::new_store({{"foo", "z"}}), cfg.string(), game);
    co::load_values(store, "Snes");
    EXPECT_EQ(store.options_file, game_file.string());
    // The launch value "z" beats the file's "game". bar is gone because the folder's file isn't
    // consulted once the game has its own.
    EXPECT_EQ(store.stored_values, (vt::retro_common::TextMap{{"foo", "z"}}));

    store = co::set_paths(co::new_store({{"foo", "z"}}), cfg.string(), game);
    // No cfg/Other folder exists, so no file is chosen and the launch values stand alone.
    co::load_values(store, "Other");
    EXPECT_EQ(store.options_file, std::nullopt);
    EXPECT_EQ(store.stored_values, (vt::retro_common::TextMap{{"foo", "z"}}));
}

TEST_F(Store, AnEmptyConfigFolderConsultsNoFile) {
    auto store = co::set_paths(co::new_store({{"k", "v"}}), "", "/games/a.sfc");
    co::load_values(store, "Snes");
    // An empty text is stored as no folder at all, so it can't turn into a search relative to the
    // working directory.
    EXPECT_EQ(store.config_dir, std::nullopt);
    EXPECT_EQ(store.options_file, std::nullopt);
    EXPECT_EQ(store.stored_values, (vt::retro_common::TextMap{{"k", "v"}}));
    EXPECT_EQ(log_text().find("core options from"), std::string::npos);
}

TEST_F(Store, SetValueChangesTheEffectiveValueUntilTheCoreDefinesAgain) {
    const retro_variable variables[] = {
        {"region", "Region; auto|NTSC|PAL"}, {"speed", "Speed; 1|2"}, {nullptr, nullptr}};
    auto store = co::new_store({{"speed", "2"}});
    co::set_variables(store, variables);
    EXPECT_TRUE(store.updated);
    // Installing raised the flag; clearing it by hand lets the next checks see what set_value
    // alone does to it.
    store.updated = false;
    const char* speed = co::get_value(store, "speed");

    // The key must be defined and the value listed. A refusal leaves the flag down, so the core
    // isn't told of a change that didn't happen.
    EXPECT_FALSE(co::set_value(store, "region", "SECAM"));
    EXPECT_FALSE(co::set_value(store, "missing", "auto"));
    EXPECT_FALSE(store.updated);
    EXPECT_TRUE(co::set_value(store, "region", "PAL"));
    EXPECT_TRUE(store.updated);
    EXPECT_STREQ(co::get_value(store, "region"), "PAL");

    // Defining again works the values out afresh from the stored ones. region has none and falls
    // from "PAL" back to "auto"; speed finds its stored "2" again.
    co::set_variables(store, variables);
    EXPECT_STREQ(co::get_value(store, "region"), "auto");
    // The option whose value stayed keeps the address the core was given.
    EXPECT_EQ(co::get_value(store, "speed"), speed);
    EXPECT_STREQ(speed, "2");
    EXPECT_EQ(co::current_values(store), (std::vector<std::pair<std::string, std::string>>{
                                             {"region", "auto"}, {"speed", "2"}}));
}

TEST_F(Store, VisibilityIsASetOfHiddenKeys) {
    co::CoreOptionStore store;
    // The store has no definitions here, so a key can be hidden before its option is known.
    // Showing it again takes it out of the set.
    co::set_visible(store, "a", false);
    co::set_visible(store, "b", false);
    co::set_visible(store, "a", true);
    EXPECT_EQ(store.hidden, (std::set<std::string>{"b"}));
}

} // namespace
