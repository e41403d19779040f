// The picture's layout and the present decisions, without OpenGL.
#include "log/log.h"
#include "video/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

namespace video = vt::retro_player::video;
using video::ViewRect;

// The wanted rectangles are x, y, width and height, with the picture centred. In the first case
// four whole steps of 224 give 896 rows, 896 * 4/3 rounds to 1195 columns, and half of the 725
// columns left over is cut down to 362.
TEST(Viewport, Table) {
    struct Case {
        std::uint32_t W, H, cw, ch;
        bool keep;
        float aspect;
        bool integer;
        ViewRect want;
    };
    // Without whole steps the tighter side decides: 1080 * 4/3 = 1440 columns fit into 1920, but
    // in the window 1080 wide the height becomes 1080 / (4/3) = 810. An aspect of 0 with keep set
    // uses the content's own shape, 1080 * 160 / 144 = 1200.
    const Case cases[] = {
        {1920, 1080, 256, 224, true, 4.0f / 3, true, {362, 92, 1195, 896}},
        {1920, 1080, 256, 224, true, 4.0f / 3, false, {240, 0, 1440, 1080}},
        {1920, 1080, 160, 144, true, 0, false, {360, 0, 1200, 1080}},       // square pixels
        {1920, 1080, 256, 224, false, 0, false, {0, 0, 1920, 1080}},        // index 24 fills
        {1080, 1920, 256, 224, true, 4.0f / 3, false, {0, 555, 1080, 810}}, // taller than wide
        {200, 150, 256, 224, true, 4.0f / 3, true, {0, -37, 200, 224}}, // t stays 1, width clipped
        {1920, 1080, 160, 144, false, 0, true, {0, 36, 1920, 1008}},    // whole steps, no aspect
        {0, 0, 0, 0, true, 0, false, {0, 0, 1, 1}},                     // zeros count as 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(video::viewport_rect(c.W, c.H, c.cw, c.ch, c.keep, c.aspect, c.integer), c.want)
            << c.W << "x" << c.H << " " << c.cw << "x" << c.ch;
}

TEST(Viewport, AnOddTurnSwapsTheContent) {
    // The output swaps the content and takes the reciprocal aspect for one quarter turn.
    const auto turned = video::viewport_rect(1920, 1080, 224, 256, true, 3.0f / 4, false);
    // The height fills the window, 1080 * 3/4 gives 810 columns, and (1920 - 810) / 2 = 555.
    EXPECT_EQ(turned, (ViewRect{555, 0, 810, 1080}));
}

// The messages sit inside the picture, a margin from its corner, and stay on the screen when
// the picture is narrower than they are.
TEST(Overlay, InsideThePictureAndOnTheScreen) {
    struct Case {
        const char* name;
        video::ViewRect picture;
        std::uint32_t window_width, window_height, width, height;
        float x, y;
    };
    // The margin follows the window: 24 at 1920 x 1080 and 16 at 1280 x 720. A message too wide
    // for the picture's corner is moved left until it ends a margin before the window's edge, 1920
    // - 1400 - 24 = 496. One too wide even for that starts at the margin.
    const Case cases[] = {
        {"a Game Boy picture with bars", {360, 0, 1200, 1080}, 1920, 1080, 800, 100, 384, 24},
        {"the whole screen", {0, 0, 1920, 1080}, 1920, 1080, 800, 100, 24, 24},
        {"letter-boxed", {0, 140, 1920, 800}, 1920, 1080, 800, 100, 24, 164},
        {"wider than the picture", {760, 0, 400, 1080}, 1920, 1080, 1400, 100, 496, 24},
        {"wider than the screen", {760, 0, 400, 1080}, 1920, 1080, 2000, 100, 24, 24},
        {"no picture yet", {}, 1280, 720, 300, 60, 16, 16},
    };
    for (const Case& c : cases) {
        const auto [x, y] =
            video::overlay_origin(c.picture, c.window_width, c.window_height, c.width, c.height);
        EXPECT_FLOAT_EQ(x, c.x) << c.name;
        EXPECT_FLOAT_EQ(y, c.y) << c.name;
    }
}

TEST(Aspect, Indexes) {
    struct Case {
        std::int32_t index;
        float configured, core;
        bool keep;
        float ratio;
    };
    // Index 20 takes the configured ratio, then the core's, then the content's 256 / 224, where -1
    // and 0 stand for no value. Index 21 passes over the core's ratio, 22 prefers it, and 24 drops
    // the aspect altogether. An index outside the list, such as -3, is treated like the core's
    // choice and doesn't fail.
    const Case cases[] = {
        {0, -1, 0, true, 4.0f / 3},      {1, -1, 0, true, 16.0f / 9},
        {4, -1, 0, true, 21.0f / 9},     {19, -1, 0, true, 32.0f / 9},
        {20, 1.5f, 0, true, 1.5f},       {20, -1, 0, true, 256.0f / 224},
        {20, -1, 1.25f, true, 1.25f},    {21, -1, 1.25f, true, 256.0f / 224},
        {22, -1, 0, true, 256.0f / 224}, {22, -1, 1.25f, true, 1.25f},
        {23, -1, 1.25f, true, 1.25f},    {24, -1, 1.25f, false, 0},
        {25, -1, 1.25f, true, 1.25f},    {-3, -1, 1.25f, true, 1.25f},
    };
    for (const Case& c : cases) {
        const auto [keep, ratio] = video::aspect_for(c.index, c.configured, c.core, 256, 224);
        EXPECT_EQ(keep, c.keep) << c.index;
        EXPECT_FLOAT_EQ(ratio, c.ratio) << c.index;
    }
}

// The calls a present makes.
class Recorder final : public video::SwapTarget {
  public:
    // All four calls go into one list, so the test pins their order relative to each other and not
    // just how often each is made.
    void set_interval(int interval) override {
        calls.push_back("interval " + std::to_string(interval));
    }
    void swap() override { calls.push_back("swap"); }
    void wait_latency() override { calls.push_back("wait"); }
    void clear_black() override { calls.push_back("black"); }
    std::vector<std::string> calls;
};

TEST(Present, Decisions) {
    using Calls = std::vector<std::string>;
    struct Case {
        video::PresentMode mode;
        Calls want;
    };
    // The last two numbers of a mode are the black frames and the swap interval. Black frames must
    // fit into the interval beside the picture itself, so 8 of them with an interval of 3 become
    // 2. An interval of 0 counts as 1, and with the first flag off neither number matters: one
    // swap at interval 0.
    const Case cases[] = {
        {{true, false, false, 0, 1}, {"interval 1", "swap"}},
        {{true, false, false, 1, 1}, {"interval 1", "swap"}}, // one refresh a frame: no room
        {{true, false, false, 1, 2},                          // 60 Hz game on 120 Hz
         {"interval 1", "swap", "wait", "black", "interval 1", "swap"}},
        {{true, false, false, 8, 3},
         {"interval 1", "swap", "wait", "black", "interval 1", "swap", "wait", "black",
          "interval 1", "swap"}},
        {{true, false, false, 0, 6}, {"interval 4", "swap"}}, // at most 4 refreshes
        {{true, true, true, 0, 1}, {"interval -1", "swap"}},  // variable refresh
        {{true, true, false, 0, 2}, {"interval 2", "swap"}},  // asked for, not supported
        {{false, false, false, 2, 2}, {"interval 0", "swap"}},
        {{true, true, false, 0, 0}, {"interval 1", "swap"}},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        video::present_frames(c.mode, recorder);
        EXPECT_EQ(recorder.calls, c.want) << c.mode.swap_interval << " " << c.mode.black_frames;
    }
}

// Settings left out of the map stay absent in the launch, so with({}) shows what the defaults are.
vt::retro_common::Launch with(vt::retro_common::TextMap settings) {
    vt::retro_common::Launch launch;
    launch.settings = std::move(settings);
    return launch;
}

TEST(FrameDelay, FromTheSettings) {
    struct Case {
        vt::retro_common::TextMap settings;
        double want;
        bool automatic;
    };
    // At 60 Hz a frame lasts 16.67 ms. A configured 50 is held to half a frame, 8.33, and the
    // automatic delay starts from three quarters of one, 12.5. Text that isn't a number counts as
    // 0.
    const Case cases[] = {
        {{{"video_frame_delay", "50"}}, 1000.0 / 60 / 2, false},
        {{{"video_frame_delay", "5"}}, 5, false},
        {{{"video_frame_delay", "0"}, {"video_frame_delay_auto", "true"}}, 12.5, true},
        {{{"video_frame_delay", "x"}}, 0, false},
        {{}, 0, false},
    };
    for (const Case& c : cases) {
        const auto delay = video::FrameDelay::from_settings(with(c.settings), 60);
        EXPECT_NEAR(delay.configured, c.want, 1e-9);
        EXPECT_EQ(delay.automatic, c.automatic);
    }
}

TEST(FrameDelay, NoneOnTheFirstThreeFramesThenItOnlyFalls) {
    auto delay = video::FrameDelay::from_settings(
        with({{"video_frame_delay", "0"}, {"video_frame_delay_auto", "true"}}), 60);
    // These calls use up the frames without a delay; the expectations below depend on being made
    // in this order, since each call may lower the delay.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(delay.next_sleep(16.67, 2, false, false), 0);
    EXPECT_EQ(delay.next_sleep(16.67, 2, false, false), 12.5);
    // A skipped frame sleeps 0 without lowering the kept delay, otherwise the next call could not
    // return 9.
    EXPECT_EQ(delay.next_sleep(16.67, 2, false, true), 0);  // skipped, e.g. fast-forward
    EXPECT_EQ(delay.next_sleep(16.67, 6, false, false), 9); // floor(16.67 - 6 - 1)
    EXPECT_EQ(delay.next_sleep(16.67, 2, true, false), 8);  // late: one less
    EXPECT_EQ(delay.next_sleep(16.67, 0, false, false), 8); // never rises again
    auto fixed = video::FrameDelay::from_settings(with({{"video_frame_delay", "5"}}), 60);
    // The first three frames are passed here too, so the last call tests a frame that may sleep,
    // with figures that would have lowered an automatic delay.
    for (int i = 0; i < 3; ++i)
        fixed.next_sleep(16.67, 15, true, false);
    EXPECT_EQ(fixed.next_sleep(16.67, 15, true, false), 5); // not automatic: as configured
}

TEST(Rotation, CoreAndSetting) {
    EXPECT_EQ(video::rotation_quarter_turns(with({}), 1), 1u);
    // The setting and the core's turns add up modulo 4: 2 + 3 = 5, which leaves 1.
    EXPECT_EQ(video::rotation_quarter_turns(with({{"video_rotation", "2"}}), 3), 1u);
    EXPECT_EQ(video::rotation_quarter_turns(with({{"video_allow_rotate", "false"}}), 1), 0u);
    // A negative setting and one that isn't a number both count as no turn, so just the core's own
    // turns remain.
    EXPECT_EQ(video::rotation_quarter_turns(with({{"video_rotation", "-1"}}), 0), 0u);
    EXPECT_EQ(video::rotation_quarter_turns(with({{"video_rotation", "nan"}}), 2), 2u);
}

TEST(PictureSettings, Defaults) {
    const auto defaults = video::picture_settings(with({}));
    EXPECT_EQ(defaults, (video::PictureSettings{false, false, 22, -1.0f, 0}));
    // A setting that is present but not a number differs from a missing one: "nan" gives index 0,
    // not the default 22. Black frames are held to 8.
    const auto set = video::picture_settings(with({{"video_smooth", "true"},
                                                   {"aspect_ratio_index", "nan"},
                                                   {"video_black_frame_insertion", "12"},
                                                   {"video_aspect_ratio", "1.5"}}));
    EXPECT_EQ(set, (video::PictureSettings{true, false, 0, 1.5f, 8}));
    // A value too large for the field saturates at the largest 32-bit integer and doesn't wrap.
    EXPECT_EQ(video::picture_settings(with({{"aspect_ratio_index", "9e99"}})).aspect_index,
              2147483647);
}

} // namespace
