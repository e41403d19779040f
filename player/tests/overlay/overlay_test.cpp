// The overlay's messages, its statistics lines and the FreeType picture.
#include "log/log.h"
#include "overlay/overlay.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace overlay = vt::retro_player::overlay;
namespace pacing = vt::retro_player::pacing;
using Clock = overlay::Clock;
using std::chrono::milliseconds;

// Exercises the on-screen overlay from its message list to finished pixels. Messages and a status
// line go into an overlay object, which turns them into lines for a given time and answers a draw
// with a picture, with no change, or with nothing to show. The font tests take sizes from a scale
// and check the rendered picture, and the last test checks the statistics text. Time points are
// passed in, so expiry is tested without waiting.
std::vector<std::string> texts(const overlay::Overlay& o) {
    std::vector<std::string> out;
    for (const auto& m : o.messages())
        out.push_back(m.first);
    return out;
}

TEST(OverlayMessages, NewestThreeSameTextMovesAndExpiry) {
    overlay::Overlay o;
    const auto t0 = Clock::time_point{} + std::chrono::hours(1);
    for (const char* text : {"one", "two", "three", "four"})
        o.show(text, t0);
    // A fourth message pushes out the oldest, so three are left.
    EXPECT_EQ(texts(o), (std::vector<std::string>{"two", "three", "four"}));
    o.show("two", t0 + milliseconds(500)); // to the end, its three seconds anew
    EXPECT_EQ(texts(o), (std::vector<std::string>{"three", "four", "two"}));

    // A message lasts three seconds and is gone at exactly 3000 ms. The two shown at t0 end there,
    // while "two", shown again at 500 ms, lasts until 3500 ms.
    EXPECT_EQ(o.lines({}, t0 + milliseconds(2999)).size(), 3u);
    EXPECT_EQ(o.lines({}, t0 + milliseconds(3000)), (std::vector<std::string>{"two"}));
    EXPECT_EQ(o.lines({}, t0 + milliseconds(3499)), (std::vector<std::string>{"two"}));
    EXPECT_TRUE(o.lines({}, t0 + milliseconds(3500)).empty());
    o.show("later", t0 + std::chrono::seconds(10));
    EXPECT_EQ(o.lines({}, t0).size(), 1u); // a time after the clock reading stays
}

TEST(OverlayMessages, DrawAnswers) {
    overlay::Overlay o;
    const auto t0 = Clock::time_point{} + std::chrono::hours(1);
    EXPECT_TRUE(
        std::holds_alternative<overlay::Unchanged>(o.draw({}, 1, t0))); // empty from the start
    o.show("Disc 2", t0);
    const auto drawn = o.draw({}, 1, t0);
    ASSERT_TRUE(std::holds_alternative<vt::retro_player::video::OverlayPicture>(drawn));
    // The same lines as in the last draw give no new picture, even at a later time.
    EXPECT_TRUE(std::holds_alternative<overlay::Unchanged>(o.draw({}, 1, t0 + milliseconds(10))));
    o.status = "▶▶ Fast-forward";
    EXPECT_TRUE(std::holds_alternative<vt::retro_player::video::OverlayPicture>(o.draw({}, 1, t0)));
    o.status.reset();
    // This draw makes the message alone the last drawn content again, so the next answer comes
    // from its expiry and not from the status going away.
    o.draw({}, 1, t0);
    // Going from something to nothing is reported once; the draw a second later is already
    // unchanged.
    EXPECT_TRUE(std::holds_alternative<overlay::NothingToShow>(
        o.draw({}, 1, t0 + std::chrono::seconds(3))));
    EXPECT_TRUE(
        std::holds_alternative<overlay::Unchanged>(o.draw({}, 1, t0 + std::chrono::seconds(4))));
}

TEST(OverlayFont, MetricsTable) {
    struct Case {
        double height;
        int px, line, margin;
    };
    // The expected sizes fit 36 pixels times the scale, rounded and held to at least 12. Line
    // height is 1.3 times that and the margin half of it, both cut to whole pixels. A height of
    // 400 gives 13.3, so 13, then 16.9 cut to 16, and 6.
    for (const Case& c : {Case{1080, 36, 46, 18}, Case{720, 24, 31, 12}, Case{400, 13, 16, 6},
                          Case{2160, 72, 93, 36}, Case{200, 12, 15, 6}}) {
        const auto m = overlay::metrics_for(c.height / 1080);
        EXPECT_EQ(m.px, c.px) << c.height;
        EXPECT_EQ(m.line_height, c.line) << c.height;
        EXPECT_EQ(m.margin, c.margin) << c.height;
    }
}

TEST(OverlayFont, RenderedPictureSizeAndEqualBytes) {
    ASSERT_FALSE(overlay::font_path().empty()) << "fonts-dejavu-core";
    overlay::Renderer renderer;
    ASSERT_TRUE(renderer.usable());
    const auto m = overlay::metrics_for(1);
    const auto picture = renderer.render({"◀◀ Rewind", "60.00 fps   frame 16.67 ms ± 0.10"}, m);
    ASSERT_TRUE(picture);
    // Two lines of 46 pixels and a margin of 18 above and below make 128.
    EXPECT_EQ(picture->height, 2u * 46u + 2u * 18u);
    // A monospaced face: every character one advance wide (about 0.6 em at 36 px).
    const std::size_t chars =
        std::string("60.00 fps   frame 16.67 ms ± 0.10").size() - 1; // ± is two bytes
    // The longer line sets the width. Its 33 characters at about 22 pixels make 726, once the two
    // side margins of 18 are taken off, and the tolerance is one pixel for each character.
    EXPECT_NEAR(static_cast<double>(picture->width - 36), chars * 22.0, chars * 1.0);
    std::size_t lit = 0;
    for (const std::uint32_t p : picture->pixels) {
        const std::uint32_t b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
        // Pixels must be pure grey with a zero top byte.
        ASSERT_TRUE(b == g && g == r && (p >> 24) == 0) << std::hex << p;
        lit += r > 128;
    }
    // Without this count a completely black picture would pass the checks on the pixels.
    EXPECT_GT(lit, 200u);
    // Nothing drawn in the margins.
    for (std::uint32_t y = 0; y < picture->height; ++y)
        for (std::uint32_t x = 0; x < picture->width; ++x)
            if (y < 5 || x < 5 || y >= picture->height - 5 || x >= picture->width - 5) {
                ASSERT_EQ(picture->pixels[y * picture->width + x], 0u) << x << "," << y;
            }
}

TEST(OverlayStats, LinesAsWritten) {
    pacing::FrameStats times;
    const auto t0 = Clock::time_point{};
    times.frame_presented(t0);
    times.frame_presented(t0 + std::chrono::microseconds(16000));
    times.frame_presented(t0 + std::chrono::microseconds(34000));
    times.record_emulation(std::chrono::microseconds(4250));
    overlay::StatsInputs in;
    in.times = &times;
    in.period_ms = 17;
    in.fill_level = 0.75;
    in.runahead_description = "off";
    in.presentation_label = "vsync, each frame 1 refresh(es)";
    in.frame_delay_ms = 3;
    in.rewind = overlay::RewindKept{600, 2};
    in.fps = 60;
    // Intervals of 16 and 18 ms average 17, which is 58.82 fps with a deviation of 1.41. The
    // emulator's 4.25 ms is a quarter of the period, and 600 kept states of 2 frames at 60 fps
    // make 20 seconds.
    EXPECT_EQ(overlay::stats_lines(in),
              (std::vector<std::string>{
                  "58.82 fps   frame 17.00 ms ± 1.41", "emulator 4.25 ms (25% of the frame)",
                  "sound buffer 75%   rate ×0.9975", "vsync, each frame 1 refresh(es)   lag: off",
                  "frame delay 3 ms", "rewind: 20 s kept"}));
    in.fill_level = 1.5;
    in.frame_delay_ms = 0;
    in.rewind.reset();
    in.period_ms = 0; // nothing to divide by: no share
    in.times = nullptr;
    // An overfull buffer is shown as 150%, but the rate stops at 0.9950. A zero delay and an
    // absent rewind drop their lines, and missing times read as zeros.
    EXPECT_EQ(overlay::stats_lines(in),
              (std::vector<std::string>{"0.00 fps   frame 0.00 ms ± 0.00",
                                        "emulator 0.00 ms (0% of the frame)",
                                        "sound buffer 150%   rate ×0.9950",
                                        "vsync, each frame 1 refresh(es)   lag: off"}));
    pacing::FrameStats busy;
    busy.record_emulation(std::chrono::milliseconds(5));
    // The inputs hold only a pointer, so the statistics object must outlive the call that reads
    // it.
    in.times = &busy;
    EXPECT_EQ(overlay::stats_lines(in)[1], "emulator 5.00 ms (0% of the frame)");
}

} // namespace
