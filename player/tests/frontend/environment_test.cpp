// The environment callback against its table: absent state, the experimental and private bits,
// what each command writes, null data, messages, memory maps, AV information with geometry,
// disk control in both forms, and the option commands.
#include "frontend/callbacks.h"
#include "frontend/state.h"
#include "gl/gl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace fe = vt::retro_player::frontend;
namespace gl = vt::retro_player::gl;
namespace co = vt::retro_player::core_options;

// The type behind data depends on the command, so each caller must pass a pointer to what that
// command reads or writes.
bool env(unsigned command, void* data) {
    return fe::environment_callback(command, data);
}

// Starts each test with a fresh state. The refresh rate 59.5 is exact in a float, so the tests can
// compare it with ==.
class Environment : public ::testing::Test {
  protected:
    void SetUp() override {
        fe::init_state("/sys", "/saves", "/cores/test_libretro.so", co::new_store({}), 59.5f);
    }
    void TearDown() override { fe::drop_state(); }
};

// Stands outside the fixture because it needs the state to be absent. A core may call at such a
// time, and then each function has to give its empty answer instead of touching a state.
TEST(EnvironmentAbsent, EveryCommandAnswersFalseAndWritesNothing) {
    fe::drop_state();
    // The pointer must still be the old one afterwards: a refused command leaves the core's
    // variable alone.
    const char* dir = "untouched";
    EXPECT_FALSE(env(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &dir));
    EXPECT_STREQ(dir, "untouched");
    EXPECT_FALSE(env(RETRO_ENVIRONMENT_SHUTDOWN, nullptr));
    EXPECT_FALSE(fe::apply_crop_overscan({}));
    // No value at all means there is no state, which differs from a value that holds nothing.
    EXPECT_EQ(fe::set_frame_input({}, false), std::nullopt);
    EXPECT_EQ(fe::ram_regions(), std::nullopt);
    EXPECT_TRUE(fe::copy_last_frame().pixels.empty());
}

TEST_F(Environment, TheDirectoriesAndTextsAreTheStatesOwn) {
    struct Case {
        unsigned command;
        const char* text;
    } cases[] = {{RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, "/sys"},
                 {RETRO_ENVIRONMENT_GET_CORE_ASSETS_DIRECTORY, "/sys"},
                 {RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY, "/saves"},
                 {RETRO_ENVIRONMENT_GET_LIBRETRO_PATH, "/cores/test_libretro.so"},
                 {RETRO_ENVIRONMENT_GET_USERNAME, "Player"}};
    for (const auto& c : cases) {
        const char* text = nullptr;
        EXPECT_TRUE(env(c.command, &text)) << c.command;
        EXPECT_STREQ(text, c.text) << c.command;
    }
    // Replaces the fixture's state. The path is four characters long with a null byte inside; it
    // is answered as an empty text, not cut to "/a", which would be another folder.
    fe::init_state(std::string("/a\0b", 4), "/s", "/c", co::new_store({}), 60);
    const char* text = nullptr;
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &text));
    EXPECT_STREQ(text, "");
}

TEST_F(Environment, ValueAnswersAndTheExperimentalBit) {
    struct Case {
        unsigned command;
        // 34 for the input devices is 1 << 1 for the joypad plus 1 << 5 for the analog pad; 3 for
        // audio and video is both enable bits, 1 + 2.
        std::uint64_t expected; // the written value, read in the command's own width
        // Too wide a write would damage the core's memory, so the width is checked as well as the
        // value.
        int width;              // bytes
    } cases[] = {
        {RETRO_ENVIRONMENT_GET_OVERSCAN, 0, 1},
        {RETRO_ENVIRONMENT_GET_CAN_DUPE, 1, 1},
        {RETRO_ENVIRONMENT_GET_INPUT_DEVICE_CAPABILITIES, 34, 8},
        {RETRO_ENVIRONMENT_GET_LANGUAGE, RETRO_LANGUAGE_ENGLISH, 4},
        {RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE, 3, 4},
        // libretro's own constant carries the experimental bit; the plain number answers alike.
        {47, 3, 4},
        {0x10000 | 47, 3, 4},
        {RETRO_ENVIRONMENT_GET_FASTFORWARDING, 0, 1},
        {RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, 2, 4},
        {RETRO_ENVIRONMENT_GET_PREFERRED_HW_RENDER, RETRO_HW_CONTEXT_OPENGL, 4},
        {RETRO_ENVIRONMENT_GET_DISK_CONTROL_INTERFACE_VERSION, 1, 4},
        {RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION, 1, 4},
        {RETRO_ENVIRONMENT_GET_INPUT_MAX_USERS, 4, 4},
        {RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, 0, 1},
    };
    for (const auto& c : cases) {
        unsigned char buffer[8];
        // The fill makes bytes that the callback didn't write recognisable.
        std::memset(buffer, 0xAB, sizeof buffer);
        EXPECT_TRUE(env(c.command, buffer)) << c.command;
        std::uint64_t value = 0;
        // Only the command's own bytes go into the zeroed number, which gives the value on a
        // little-endian machine: the bytes 3, 0, 0, 0 read as 3.
        std::memcpy(&value, buffer, c.width);
        EXPECT_EQ(value, c.expected) << c.command;
        // The byte after the answer must keep its fill: for a one-byte bool that is buffer[1]. An
        // eight-byte answer fills the buffer, so its last byte is checked instead, and it is 0
        // because 34 fits in the first.
        EXPECT_EQ(buffer[c.width == 8 ? 7 : c.width], c.width == 8 ? 0 : 0xAB) << c.command;
    }
    float rate = 0;
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_GET_TARGET_REFRESH_RATE, &rate));
    EXPECT_EQ(rate, 59.5f);
    // Cropping is the opposite of overscan: turning it off changes the answer from the false in
    // the table to true.
    ASSERT_TRUE(fe::apply_crop_overscan({{"video_crop_overscan", "false"}}));
    bool overscan = false;
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_GET_OVERSCAN, &overscan));
    EXPECT_TRUE(overscan);
}

TEST_F(Environment, UnknownPrivateAndRefusedCommandsAnswerFalse) {
    // 0x20000 marks a private command. Unlike the experimental bit it isn't stripped, so numbers
    // answered without it, such as 47, are refused with it.
    for (unsigned command :
         {0u,  4u,  5u,  12u, 20u, 22u, 25u, 26u, 28u, 29u,   40u,           41u,           43u,
          45u, 46u, 48u, 62u, 63u, 64u, 65u, 66u, 72u, 1000u, 0x20000u | 1u, 0x20000u | 47u}) {
        // 7 would become a rotation of 3 if 0x20000 | 1 were taken for the plain rotation command;
        // the rotation check after the loop would notice.
        unsigned value = 7;
        EXPECT_FALSE(env(command, &value)) << command;
        EXPECT_EQ(value, 7u) << command;
    }
    auto rotation = fe::lock_state()->rotation;
    EXPECT_EQ(rotation, 0u);
    // Only OpenGL and OpenGL core are drawn for; an accepted request gets our two callbacks.
    retro_hw_render_callback hw{};
    // A refused request must leave no trace: nothing is kept in the state and the core's structure
    // gets no callbacks.
    hw.context_type = RETRO_HW_CONTEXT_VULKAN;
    EXPECT_FALSE(env(RETRO_ENVIRONMENT_SET_HW_RENDER, &hw));
    EXPECT_FALSE(fe::lock_state()->hw_render.has_value());
    EXPECT_EQ(hw.get_current_framebuffer, nullptr);
    EXPECT_FALSE(env(RETRO_ENVIRONMENT_SET_HW_RENDER, nullptr));
    hw.context_type = RETRO_HW_CONTEXT_OPENGL_CORE;
    // Refused until a mode that loads games hands in the OpenGL side (the options probe never).
    if (!fe::hardware_render()) {
        EXPECT_FALSE(env(RETRO_ENVIRONMENT_SET_HW_RENDER, &hw));
    }
    // From here on the same request succeeds. The check before it allows for these functions
    // having been handed in already.
    fe::use_hardware_render({gl::accept_hw_render, gl::is_active, gl::read_frame});
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_HW_RENDER, &hw));
    // The core calls the player through these two pointers, so they have to be written into its
    // own structure, not only into the kept copy.
    EXPECT_NE(hw.get_current_framebuffer, nullptr);
    EXPECT_NE(hw.get_proc_address, nullptr);
    // Copies the request out; the temporary lock ends with the statement.
    const auto kept = fe::lock_state()->hw_render;
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->context_type, RETRO_HW_CONTEXT_OPENGL_CORE);
    EXPECT_EQ(kept->get_current_framebuffer, hw.get_current_framebuffer);
}

TEST_F(Environment, CommandsThatNeedDataAnswerFalseForNull) {
    // Each of these reads or writes through data, so null must be refused before it is used.
    for (unsigned command : {RETRO_ENVIRONMENT_SET_ROTATION,
                             RETRO_ENVIRONMENT_GET_OVERSCAN,
                             RETRO_ENVIRONMENT_SET_MESSAGE,
                             RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY,
                             RETRO_ENVIRONMENT_SET_PIXEL_FORMAT,
                             RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE,
                             RETRO_ENVIRONMENT_GET_VARIABLE,
                             RETRO_ENVIRONMENT_SET_VARIABLES,
                             RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE,
                             RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK,
                             RETRO_ENVIRONMENT_GET_RUMBLE_INTERFACE,
                             RETRO_ENVIRONMENT_GET_LOG_INTERFACE,
                             RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO,
                             RETRO_ENVIRONMENT_SET_MEMORY_MAPS,
                             RETRO_ENVIRONMENT_SET_GEOMETRY,
                             RETRO_ENVIRONMENT_SET_CORE_OPTIONS,
                             RETRO_ENVIRONMENT_SET_CORE_OPTIONS_INTL,
                             RETRO_ENVIRONMENT_SET_MESSAGE_EXT,
                             RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL,
                             RETRO_ENVIRONMENT_GET_THROTTLE_STATE})
        EXPECT_FALSE(env(command, nullptr)) << command;
    // The four whose null has a meaning, and those that carry no data.
    for (unsigned command :
         {RETRO_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY, RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2,
          RETRO_ENVIRONMENT_SET_CORE_OPTIONS_UPDATE_DISPLAY_CALLBACK,
          RETRO_ENVIRONMENT_SET_VARIABLE, RETRO_ENVIRONMENT_SET_PERFORMANCE_LEVEL,
          RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, RETRO_ENVIRONMENT_GET_INPUT_BITMASKS,
          RETRO_ENVIRONMENT_SHUTDOWN})
        EXPECT_TRUE(env(command, nullptr)) << command;
    // Shutdown was among the commands accepted with null just now, and it has to take effect, not
    // merely answer true.
    EXPECT_TRUE(fe::lock_state()->shutdown_requested);
}

TEST_F(Environment, SettingsTheCoreSends) {
    // Rotations count quarter turns and are kept modulo 4: 7 is stored as 3.
    unsigned rotation = 7;
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_ROTATION, &rotation));
    // The first format is valid and the others aren't, so the order of the list also tests that a
    // refusal changes nothing.
    for (unsigned format : {2u, 3u, 99u}) {
        const bool accepted = format <= 2;
        EXPECT_EQ(env(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format), accepted) << format;
    }
    // Locked after the last command, since the callback needs the same lock.
    auto s = fe::lock_state();
    EXPECT_EQ(s->rotation, 3u);
    // The accepted 2 is still there after 3 and 99 were refused.
    EXPECT_EQ(s->pixel_format, 2u);
}

TEST_F(Environment, MessagesExceptLogOnlyOnesAreKept) {
    retro_message plain{"Saved", 60};
    // A message without text isn't dropped; it is kept as an empty one.
    retro_message null_text{nullptr, 60};
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_MESSAGE, &plain));
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_MESSAGE, &null_text));
    for (auto target :
         {RETRO_MESSAGE_TARGET_ALL, RETRO_MESSAGE_TARGET_OSD, RETRO_MESSAGE_TARGET_LOG}) {
        retro_message_ext ext{};
        // The byte FF is never valid in UTF-8. It is replaced by U+FFFD, which is EF BF BD in the
        // expected texts.
        ext.msg = target == RETRO_MESSAGE_TARGET_LOG ? "log only" : "shown \xFF";
        ext.target = target;
        EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_MESSAGE_EXT, &ext));
    }
    // Five messages were sent and four kept, in order: the one for the log alone was accepted but
    // isn't queued for the screen.
    EXPECT_EQ(fe::lock_state()->messages,
              (std::vector<std::string>{"Saved", "", "shown \xEF\xBF\xBD", "shown \xEF\xBF\xBD"}));
}

TEST_F(Environment, MemoryMapsKeepSystemRamWithPointerAndLength) {
    std::uint8_t a[8], b[4];
    retro_memory_descriptor d[3]{};
    // Has the right flag and a length, but without a pointer there is nothing to read, so it is
    // skipped.
    d[0].flags = RETRO_MEMDESC_SYSTEM_RAM; // no pointer
    d[0].len = 8;
    // The extra alignment bit shows that the system RAM flag is tested as a bit; comparing the
    // whole field would lose this region.
    d[1].flags = RETRO_MEMDESC_SYSTEM_RAM | RETRO_MEMDESC_ALIGN_2;
    d[1].ptr = a;
    d[1].len = sizeof a;
    // Save RAM has a pointer and a length, yet it is left out because of its flag.
    d[2].flags = RETRO_MEMDESC_SAVE_RAM;
    d[2].ptr = b;
    d[2].len = sizeof b;
    retro_memory_map map{d, 3};
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map));
    EXPECT_EQ(fe::ram_regions(), (std::vector<fe::RamRegion>{{a, sizeof a}}));
    // A new map replaces the old one. With only the region that has no pointer, the answer is a
    // list with nothing in it, not the missing value that stands for no state.
    retro_memory_map only_null{d, 1};
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &only_null));
    EXPECT_EQ(fe::ram_regions(), std::vector<fe::RamRegion>{});
}

TEST_F(Environment, AvInformationAndGeometryAreKeptApart) {
    // The numbers differ from those of the AV information below, so a mix-up between the two would
    // show.
    retro_game_geometry g{320, 240, 640, 480, 1.5f};
    retro_system_av_info av{{256, 224, 512, 448, 1.25f}, {59.94, 32040.5}};
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_GEOMETRY, &g));
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO, &av));
    auto s = fe::lock_state();
    // Neither command clears the other's pending value, even though the AV information carries a
    // geometry too.
    ASSERT_TRUE(s->pending_geometry && s->pending_av_info);
    EXPECT_EQ(s->pending_geometry->max_width, 640u);
    EXPECT_EQ(s->pending_geometry->aspect_ratio, 1.5f);
    EXPECT_EQ(s->pending_av_info->geometry.base_width, 256u);
    EXPECT_EQ(s->pending_av_info->timing.sample_rate, 32040.5);
}

// Stands in for both the label and the path function, which have the same signature; this test
// only compares its address.
bool label(unsigned, char*, std::size_t) {
    return false;
}
unsigned images() {
    return 3;
}

// Registers the extended interface first, so that there are functions to clear.
TEST_F(Environment, TheBasicDiskInterfaceClearsTheExtendedFunctions) {
    retro_disk_control_ext_callback ext{};
    ext.get_num_images = images;
    ext.get_image_label = label;
    ext.get_image_path = label;
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE, &ext));
    EXPECT_EQ(fe::lock_state()->disk_control->get_image_label, &label);
    // This structure ends before the extended fields. They have to be set to null, not read from
    // beyond its end.
    retro_disk_control_callback basic{};
    basic.get_num_images = images;
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE, &basic));
    auto s = fe::lock_state();
    ASSERT_TRUE(s->disk_control);
    // The shared part is taken from the new registration.
    EXPECT_EQ(s->disk_control->get_num_images, &images);
    EXPECT_EQ(s->disk_control->set_initial_image, nullptr);
    EXPECT_EQ(s->disk_control->get_image_path, nullptr);
    EXPECT_EQ(s->disk_control->get_image_label, nullptr);
}

TEST_F(Environment, OptionCommandsReachTheStore) {
    // In this form the title stands before the semicolon and the values are split at each bar. The
    // first value is the default, so "region" starts as "auto". The entry with a null key ends the
    // list.
    const retro_variable variables[] = {{"region", "Region; auto|NTSC|PAL"}, {nullptr, nullptr}};
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(variables)));
    // Defining options counts as a change. Reading the flag clears it, so the second question
    // answers false until a value changes again.
    bool updated = false;
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated));
    EXPECT_TRUE(updated);
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated));
    EXPECT_FALSE(updated);

    retro_variable get{"region", nullptr};
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_GET_VARIABLE, &get));
    EXPECT_STREQ(get.value, "auto");
    // Starts with a stale text to show that an unknown key gets null written, besides the answer
    // false.
    retro_variable unknown{"nothing", "stale"};
    EXPECT_FALSE(env(RETRO_ENVIRONMENT_GET_VARIABLE, &unknown));
    EXPECT_EQ(unknown.value, nullptr);

    // "SECAM" isn't among the values defined above, so it is refused; "PAL" is, and it raises the
    // update flag again.
    retro_variable set_bad{"region", "SECAM"}, set_good{"region", "PAL"};
    EXPECT_FALSE(env(RETRO_ENVIRONMENT_SET_VARIABLE, &set_bad));
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_VARIABLE, &set_good));
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_GET_VARIABLE, &get));
    EXPECT_STREQ(get.value, "PAL");
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated));
    EXPECT_TRUE(updated);

    // Visible is false here, so the key joins the hidden set; its value isn't touched.
    retro_core_option_display hide{"region", false};
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY, &hide));
    EXPECT_EQ(fe::lock_state()->options.hidden, (std::set<std::string>{"region"}));

    // The second element stays all zero and ends the list, as the null key did above.
    retro_core_option_definition v1[2]{};
    v1[0] = {"speed", "Speed", nullptr, {{"1", nullptr}, {"2", nullptr}}, "2"};
    // Only the English definitions are given; a null local list must be accepted.
    retro_core_options_intl intl{v1, nullptr};
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_INTL, &intl));
    // The new definitions replace the old ones: the first key is "speed" now, no longer "region".
    EXPECT_EQ(fe::lock_state()->options.definitions.at(0).key, "speed");

    // A lambda without captures converts to the plain function pointer that the structure holds.
    retro_core_options_update_display_callback display{[] { return true; }};
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_UPDATE_DISPLAY_CALLBACK, &display));
    EXPECT_NE(fe::lock_state()->options.update_display, nullptr);
    // Null takes the callback away again. Keeping it would leave a pointer into a core that no
    // longer wants the call.
    EXPECT_TRUE(env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_UPDATE_DISPLAY_CALLBACK, nullptr));
    EXPECT_EQ(fe::lock_state()->options.update_display, nullptr);
}

TEST_F(Environment, ThrottleStateFollowsFastForward) {
    for (bool fast : {false, true}) {
        // The second argument is the fast-forward state, kept for the core's questions until the
        // next frame input.
        fe::set_frame_input({}, fast);
        retro_throttle_state t{};
        EXPECT_TRUE(env(RETRO_ENVIRONMENT_GET_THROTTLE_STATE, &t));
        EXPECT_EQ(t.mode, fast ? RETRO_THROTTLE_FAST_FORWARD : RETRO_THROTTLE_VSYNC);
        // The rate stays the display's in both modes; only the mode tells the core about
        // fast-forward.
        EXPECT_EQ(t.rate, 59.5f);
        // Starts with the opposite value, so an answer that wrote nothing would fail.
        bool ff = !fast;
        EXPECT_TRUE(env(RETRO_ENVIRONMENT_GET_FASTFORWARDING, &ff));
        EXPECT_EQ(ff, fast);
    }
}

} // namespace
