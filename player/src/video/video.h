// The game's picture on OpenGL 3.3 core through an SDL context on the game window: the core's
// frame uploaded into a texture (the 0xAARRGGBB words unchanged), drawn letter-boxed by a small
// built-in program, the overlay blended on top at the margin, then presented with the interval
// and black frames the pacing asks for.
//
// Main thread only: the context is current on the thread that made the output.
#pragma once

#include "shaders/chain.h"
#include "video/gl_api.h"
#include "video/layout.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;

namespace vt::retro_player::video {

struct OverlayPicture {
    std::vector<std::uint32_t> pixels; // 32-bit, rows from the top; the red byte is the text
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct VideoOutput {
    VideoOutput() = default;
    ~VideoOutput(); // every GL object, then the context
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    SDL_Window* window = nullptr;
    void* context = nullptr; // SDL_GLContext
    Gl gl;
    GLuint program = 0, overlay_program = 0, vertex_array = 0;
    GLint program_scale = -1, overlay_scale = -1;
    GLuint point_sampler = 0, linear_sampler = 0;
    GLuint frame_texture = 0, overlay_texture = 0;
    std::deque<GLsync> in_flight; // one fence per presented frame, oldest first
    std::uint32_t max_latency = 2;
    int current_interval = -2; // the swap interval last set (-2: none yet)

    std::uint32_t back_width = 0, back_height = 0;
    std::uint32_t texture_width = 0, texture_height = 0;
    std::uint32_t frame_width = 0, frame_height = 0;
    std::uint32_t base_width = 0, base_height = 0;
    std::uint32_t overlay_width = 0, overlay_height = 0;
    std::uint64_t frames_presented = 0;
    // The black around the picture is drawn again only on the next presents after the picture
    // moved, the overlay went or the window was shown: each buffer of the swap chain keeps it.
    std::uint32_t bar_clears_left = 0;
    ViewRect bars_for; // the picture's place the bars were last cleared around
    float core_aspect = 0;
    PictureSettings picture;
    std::uint32_t quarter_turns = 0;
    float frames_per_second = 60;
    PresentMode mode;
    bool rewinding = false;
    std::optional<std::string> shader;     // the preset asked for
    std::unique_ptr<shaders::Chain> chain; // its filter chain; none: the plain picture
};

// The context and the built-in program on the window. "OpenGL 3.3 isn't available: <SDL's
// error>" when the context can't be made.
tl::expected<std::unique_ptr<VideoOutput>, std::string>
create(SDL_Window* window, std::uint32_t width, std::uint32_t height, std::uint32_t max_latency);

void resize_buffers(VideoOutput& output, std::uint32_t width, std::uint32_t height);
// The window's buffers may have lost what they held (it was hidden): the bars are drawn again.
void repaint_bars(VideoOutput& output);
// Nothing for an empty frame or fewer than width x height pixels.
void upload_frame(VideoOutput& output, const std::uint32_t* pixels, std::size_t count,
                  std::uint32_t width, std::uint32_t height);
void set_overlay(VideoOutput& output, const OverlayPicture* picture);
// The preset's chain in place of the current one (dropped first), or none: logs "shader <path>
// ready in N ms", or "shader <path> can't be used: <why>" and the plain picture.
void set_shader(VideoOutput& output, const std::optional<std::string>& path);
// The preset's name and folder at the front of a wildcard context.
void shader_wildcards(shaders::Wildcards& context, const std::string& path);
// The preset read with its wildcards (its name, its folder, this output's driver "glcore").
tl::expected<shaders::Preset, std::string> load_shader(const std::string& path);
// The frame-latency wait before a frame: the fence of the frame max_latency presents ago.
void wait_for_latency(VideoOutput& output);
void present(VideoOutput& output);

} // namespace vt::retro_player::video
