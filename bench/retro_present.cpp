// The play mode's picture under Xvfb on llvmpipe: 2,000 frames each of 160x144, 240x160 and
// 256x240 uploaded and presented by the video output into a 1920x1080 window with vsync off,
// against a floor measured in the same run: a bare SDL2 + OpenGL program doing glTexSubImage2D,
// one textured triangle over the same viewport and a swap for the same frames. The two take turns
// in rounds of 400 frames, one window at a time. Target: median at most 1.1 times the floor's and
// 95th percentile at most 1.3 times, for each size.
//
// `retro_present --only ours|floor [--frames N]` runs one side of the 160x144 case alone (2,000
// frames unless told; for callgrind); any other argument prints the usage.
#include "display.h"
#include "game_window/game_window.h"
#include "video/gl_api.h"
#include "video/video.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace video = vt::retro_player::video;
namespace gw = vt::retro_player::game_window;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kRoundFrames = 400;

struct Size {
    std::uint32_t width, height;
};

// Takes the first field only, the one-minute average; the string is empty if the file can't be
// read.
std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// Eight different pictures of the size, used in turn.
std::vector<std::vector<std::uint32_t>> frames_of(Size size) {
    std::vector<std::vector<std::uint32_t>> frames(8);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        frames[f].resize(std::size_t{size.width} * size.height);
        // The top byte stays 0xFF, which is opaque alpha in the BGRA layout bare uploads. The
        // product scatters the other bits by pixel, and the picture's number, 0 to 7, flips bits
        // 20 to 22, so no two pictures are equal.
        for (std::size_t i = 0; i < frames[f].size(); ++i)
            frames[f][i] = 0xFF000000u | static_cast<std::uint32_t>((i * 2654435761u) ^ (f << 20));
    }
    return frames;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Appends `count` frame times to `times`, so several rounds can share one vector. Window and
// output are made anew in each call, outside the timed part. `out` is declared after `window` and
// so is destroyed first, while the window it was created on still exists.
void ours(Size size, int count, std::vector<double>& times) {
    auto window = gw::open("retro-present", std::nullopt);
    if (!window) throw std::runtime_error(window.error());
    auto out = video::create(window->handle(), window->width, window->height, 2);
    if (!out) throw std::runtime_error(out.error());
    video::VideoOutput& v = **out;
    v.mode.vsync = false;
    v.base_width = size.width;
    v.base_height = size.height;
    const auto frames = frames_of(size);
    for (int i = 0; i < count; ++i) {
        // The index wraps at eight: frame 8 shows picture 0 again, and two frames in a row never
        // carry the same pixels.
        const auto& frame = frames[static_cast<std::size_t>(i) % frames.size()];
        // The time covers the latency wait as well as the upload and the present, so any waiting
        // counts against this side.
        const auto start = Clock::now();
        video::wait_for_latency(v);
        video::upload_frame(v, frame.data(), frame.size(), size.width, size.height);
        video::present(v);
        times.push_back(ms_since(start));
    }
}

// SDL needs a current context to look up GL functions, so bare passes this to load only after
// SDL_GL_MakeCurrent.
void* lookup(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

// The null length array makes GL read the source up to its terminating zero.
GLuint compile(const video::Gl& gl, GLenum kind, const char* source) {
    const GLuint shader = gl.CreateShader(kind);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    return shader;
}

// The floor's counterpart of ours: same window helper, same pictures, same way of appending times,
// but with its own context and direct GL calls.
void bare(Size size, int count, std::vector<double>& times) {
    auto window = gw::open("retro-present-floor", std::nullopt);
    if (!window) throw std::runtime_error(window.error());
    // SDL reads these attributes when the context is created, so they must come first. The
    // shaders' "#version 330 core" needs this 3.3 core context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(window->handle());
    SDL_GL_MakeCurrent(window->handle(), context);
    // Acts on the current context, hence its place after SDL_GL_MakeCurrent. Interval 0 lets a
    // swap return without waiting for the display's refresh, which would otherwise dominate the
    // times.
    SDL_GL_SetSwapInterval(0);
    video::Gl gl;
    gl.load(lookup);
    const GLuint program = gl.CreateProgram();
    // No vertex buffer is needed: IDs 0, 1 and 2 give t = (0,0), (2,0) and (0,2), so positions
    // (-1,1), (3,1) and (-1,-3). That one triangle covers the whole viewport, with uv from 0 to 1
    // inside it. The negative y factor puts the picture's first row at the top.
    gl.AttachShader(program, compile(gl, GL_VERTEX_SHADER, R"(#version 330 core
out vec2 uv;
void main() {
    vec2 t = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = t;
    gl_Position = vec4(t * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0);
})"));
    // The sampler is never set: a uniform starts at 0, which is the texture unit active by default
    // and so the one the texture is bound to.
    gl.AttachShader(program, compile(gl, GL_FRAGMENT_SHADER, R"(#version 330 core
uniform sampler2D frame;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(frame, uv); })"));
    gl.LinkProgram(program);
    gl.UseProgram(program);
    GLuint vao = 0, texture = 0;
    // A core profile refuses to draw without a bound vertex array, even though this one holds no
    // attributes.
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and sample as black.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Allocates the storage once with no pixels, so the loop only replaces its contents. BGRA with
    // the reversed packed type reads each 32-bit word as alpha, red, green, blue from the top byte
    // down.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(size.width),
                  static_cast<GLsizei>(size.height), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  nullptr);
    // The same letter-boxed viewport as the output's (square pixels, the whole height).
    const auto view = video::viewport_rect(1920, 1080, size.width, size.height, true,
                                           float(size.width) / float(size.height), false);
    // GL counts y from the bottom and the rectangle from the top. A view with y 0 and height 1080
    // gives 1080 - 0 - 1080 = 0.
    gl.Viewport(static_cast<GLint>(view.x), static_cast<GLint>(1080 - view.y - view.height),
                static_cast<GLsizei>(view.width), static_cast<GLsizei>(view.height));
    const auto frames = frames_of(size);
    for (int i = 0; i < count; ++i) {
        const auto& frame = frames[static_cast<std::size_t>(i) % frames.size()];
        // Upload, draw and swap are all timed, to match the upload and present timed in ours.
        const auto start = Clock::now();
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(size.width),
                         static_cast<GLsizei>(size.height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                         frame.data());
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        SDL_GL_SwapWindow(window->handle());
        times.push_back(ms_since(start));
    }
    // The deletions need the context current, so they come before it is released and deleted; the
    // window outlives both.
    gl.DeleteTextures(1, &texture);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteProgram(program);
    SDL_GL_MakeCurrent(window->handle(), nullptr);
    SDL_GL_DeleteContext(context);
}

} // namespace

int main(int argc, char** argv) {
    vt::player_test::Display::shared();
    if (argc > 1) {
        // --only ours|floor [--frames N]: one side of the 160x144 case alone.
        const bool only = std::strcmp(argv[1], "--only") == 0 && argc >= 3 &&
                          (std::strcmp(argv[2], "ours") == 0 || std::strcmp(argv[2], "floor") == 0);
        // Accepts exactly three or five arguments, counting the program's name. atoi gives 0 for
        // text that isn't a number, so "--frames abc" is refused like "--frames 0".
        const bool frames = argc == 3 || (argc == 5 && std::strcmp(argv[3], "--frames") == 0 &&
                                          std::atoi(argv[4]) > 0);
        if (!only || !frames) {
            std::fprintf(stderr, "usage: %s [--only ours|floor [--frames N]]\n", argv[0]);
            return 2;
        }
        std::vector<double> times;
        const int count = argc == 5 ? std::atoi(argv[4]) : 2000;
        (std::strcmp(argv[2], "ours") == 0 ? ours : bare)({160, 144}, count, times);
        // By now the chosen side has returned and its window and context have gone out of scope.
        SDL_Quit();
        std::printf("%s: %d frames, median %.3f ms\n", argv[2], count, percentile(times, 0.5));
        return 0;
    }
    bool all_met = true;
    for (const Size size : {Size{160, 144}, Size{240, 160}, Size{256, 240}}) {
        // Samples from all five rounds are pooled, so each percentile is taken over 2,000 frames
        // and not averaged by round.
        std::vector<double> our_times, floor_times;
        // Taking turns spreads a slow change in the machine's load over both sides, where one long
        // run each would let it fall on one.
        for (int round = 0; round < kRounds; ++round) {
            ours(size, kRoundFrames, our_times);
            bare(size, kRoundFrames, floor_times);
        }
        // Each ratio compares like with like: a median of 1.05 ms against a floor of 1.00 ms gives
        // 1.05, which meets 1.1.
        const double median = percentile(our_times, 0.5) / percentile(floor_times, 0.5);
        const double p95 = percentile(our_times, 0.95) / percentile(floor_times, 0.95);
        const bool met = median <= 1.1 && p95 <= 1.3;
        // One missed size fails the whole run, yet the later sizes are still measured and printed.
        all_met = all_met && met;
        std::printf("%ux%u: ours median %.3f p95 %.3f ms, floor median %.3f p95 %.3f ms, "
                    "ratio %.3f (target 1.1) p95 %.3f (target 1.3) %s, load %s\n",
                    size.width, size.height, percentile(our_times, 0.5),
                    percentile(our_times, 0.95), percentile(floor_times, 0.5),
                    percentile(floor_times, 0.95), median, p95, met ? "met" : "MISSED",
                    load().c_str());
    }
    SDL_Quit();
    return all_met ? 0 : 1;
}
