/*
 * Computes where the picture sits in the window and how each frame is presented, delayed and
 * rotated. aspect_for yields the keep flag and ratio in the form viewport_rect takes.
 * present_frames drives a SwapTarget, while FrameDelay carries its wait from frame to frame. The
 * settings readers bring odd numbers into range before converting them to integers.
 */
#include "video/layout.h"

#include "log/log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vt::retro_player::video {

namespace {

// Indexed directly by aspect_ratio_index 0 to 19, so the order must not change.
constexpr float kRatios[20] = {
    4.0f / 3, 16.0f / 9, 16.0f / 10, 16.0f / 15, 21.0f / 9,  1.0f,      2.0f,
    3.0f / 2, 3.0f / 4,  4.0f,       9.0f / 16,  5.0f / 4,   6.0f / 5,  7.0f / 9,
    8.0f / 3, 8.0f / 7,  19.0f / 12, 19.0f / 14, 30.0f / 17, 32.0f / 9,
};

std::string one_decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace

ViewRect viewport_rect(std::uint32_t window_width, std::uint32_t window_height,
                       std::uint32_t content_width, std::uint32_t content_height, bool keep_aspect,
                       float aspect, bool integer_scale) {
    // Sizes of 0 count as 1, which keeps the divisions below defined.
    const float W = static_cast<float>(std::max(window_width, 1u));
    const float H = static_cast<float>(std::max(window_height, 1u));
    const float cw = static_cast<float>(std::max(content_width, 1u));
    const float ch = static_cast<float>(std::max(content_height, 1u));
    const bool has_aspect = aspect > 0;
    float width = W, height = H;
    if (integer_scale) {
        float t = std::max(std::floor(H / ch), 1.0f);
        const auto aspect_width = [&](float scale) {
            return has_aspect ? std::round(scale * ch * aspect) : scale * cw;
        };
        if (t > 1 && keep_aspect) {
            // The scale was chosen by height alone, so it steps down until the width fits too. An
            // 800x1000 window with 256x224 content at 4:3 starts at 4 (1195 wide), then 3 (896),
            // and settles at 2 (597x448).
            while (aspect_width(t) > W && t > 1)
                t -= 1;
            width = aspect_width(t);
        } else if (t > 1) {
            // Without a kept aspect, width and height get separate whole multiples.
            width = cw * std::max(std::floor(W / cw), 1.0f);
            if (width > W) t = 1;
        } else if (keep_aspect) {
            width = has_aspect ? std::round(aspect * t * ch) : cw * t;
        } else {
            width = cw * std::max(std::floor(W / cw), 1.0f);
        }
        height = t * ch;
        width = std::min(width, W);
    } else if (keep_aspect) {
        const float r = has_aspect ? aspect : cw / ch;
        // A window wider than the ratio gets bars at the sides: 1920x1080 at 4:3 gives 1440x1080
        // with x = 240. Otherwise the bars go above and below.
        if (W / H > r) {
            height = H;
            width = r * H;
        } else {
            width = W;
            height = W / r;
        }
    }
    return {std::floor((W - width) * 0.5f), std::floor((H - height) * 0.5f), width, height};
}

std::pair<bool, float> aspect_for(std::int32_t index, float configured, float core_aspect,
                                  std::uint32_t content_width, std::uint32_t content_height) {
    const float square = static_cast<float>(std::max(content_width, 1u)) /
                         static_cast<float>(std::max(content_height, 1u));
    const float fallback = core_aspect > 0 ? core_aspect : square;
    if (index >= 0 && index < 20) return {true, kRatios[index]};
    if (index == 20) return {true, configured > 0 ? configured : fallback};
    if (index == 21) return {true, square};
    // With false, viewport_rect fills the whole window unless integer scaling is on.
    if (index == 24) return {false, 0.0f};
    return {true, fallback}; // 22, 23, above 24 and negative
}

void present_frames(const PresentMode& mode, SwapTarget& target) {
    if (mode.vsync && !mode.variable_refresh) {
        const std::uint32_t interval = mode.swap_interval;
        // At least one refresh is left for the picture, and the test for 0 keeps the unsigned
        // subtraction from wrapping. Interval 4 with 2 black frames shows the picture for 2
        // refreshes, then black for 2.
        const std::uint32_t n = interval == 0 ? 0 : std::min(mode.black_frames, interval - 1);
        const std::uint32_t sync = interval == n ? 1 : std::min(interval - n, 4u);
        target.set_interval(static_cast<int>(sync));
        target.swap();
        for (std::uint32_t i = 0; i < n; ++i) {
            target.wait_latency();
            target.clear_black();
            target.set_interval(1);
            target.swap();
        }
    } else if (mode.variable_refresh && mode.tearing_supported) {
        target.set_interval(-1);
        target.swap();
    } else if (mode.vsync) {
        // Reached only when variable refresh is asked for but tearing isn't supported.
        target.set_interval(
            mode.swap_interval == 0 ? 1 : static_cast<int>(std::min(mode.swap_interval, 4u)));
        target.swap();
    } else {
        target.set_interval(0);
        target.swap();
    }
}

FrameDelay FrameDelay::from_settings(const retro_common::Launch& launch, double rate) {
    FrameDelay delay;
    delay.automatic = retro_common::setting_is_true(launch, "video_frame_delay_auto", false);
    const double frame_ms = 1000.0 / std::max(rate, 1.0);
    double d = retro_common::setting_number(launch, "video_frame_delay", 0);
    if (std::isnan(d)) d = 0;
    double ms = 0;
    // At 60 Hz a setting of 50 means half the frame, about 8.3 ms, while 19 means 19 ms.
    if (d >= 20) {
        ms = frame_ms * d / 100;
    } else if (d > 0) {
        ms = d;
    } else if (delay.automatic) {
        // Automatic without a number starts from three quarters of the frame, 12.5 ms at 60 Hz.
        ms = 0.75 * frame_ms;
    } else {
        delay.automatic = false;
    }
    if (ms > 0)
        log::write_line("frame delay: " + one_decimal(ms) + " ms" +
                        (delay.automatic ? " (automatic)" : ""));
    delay.configured = delay.current = ms;
    return delay;
}

// The first three frames never wait. In automatic mode the delay only shrinks here: with a 16.7 ms
// frame and 6 ms of work, 9.7 ms are available, so 12.5 drops to 9. A late frame whose delay
// already fits takes off 1 ms.
double FrameDelay::next_sleep(double frame_ms, double work_ms, bool late, bool skip) {
    ++frames;
    if (frames <= 3 || skip || configured <= 0) return 0;
    if (automatic) {
        const double available = std::max(frame_ms - work_ms - 1, 0.0);
        if (current > available)
            current = std::floor(available);
        else if (late && current >= 1)
            current -= 1;
        current = std::min(current, configured);
    }
    return std::max(current, 0.0);
}

std::uint32_t rotation_quarter_turns(const retro_common::Launch& launch,
                                     std::uint32_t core_rotation) {
    const bool allowed = retro_common::setting_is_true(launch, "video_allow_rotate", true);
    double setting = retro_common::setting_number(launch, "video_rotation", 0);
    if (!(setting > 0)) setting = 0; // negative and not a number
    // Capped at the largest 32-bit value because converting a larger double is undefined. The sum
    // may wrap, but 2^32 is a multiple of 4, so the low two bits stay right: 3 + 2 turns give 1.
    const auto turns = static_cast<std::uint32_t>(std::min(setting, 4294967295.0));
    return ((allowed ? core_rotation : 0) + turns) & 3;
}

PictureSettings picture_settings(const retro_common::Launch& launch) {
    PictureSettings out;
    out.smooth = retro_common::setting_is_true(launch, "video_smooth", false);
    out.integer_scale = retro_common::setting_is_true(launch, "video_scale_integer", false);
    const double index = retro_common::setting_number(launch, "aspect_ratio_index", 22);
    // NaN passes through clamp and can't be converted, so it is caught first and becomes index 0,
    // not the default 22.
    out.aspect_index = std::isnan(index)
                           ? 0
                           : static_cast<std::int32_t>(
                                 std::clamp(index, double(std::numeric_limits<std::int32_t>::min()),
                                            double(std::numeric_limits<std::int32_t>::max())));
    out.configured_aspect =
        static_cast<float>(retro_common::setting_number(launch, "video_aspect_ratio", -1.0));
    const double black = retro_common::setting_number(launch, "video_black_frame_insertion", 0);
    out.black_frames =
        std::isnan(black) ? 0 : static_cast<std::uint32_t>(std::clamp(black, 0.0, 8.0));
    return out;
}

std::pair<float, float> overlay_origin(const ViewRect& picture, std::uint32_t window_width,
                                       std::uint32_t window_height, std::uint32_t overlay_width,
                                       std::uint32_t overlay_height) {
    // The margin scales with the window height but stops shrinking at 8 px, reached at 360 lines.
    const float margin = std::max(static_cast<float>(window_height) * 24 / 1080, 8.0f);
    const auto place = [margin](float start, float room, float size) {
        // The outer max comes last, so an overlay too large for the window keeps its left or top
        // margin and runs over the far side.
        return std::max(margin, std::min(start + margin, room - margin - size));
    };
    return {
        place(picture.x, static_cast<float>(window_width), static_cast<float>(overlay_width)),
        place(picture.y, static_cast<float>(window_height), static_cast<float>(overlay_height))};
}

} // namespace vt::retro_player::video
