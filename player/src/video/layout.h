// Where the picture goes and how it is shown: the letter-boxed viewport, the aspect table, the
// present decisions (swap interval, black frames, variable refresh) and the frame delay. Plain
// arithmetic, no OpenGL, so tests drive it directly.
#pragma once

#include <base/launch.h>

#include <cstdint>
#include <utility>

namespace vt::retro_player::video {

struct ViewRect {
    float x = 0, y = 0, width = 0, height = 0; // from the top-left corner of the window
    bool operator==(const ViewRect&) const = default;
};

// The viewport of a content size in a window size; aspect <= 0 means none.
ViewRect viewport_rect(std::uint32_t window_width, std::uint32_t window_height,
                       std::uint32_t content_width, std::uint32_t content_height, bool keep_aspect,
                       float aspect, bool integer_scale);

// Where the overlay's top-left corner goes: inside the picture, a margin (24 px at 1080 lines)
// from its top-left corner, so it reads over the game rather than the black bar; moved left or
// up as far as needed to stay on the screen, never past the screen's own margin.
std::pair<float, float> overlay_origin(const ViewRect& picture, std::uint32_t window_width,
                                       std::uint32_t window_height, std::uint32_t overlay_width,
                                       std::uint32_t overlay_height);

// aspect_ratio_index's table: whether the aspect is kept, and the ratio (width / height).
// "default" is the core's aspect when above 0, else content width / height.
std::pair<bool, float> aspect_for(std::int32_t index, float configured, float core_aspect,
                                  std::uint32_t content_width, std::uint32_t content_height);

// What one present does to the screen.
struct PresentMode {
    bool vsync = true;
    bool variable_refresh = false;
    bool tearing_supported = false;
    std::uint32_t black_frames = 0;
    std::uint32_t swap_interval = 1; // screen refreshes per game frame
};

// The swap chain's side of a present; the video output's is OpenGL's, tests' a recorder.
class SwapTarget {
  public:
    virtual ~SwapTarget() = default;
    virtual void set_interval(int interval) = 0; // SDL_GL_SetSwapInterval: -1 adaptive
    virtual void swap() = 0;
    virtual void wait_latency() = 0; // the oldest frame in flight, at most 100 ms
    virtual void clear_black() = 0;
};

// The frame is drawn; present it with the mode's interval, then the black frames.
void present_frames(const PresentMode& mode, SwapTarget& target);

// A short wait before each frame so that input is read as late as possible.
class FrameDelay {
  public:
    // video_frame_delay (a percentage of the frame from 20 on, milliseconds below) and
    // video_frame_delay_auto; logs "frame delay: X ms" when there is one.
    static FrameDelay from_settings(const retro_common::Launch& launch, double rate);
    // Milliseconds to wait before the next frame (0: none).
    double next_sleep(double frame_ms, double work_ms, bool late, bool skip);

    double configured = 0;
    double current = 0;
    std::uint64_t frames = 0;
    bool automatic = false;
};

// The picture's quarter turns: the core's (when video_allow_rotate is absent or "true") plus
// video_rotation, modulo 4.
std::uint32_t rotation_quarter_turns(const retro_common::Launch& launch,
                                     std::uint32_t core_rotation);

// The live video settings, read with the start-up rules.
struct PictureSettings {
    bool smooth = false;
    bool integer_scale = false;
    std::int32_t aspect_index = 22;
    float configured_aspect = -1.0f;
    std::uint32_t black_frames = 0;
    bool operator==(const PictureSettings&) const = default;
};
PictureSettings picture_settings(const retro_common::Launch& launch);

} // namespace vt::retro_player::video
