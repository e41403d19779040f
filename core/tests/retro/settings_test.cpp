// The retro settings: the "retroSettings" document against its golden file, the refused keys,
// stored values, controller bindings, the speed-test advice, the shader presets and the pad
// capture flag, through the "retro." rows.
#include "retro/settings.h"
#include "retro_rig.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace vt::retro {
namespace {

using test::events_named;
using test::slurp;
using test::spit;

// Stands in for the count of connected controllers, so that pads plugged into the machine running
// the tests can't change the settings document.
unsigned no_pads() {
    return 0;
}

// Gives each test a fresh folder and a freshly loaded state. Changes go through the "retro." rows,
// as calls from outside do, and results are read back from the state as copies.
class RetroSettings : public testing::Test {
  protected:
    void SetUp() override {
        state_ = rig_.load();
        state_->pad_count = no_pads;
    }
    // Returns a copy and frees the lock on return. Callers may therefore index the result with [],
    // which can add an empty entry, without touching the real settings.
    TextMap ra() {
        std::lock_guard guard(state_->lock);
        return state_->settings.ra;
    }
    std::map<std::string, TextMap> systems() {
        std::lock_guard guard(state_->lock);
        return state_->settings.systems;
    }
    Outcome set(Json args) { return rig_.call("retro.setSetting", std::move(args)); }
    Outcome controls(Json args) { return rig_.call("retro.setControls", std::move(args)); }

    // Declared before state_, so it is destroyed after it: the fixture lets go of the state while
    // the rig and its folder still exist.
    test::RetroRig rig_;
    std::shared_ptr<RetroState> state_;
};

TEST_F(RetroSettings, TheDocumentMatchesItsGoldenFile) {
    {
        std::lock_guard guard(state_->lock);
        state_->settings.ra = {{"video_vsync", "false"}, {"input_player1_a_btn", "1"}};
        state_->settings.systems = {{"snes", {{"video_smooth", "true"}}}};
        // The library covers the awkward cases for a list of systems: one system twice, with
        // another between, and an id that stands for no known system.
        state_->library = {Game{.id = "1", .system = "gbc"}, Game{.id = "2", .system = "gb"},
                           Game{.id = "3", .system = "gbc"}, Game{.id = "4", .system = "nope"}};
    }
    // The names come both with and without the "_libretro" ending, together with one that is made
    // up, as the file may hold any of them.
    spit(rig_.retro() / "benchmarks.json",
         R"({"fceumm": 0.1, "snes9x_libretro": 0.5, "ppsspp": 0.9, "foo": 0.3})");
    const std::string golden =
        slurp(test::source_tree() / "core/tests/retro/data/settings_document.json");
    // The texts are compared, so the order of the keys counts too. The document is built once
    // directly and once through the row, and both must match the golden file.
    EXPECT_EQ(json::dump(build_settings(*state_)), golden);
    auto reply = rig_.call("retro.settings");
    ASSERT_TRUE(reply);
    EXPECT_EQ(json::dump(*reply), golden);
}

TEST_F(RetroSettings, UpdatedAtAndSpeedTestsComeFromTheFolder) {
    // With neither the folder nor the speed test file there, both keys are still in the document,
    // as null and as an empty list.
    EXPECT_EQ(build_settings(*state_)["updatedAt"], nullptr);
    EXPECT_EQ(build_settings(*state_)["speedTests"], Json::array());
    fs::create_directories(rig_.retro() / "updated");
    // The first entry is the access time and the second the modification time. 1,700,000,000 s and
    // 250,000,000 ns make the 1,700,000,000,250 ms expected below, so the fraction of a second
    // must be kept.
    struct timespec times[2] = {{1'700'000'000, 250'000'000}, {1'700'000'000, 250'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (rig_.retro() / "updated").c_str(), times, 0), 0);
    EXPECT_EQ(build_settings(*state_)["updatedAt"], 1'700'000'000'250);
    // One fault spoils the whole file: in the last text "a" has a good value, but the null beside
    // it empties the list all the same.
    for (const char* bad : {R"({"fceumm": "fast"})", "[0.1]", "{", R"({"a": 0.1, "b": null})"}) {
        spit(rig_.retro() / "benchmarks.json", bad);
        EXPECT_EQ(build_settings(*state_)["speedTests"], Json::array()) << bad;
    }
    // The limits belong to the outer advice: 0.2 itself still gets run-ahead and 0.85 already gets
    // frame skipping. The values just inside them, 0.2001 and 0.8499, get nothing extra.
    struct Case {
        double share;
        const char* advice;
    } cases[] = {{0.2, "Run-ahead (1 frame)"},
                 {0.2001, "Nothing extra"},
                 {0.8499, "Nothing extra"},
                 {0.85, "Frame skipping when it falls behind"},
                 {2.0, "Frame skipping when it falls behind"}};
    for (const auto& c : cases)
        EXPECT_EQ(speed_test_advice(c.share), c.advice) << c.share;
    // The "_libretro" ending is cut off before the name is looked up, so a key that is nothing but
    // the ending gives an empty name. It is still listed, and comes before Gambatte although the
    // file has it second.
    spit(rig_.retro() / "benchmarks.json", R"({"gambatte_libretro": 0.2, "_libretro": 1})");
    EXPECT_EQ(build_settings(*state_)["speedTests"],
              Json::parse(R"j([{"emulator": "", "budget": 1, "chose":
                                  "Frame skipping when it falls behind"},
                              {"emulator": "Gambatte", "budget": 0.2,
                               "chose": "Run-ahead (1 frame)"}])j"));
}

TEST_F(RetroSettings, ReservedKeysAreRefused) {
    // Some keys are reserved by their full name and others by their ending: "x_dir" and even a
    // bare "_dir" are refused.
    for (const char* key :
         {"savestate_auto_load", "input_menu_toggle", "system_directory", "x_dir", "_dir",
          "libretro_path", "log_to_file", "network_cmd_port", "video_monitor_index",
          "sort_savestates_by_content_enable", "quit_press_twice", "input_desktop_menu_toggle"})
        EXPECT_TRUE(is_reserved_setting(key)) << key;
    // A reserved name with more text after it is free, and so is "dir" without the underscore.
    // Case counts: "log_to_file" is reserved, "Log_To_File" is not.
    for (const char* key : {"input_menu_toggle_extra", "savestate_auto_load_x", "video_vsync",
                            "dir", "pathway", "directory_x", "Log_To_File"})
        EXPECT_FALSE(is_reserved_setting(key)) << key;

    // A refusal has to come before anything is changed: no value in memory, no event and no
    // settings file.
    EXPECT_EQ(set({{"key", "savestate_auto_load"}, {"value", "true"}}),
              tl::unexpected(std::string("Vantrel sets that one itself.")));
    EXPECT_TRUE(ra().empty());
    EXPECT_TRUE(events_named("retroSettings").empty());
    EXPECT_FALSE(fs::exists(rig_.retro() / "settings.json"));
    // A key made of spaces counts as missing, just like no key at all.
    EXPECT_EQ(set({{"key", "  "}, {"value", "1"}}), tl::unexpected(std::string("missing key")));
    EXPECT_EQ(set({{"value", "1"}}), tl::unexpected(std::string("missing key")));
}

TEST_F(RetroSettings, ValuesAreStoredAsTextsAndEmptySystemsDropped) {
    // Values of any JSON type are kept as text: false becomes "false", 3 becomes "3" and a list
    // becomes its compact JSON. A text is stored as it is, with its spaces.
    EXPECT_EQ(set({{"key", "video_vsync"}, {"value", false}}), Json(nullptr));
    EXPECT_EQ(set({{"key", "audio_latency"}, {"value", 3}}), Json(nullptr));
    EXPECT_EQ(set({{"key", "rewind"}, {"value", Json::array({1, "a"})}}), Json(nullptr));
    EXPECT_EQ(set({{"key", "video_smooth"}, {"value", "true"}, {"system", "snes"}}), Json(nullptr));
    // A system name made of spaces counts as none, so this value goes to the general settings and
    // replaces nothing under "snes".
    EXPECT_EQ(set({{"key", "video_smooth"}, {"value", "  x "}, {"system", "   "}}), Json(nullptr));
    EXPECT_EQ(ra(), (TextMap{{"audio_latency", "3"},
                             {"rewind", R"([1,"a"])"},
                             {"video_smooth", "  x "},
                             {"video_vsync", "false"}}));
    EXPECT_EQ(systems(), (std::map<std::string, TextMap>{{"snes", {{"video_smooth", "true"}}}}));
    const auto posted = events_named("retroSettings");
    // Five accepted changes, five documents: each change posts its own.
    ASSERT_EQ(posted.size(), 5u);
    EXPECT_EQ(posted.back()["systems"], Json::parse(R"({"snes": {"video_smooth": "true"}})"));
    // The file holds the keys sorted by name, not in the order they were set. The list's quotes
    // are escaped because its value is a text.
    EXPECT_EQ(slurp(rig_.retro() / "settings.json"),
              R"({"folders":[],"ra":{"audio_latency":"3","rewind":"[1,\"a\"]","video_smooth":)"
              R"("  x ","video_vsync":"false"},"systems":{"snes":{"video_smooth":"true"}}})");

    // Removing the only override drops the system; removing a missing key changes nothing.
    EXPECT_EQ(set({{"key", "video_smooth"}, {"value", nullptr}, {"system", "snes"}}),
              Json(nullptr));
    EXPECT_TRUE(systems().empty());
    // A call without a value is a removal, the same as null. Removing from a system that has no
    // settings must not leave an empty entry for it.
    EXPECT_EQ(set({{"key", "nothing"}, {"system", "gb"}}), Json(nullptr));
    EXPECT_TRUE(systems().empty());
    EXPECT_EQ(set({{"key", "audio_latency"}}), Json(nullptr));
    EXPECT_FALSE(ra().contains("audio_latency"));
}

TEST_F(RetroSettings, BindingsBecomePlayerOneKeys) {
    {
        std::lock_guard guard(state_->lock);
        // The first two are old bindings that the new ones must clear or replace. The turbo key
        // ends in neither "_btn" nor "_axis", so it isn't taken for a binding, and the joypad
        // driver gets overwritten.
        state_->settings.ra = {{"input_player1_b_btn", "9"},
                               {"input_player1_l_x_plus_axis", "+3"},
                               {"input_player1_turbo", "kept"},
                               {"input_joypad_driver", "sdl2"}};
        state_->settings.systems = {{"snes", {{"input_player1_a_btn", "5"}}}};
    }
    // "a" takes the number of the pad's b button, 1; the d-pad gives the button text "h0up"; "lt"
    // is an axis, so it goes into an "_axis" key as "+4". Binding l_x_minus to "-0" also writes
    // the opposite, "+0", to l_x_plus, in place of the old "+3".
    const Json example = {
        {"a", "b"}, {"up", "dpad_up"}, {"l_x_minus", "lstick_left"}, {"l2", "lt"}};
    EXPECT_EQ(controls({{"binds", example}}), Json(nullptr));
    EXPECT_EQ(ra(), (TextMap{{"input_joypad_driver", "xinput"},
                             {"input_player1_a_btn", "1"},
                             {"input_player1_l2_axis", "+4"},
                             {"input_player1_l_x_minus_axis", "-0"},
                             {"input_player1_l_x_plus_axis", "+0"},
                             {"input_player1_turbo", "kept"},
                             {"input_player1_up_btn", "h0up"},
                             {"vt_controller", "manual"}}));
    EXPECT_EQ(systems()["snes"]["input_player1_a_btn"], "5"); // overrides are left alone
    EXPECT_EQ(events_named("retroSettings").size(), 1u);

    // The cases run one after another on the same state, so each also proves that the bindings of
    // the one before are cleared. Missing, null or non-object binds mean "auto"; an object, even
    // an empty one, means "manual". Entries with an unknown button or a value that isn't text are
    // skipped and the rest kept.
    struct Case {
        Json args;
        TextMap pad_keys;
        std::string controller;
    } cases[] = {
        {Json::object(), {}, "auto"},
        {{{"binds", nullptr}}, {}, "auto"},
        {{{"binds", "a"}}, {}, "auto"},
        {{{"binds", Json::object()}}, {}, "manual"},
        {{{"binds", {{"a", "nope"}, {"b", 3}, {"x", "y"}}}},
         {{"input_player1_x_btn", "3"}},
         "manual"},
        {{{"binds", {{"l_y_minus", "dpad_up"}}}},
         {{"input_player1_l_y_minus_btn", "h0up"}},
         "manual"},
        {{{"binds", {{"a", "lt"}}}}, {{"input_player1_a_axis", "+4"}}, "manual"},
        {{{"binds", {{"r_y_minus", "rstick_up"}, {"r_y_plus", "rstick_left"}}}},
         {{"input_player1_r_y_minus_axis", "+3"}, {"input_player1_r_y_plus_axis", "-2"}},
         "manual"}, // a later entry overwrites the opposite written before
        {{{"binds", {{"custom", "menu"}}}}, {{"input_player1_custom_btn", "6"}}, "manual"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(controls(c.args), Json(nullptr)) << c.args.dump();
        TextMap pad_keys;
        // Collects player one's bindings alone, by the same endings that mark them in the
        // settings. Keys such as the turbo one are checked separately below.
        for (const auto& [k, v] : ra())
            if (k.starts_with("input_player1_") && (k.ends_with("_btn") || k.ends_with("_axis")))
                pad_keys[k] = v;
        EXPECT_EQ(pad_keys, c.pad_keys) << c.args.dump();
        EXPECT_EQ(ra()["vt_controller"], c.controller) << c.args.dump();
        EXPECT_EQ(ra()["input_joypad_driver"], "xinput") << c.args.dump(); // auto keeps it
        EXPECT_EQ(ra()["input_player1_turbo"], "kept") << c.args.dump();
    }
    // Axis values are texts because the sign matters on axis 0 too: "-0" and "+0" are two
    // directions, which a number would lose. A value without a sign, such as the d-pad's, has no
    // opposite and comes back unchanged.
    EXPECT_EQ(opposite_axis("+1"), "-1");
    EXPECT_EQ(opposite_axis("-0"), "+0");
    EXPECT_EQ(opposite_axis("h0up"), "h0up");
}

TEST_F(RetroSettings, ShaderPresetsOnlyWhenTheFileIsThere) {
    const auto shaders = rig_.root() / "shaders";
    test::touch(shaders / "shaders_slang" / "crt" / "crt-geom.slangp");
    // The name is looked up in the subfolders and must be the bare preset name. A name whose file
    // isn't there gives nothing, and so does a path, even one that ends in an existing file.
    EXPECT_EQ(shader_preset_path(shaders, "crt-geom"),
              shaders / "shaders_slang/crt/crt-geom.slangp");
    EXPECT_EQ(shader_preset_path(shaders, "zfast-crt"), std::nullopt);
    EXPECT_EQ(shader_preset_path(shaders, "off"), std::nullopt);
    EXPECT_EQ(shader_preset_path(shaders, "crt/crt-geom.slangp"), std::nullopt);
}

// Every change's document goes out with a version: one built before a change, posted after
// the change's own (as a publish from another thread that lost the race would be), is dropped.
TEST_F(RetroSettings, AnOlderDocumentNeverFollowsAChangesOwn) {
    const auto early = state_->settings_published.snapshot();
    ASSERT_TRUE(set({{"key", "video_vsync"}, {"value", "false"}}));
    state_->settings_published.post(early);
    const auto posted = events_named("retroSettings");
    ASSERT_FALSE(posted.empty());
    // The last event is what counts: had the early snapshot gone out, it would be here without the
    // new value.
    EXPECT_EQ(posted.back().dump(), build_settings(*state_).dump());
    EXPECT_EQ(posted.back()["ra"]["video_vsync"], "false");
}

TEST_F(RetroSettings, CaptureSwitchesThePadFlag) {
    EXPECT_EQ(rig_.call("retro.capture", {{"on", true}}), Json(nullptr));
    EXPECT_TRUE(state_->pad_capture.load());
    // The text "TRUE" keeps the capture on. The call below without "on" switches it off, so a
    // missing argument means false and not "leave it as it is".
    EXPECT_EQ(rig_.call("retro.capture", {{"on", "TRUE"}}), Json(nullptr));
    EXPECT_TRUE(state_->pad_capture.load());
    EXPECT_EQ(rig_.call("retro.capture"), Json(nullptr));
    EXPECT_FALSE(state_->pad_capture.load());
}

} // namespace
} // namespace vt::retro
