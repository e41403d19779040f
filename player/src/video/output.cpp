/*
 * Puts a core's frames on screen through OpenGL 3.3 and SDL. Uploads only store the frame and
 * overlay textures; present later lays them out, draws them and hands the result to the pacing
 * code through a SwapTarget. The shared state sits in VideoOutput: texture names and sizes, a
 * countdown of bar clears, and a queue of GPU fences that each swap adds to and the latency wait
 * takes from. When a shader chain is loaded it draws the picture, and the built-in program takes
 * over if the chain fails. create must have succeeded before the other calls that reach OpenGL,
 * and those make the output's context current first.
 */
#include "video/video.h"

#include "log/log.h"
#include "shaders/compile.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vt::retro_player::video {

namespace {

// Buffers a swap chain may rotate through (double and triple buffering, with one to spare).
constexpr std::uint32_t kSwapBuffers = 4;

// The whole-viewport triangle, turned counter-clockwise by quarter turns; uv (0, 0) is the
// picture's top-left corner, which the first uploaded row holds.
constexpr const char* kVertexShader = R"(#version 330 core
uniform vec4 scale; // uv_scale.xy, quarter_turns, pad
out vec2 uv;
void main() {
    vec2 t = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = t * scale.xy;
    vec2 p = t * vec2(2.0, -2.0) + vec2(-1.0, 1.0);
    float a = scale.z * 1.5707963;
    float c = cos(a), s = sin(a);
    gl_Position = vec4(p.x * c - p.y * s, p.x * s + p.y * c, 0.0, 1.0);
}
)";
constexpr const char* kPixelShader = R"(#version 330 core
uniform vec4 scale;
uniform sampler2D frame;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(frame, uv); } // opaque through the texture's alpha swizzle
)";
// White text from the red channel on a see-through dark box.
constexpr const char* kOverlayShader = R"(#version 330 core
uniform vec4 scale;
uniform sampler2D frame;
in vec2 uv;
out vec4 colour;
void main() {
    float t = texture(frame, uv).r;
    colour = vec4(t, t, t, 0.62 + 0.38 * t);
}
)";

// The caller owns the returned shader and must delete it; on failure it is deleted here. The log
// buffer starts zeroed and one byte is held back, so up to 1023 characters of the driver's message
// stay terminated.
tl::expected<GLuint, std::string> compile(const Gl& gl, GLenum kind, const char* source) {
    const GLuint shader = gl.CreateShader(kind);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char text[1024] = {};
    gl.GetShaderInfoLog(shader, sizeof text - 1, nullptr, text);
    gl.DeleteShader(shader);
    return tl::unexpected("shader: " + std::string(text));
}

// Borrows the vertex shader, so one compiled copy serves several programs; the fragment shader is
// made and released here.
tl::expected<GLuint, std::string> link(const Gl& gl, GLuint vertex, const char* pixel_source) {
    auto pixel = compile(gl, GL_FRAGMENT_SHADER, pixel_source);
    if (!pixel) return tl::unexpected(pixel.error());
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, *pixel);
    gl.LinkProgram(program);
    // Deleting an attached shader only marks it: it goes when the program does, so the program
    // stays usable and neither return path has to release it.
    gl.DeleteShader(*pixel);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    char text[1024] = {};
    gl.GetProgramInfoLog(program, sizeof text - 1, nullptr, text);
    gl.DeleteProgram(program);
    return tl::unexpected("shader: " + std::string(text));
}

// A bound sampler object overrides the texture's own filter and wrap settings, so the same frame
// texture can be drawn sharp or smooth without being touched. Clamping keeps the linear filter
// from mixing the opposite edge into the border pixels.
GLuint make_sampler(const Gl& gl, GLint filter) {
    GLuint sampler = 0;
    gl.GenSamplers(1, &sampler);
    gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return sampler;
}

// Leaves the texture bound, which upload_frame relies on to set the swizzle afterwards. A fresh
// upload allocates storage; otherwise the size must equal that of the existing storage, as the
// pixels are written over it.
void upload_texture(const Gl& gl, GLuint texture, bool fresh, const std::uint32_t* pixels,
                    std::uint32_t width, std::uint32_t height) {
    gl.BindTexture(GL_TEXTURE_2D, texture);
    // Rows are tightly packed 32-bit words; a row length left over from another upload in this
    // context would skew the picture.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (fresh) {
        // Only level 0 is ever filled, so the limit keeps the texture complete even under a filter
        // that uses mipmaps.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // BGRA with the reversed packed type takes blue from the lowest byte of each word:
        // 0xFF102030 becomes red 0x10, green 0x20, blue 0x30, with no conversion on the CPU.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width),
                      static_cast<GLsizei>(height), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                      pixels);
    } else {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width),
                         static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                         pixels);
    }
}

// A rectangle from the top-left as OpenGL's bottom-left viewport.
void set_viewport(const VideoOutput& out, float x, float y, float width, float height) {
    // With a back height of 1080, a box at y 16 and 100 high gets its lower edge at 1080 - 16 -
    // 100 = 964 from the bottom.
    out.gl.Viewport(static_cast<GLint>(x),
                    static_cast<GLint>(static_cast<float>(out.back_height) - y - height),
                    static_cast<GLsizei>(width), static_cast<GLsizei>(height));
}

void clear_black(const VideoOutput& out) {
    out.gl.ClearColor(0, 0, 0, 1);
    out.gl.Clear(GL_COLOR_BUFFER_BIT);
}

// Black around the picture only: the picture's triangle covers its viewport whatever the turn,
// so clearing the bars leaves the same screen as clearing all of it, for a fraction of the cost.
void clear_around(const VideoOutput& out, const ViewRect& view) {
    // Edges are clamped to the window, so a view larger than it gives empty bars instead of
    // negative ones. For a 1440x1080 view at x 240 in 1920x1080, top and bottom come out empty and
    // are skipped, leaving two side bars 240 wide.
    const float W = static_cast<float>(out.back_width), H = static_cast<float>(out.back_height);
    const float left = std::clamp(view.x, 0.0f, W), top = std::clamp(view.y, 0.0f, H);
    const float right = std::clamp(view.x + view.width, 0.0f, W);
    const float bottom = std::clamp(view.y + view.height, 0.0f, H);
    // The top and bottom bars take the full width and the side bars only the height between them,
    // so no pixel is cleared twice.
    const ViewRect bars[] = {{0, 0, W, top},
                             {0, bottom, W, H - bottom},
                             {0, top, left, bottom - top},
                             {right, top, W - right, bottom - top}};
    out.gl.ClearColor(0, 0, 0, 1);
    // A clear ignores the viewport and obeys only the scissor box. The test must go off again
    // after the loop, or later drawing would be cut to the last bar.
    out.gl.Enable(GL_SCISSOR_TEST);
    for (const ViewRect& bar : bars) {
        if (bar.width <= 0 || bar.height <= 0) continue;
        out.gl.Scissor(static_cast<GLint>(bar.x), static_cast<GLint>(H - bar.y - bar.height),
                       static_cast<GLsizei>(bar.width), static_cast<GLsizei>(bar.height));
        out.gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    out.gl.Disable(GL_SCISSOR_TEST);
}

// The output's context current again: a hardware-rendered core's is current while it runs (SDL
// does nothing when it is current already).
void use_context(const VideoOutput& out) {
    if (out.context) SDL_GL_MakeCurrent(out.window, static_cast<SDL_GLContext>(out.context));
}

// The hands of the pacing code: present_frames picks intervals and swaps through it. It holds
// nothing but a reference, all state being in VideoOutput, so a temporary one can be made wherever
// it is needed.
class GlSwap final : public SwapTarget {
  public:
    explicit GlSwap(VideoOutput& out) : out_(out) {}
    void set_interval(int interval) override {
        // current_interval has to mirror what SDL was last told; an interval set elsewhere without
        // recording it would make this skip a needed change.
        if (interval == out_.current_interval) return;
        SDL_GL_SetSwapInterval(interval);
        out_.current_interval = interval;
    }
    void swap() override {
        SDL_GL_SwapWindow(out_.window);
        // The fence signals once the GPU has finished all commands issued before it, this swap's
        // frame included. wait_for_latency removes at most one per call, so more swaps than waits
        // would otherwise let the list grow.
        out_.in_flight.push_back(out_.gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
        while (out_.in_flight.size() > 8) { // nobody waited: keep the list short
            out_.gl.DeleteSync(out_.in_flight.front());
            out_.in_flight.pop_front();
        }
    }
    void wait_latency() override {
        if (out_.in_flight.empty()) return;
        // The limit is in nanoseconds: 100,000,000 is 0.1 s. The flush bit makes sure the fence
        // itself reaches the GPU, or the wait could run to its limit. The fence is dropped even
        // after a timeout, so a stalled GPU costs at most that long per call.
        out_.gl.ClientWaitSync(out_.in_flight.front(), GL_SYNC_FLUSH_COMMANDS_BIT, 100'000'000);
        out_.gl.DeleteSync(out_.in_flight.front());
        out_.in_flight.pop_front();
    }
    void clear_black() override {
        out_.gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        out_.gl.Viewport(0, 0, static_cast<GLsizei>(out_.back_width),
                         static_cast<GLsizei>(out_.back_height));
        // Qualified because this method's own name hides the namespace's function.
        video::clear_black(out_);
    }

  private:
    VideoOutput& out_;
};

// No vertex buffer is involved: the shader derives three corners from gl_VertexID, but a core
// profile still needs a vertex array bound to draw. The program is made current first because
// Uniform4f writes to the program in use.
void draw(const VideoOutput& out, GLuint program, GLint scale, GLuint texture, GLuint sampler,
          std::uint32_t quarter_turns) {
    out.gl.UseProgram(program);
    // With scale 1 the corners get uv (0, 0), (2, 0) and (0, 2); the part beyond the viewport is
    // clipped away, leaving exactly 0 to 1 across it.
    out.gl.Uniform4f(scale, 1.0f, 1.0f, static_cast<float>(quarter_turns), 0.0f);
    out.gl.ActiveTexture(GL_TEXTURE0);
    out.gl.BindTexture(GL_TEXTURE_2D, texture);
    out.gl.BindSampler(0, sampler);
    out.gl.BindVertexArray(out.vertex_array);
    out.gl.DrawArrays(GL_TRIANGLES, 0, 3);
}

// The frame through the preset's passes at the viewport's size, copied into the viewport. A
// failure is logged once and drops the chain: false, and the plain picture is drawn instead.
bool draw_through_chain(VideoOutput& out, const ViewRect& view) {
    // At least 1, so a collapsed view neither asks the chain for a zero-sized picture nor divides
    // by zero in the aspect below.
    const auto side = [](float v) {
        return static_cast<std::uint32_t>(std::clamp(std::round(v), 1.0f, 4294967295.0f));
    };
    shaders::FrameOptions frame;
    frame.texture = out.frame_texture;
    frame.width = out.texture_width;
    frame.height = out.texture_height;
    frame.viewport_width = side(view.width);
    frame.viewport_height = side(view.height);
    frame.mvp = shaders::quarter_turn_mvp(out.quarter_turns);
    frame.frame_count = out.frames_presented;
    frame.frame_direction = out.rewinding ? -1 : 1;
    frame.rotation = out.quarter_turns;
    frame.original_aspect =
        static_cast<float>(frame.viewport_width) / static_cast<float>(frame.viewport_height);
    // Microseconds per frame: 60 frames per second gives 16,666 after the fraction is cut. Rates
    // below 1 count as 1, which avoids dividing by zero.
    frame.frame_time_delta = static_cast<std::uint32_t>(
        std::min(1'000'000.0 / std::max(double{out.frames_per_second}, 1.0), 4294967295.0));
    const auto picture = out.chain->run(frame);
    if (!picture) {
        log::write_line("shader stopped working: " + picture.error());
        // With the chain gone, this frame and the following ones take the plain path until
        // set_shader builds another. The window's framebuffer is bound again because the passes
        // may have stopped with another one bound.
        out.chain.reset();
        out.gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    }
    // The picture's first row is its top: copied upside down into OpenGL's bottom-left space.
    const auto& gl = out.chain->gl();
    const auto x = static_cast<GLint>(std::max(view.x, 0.0f));
    const auto top =
        static_cast<GLint>(out.back_height) - static_cast<GLint>(std::max(view.y, 0.0f));
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, picture->framebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The destination's first y is the larger one, which flips the copy. With back height 1080,
    // view y 60 and height 960, source row 0 lands at 1020 and the last row at 60.
    gl.BlitFramebuffer(
        0, 0, static_cast<GLint>(picture->width), static_cast<GLint>(picture->height), x, top,
        x + static_cast<GLint>(frame.viewport_width),
        top - static_cast<GLint>(frame.viewport_height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binds both the read and the draw target, so the chain's framebuffer doesn't stay behind as
    // the read source.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

} // namespace

VideoOutput::~VideoOutput() {
    if (!context) return;
    SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context));
    // Has to happen here: members are destroyed after this body, when the context its GL objects
    // belong to is already gone.
    chain.reset();
    for (GLsync fence : in_flight)
        gl.DeleteSync(fence);
    const GLuint textures[] = {frame_texture, overlay_texture};
    // OpenGL ignores names that are 0, so an output that never had a frame or an overlay needs no
    // check.
    gl.DeleteTextures(2, textures);
    const GLuint samplers[] = {point_sampler, linear_sampler};
    gl.DeleteSamplers(2, samplers);
    gl.DeleteVertexArrays(1, &vertex_array);
    gl.DeleteProgram(program);
    gl.DeleteProgram(overlay_program);
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

tl::expected<std::unique_ptr<VideoOutput>, std::string>
create(SDL_Window* window, std::uint32_t width, std::uint32_t height, std::uint32_t max_latency) {
    // SDL reads these attributes when the context is created, so they come before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    auto out = std::make_unique<VideoOutput>();
    out->window = window;
    out->context = SDL_GL_CreateContext(window);
    if (!out->context)
        return tl::unexpected("OpenGL 3.3 isn't available: " + std::string(SDL_GetError()));
    if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(out->context)) != 0)
        return tl::unexpected("OpenGL 3.3 isn't available: " + std::string(SDL_GetError()));
    if (const char* missing = out->gl.load(SDL_GL_GetProcAddress))
        return tl::unexpected("OpenGL 3.3 isn't available: no " + std::string(missing));
    const Gl& gl = out->gl;
    auto vertex = compile(gl, GL_VERTEX_SHADER, kVertexShader);
    if (!vertex) return tl::unexpected(vertex.error());
    auto program = link(gl, *vertex, kPixelShader);
    // When the first link failed this only copies its error, and the vertex shader can be released
    // in one place before either error is returned.
    auto overlay = program ? link(gl, *vertex, kOverlayShader) : program;
    gl.DeleteShader(*vertex);
    if (!program) return tl::unexpected(program.error());
    if (!overlay) return tl::unexpected(overlay.error());
    out->program = *program;
    out->overlay_program = *overlay;
    out->program_scale = gl.GetUniformLocation(out->program, "scale");
    out->overlay_scale = gl.GetUniformLocation(out->overlay_program, "scale");
    // Uniform values stay with their program, so pointing the sampler at texture unit 0 once is
    // enough; draw binds its texture and sampler to that unit.
    for (const GLuint p : {out->program, out->overlay_program}) {
        gl.UseProgram(p);
        gl.Uniform1i(gl.GetUniformLocation(p, "frame"), 0);
    }
    gl.GenVertexArrays(1, &out->vertex_array);
    out->point_sampler = make_sampler(gl, GL_NEAREST);
    out->linear_sampler = make_sampler(gl, GL_LINEAR);
    out->back_width = width;
    out->back_height = height;
    // At 1, each frame waits for the one before it; larger values let that many frames queue up.
    out->max_latency = std::max(max_latency, 1u);
    // Adaptive sync (late frames tear) stands for the tearing presents of variable refresh.
    out->mode.tearing_supported = SDL_GL_SetSwapInterval(-1) == 0;
    // The probe above leaves adaptive sync switched on where it is supported, so plain sync is set
    // again and recorded for GlSwap.
    SDL_GL_SetSwapInterval(1);
    out->current_interval = 1;
    return out;
}

void resize_buffers(VideoOutput& output, std::uint32_t width, std::uint32_t height) {
    // The default framebuffer follows the window; only the size the viewport is laid out in
    // changes.
    output.back_width = width;
    output.back_height = height;
    // present notices only a changed picture rectangle by itself, so a new window size asks for
    // the clears outright.
    repaint_bars(output);
}

void repaint_bars(VideoOutput& output) {
    output.bar_clears_left = kSwapBuffers;
}

void upload_frame(VideoOutput& output, const std::uint32_t* pixels, std::size_t count,
                  std::uint32_t width, std::uint32_t height) {
    use_context(output);
    // A rejected frame leaves the previous one in place to be shown again. The product is taken in
    // size_t, since 65536 x 65536 would wrap to 0 in 32 bits.
    if (width == 0 || height == 0 || !pixels || count < std::size_t{width} * height) return;
    const bool fresh = output.frame_texture == 0 || output.texture_width != width ||
                       output.texture_height != height;
    if (output.frame_texture == 0) output.gl.GenTextures(1, &output.frame_texture);
    upload_texture(output.gl, output.frame_texture, fresh, pixels, width, height);
    // Swizzle belongs to the texture, so it holds for later same-size uploads, whatever the core
    // leaves in the top byte.
    if (fresh) output.gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE); // opaque
    output.texture_width = width;
    output.texture_height = height;
    output.frame_width = width;
    output.frame_height = height;
}

// Null or an unusable picture removes the overlay. The old texture goes first in either case, and
// present takes a texture name of 0 to mean there is nothing to blend.
void set_overlay(VideoOutput& output, const OverlayPicture* picture) {
    use_context(output);
    if (output.overlay_texture != 0) {
        output.gl.DeleteTextures(1, &output.overlay_texture);
        repaint_bars(output); // where the box stood over a bar
    }
    output.overlay_texture = 0;
    output.overlay_width = output.overlay_height = 0;
    if (!picture || picture->width == 0 || picture->height == 0 ||
        picture->pixels.size() < std::size_t{picture->width} * picture->height)
        return;
    output.gl.GenTextures(1, &output.overlay_texture);
    upload_texture(output.gl, output.overlay_texture, true, picture->pixels.data(), picture->width,
                   picture->height);
    output.overlay_width = picture->width;
    output.overlay_height = picture->height;
}

void shader_wildcards(shaders::Wildcards& context, const std::string& path) {
    shaders::add_preset_names(context, path);
}

// Needs no VideoOutput, so a preset can be read without touching the chain in use.
tl::expected<shaders::Preset, std::string> load_shader(const std::string& path) {
    shaders::Wildcards context;
    shader_wildcards(context, path);
    shaders::add_output_defaults(context);
    return shaders::read_preset(path, context);
}

void set_shader(VideoOutput& output, const std::optional<std::string>& path) {
    use_context(output);
    // Dropped before loading, so a preset that fails leaves the plain picture and not the earlier
    // shader. The requested path is kept even then, so a set shader with no chain means it
    // couldn't be used or stopped working.
    output.chain.reset();
    output.shader = path;
    if (!path) return;
    const auto start = std::chrono::steady_clock::now();
    // The chain is built only if the preset was read; an error from either step ends up in the
    // same result and the same log line.
    auto chain = load_shader(*path).and_then([](const shaders::Preset& preset) {
        return shaders::Chain::create(preset, SDL_GL_GetProcAddress, shaders::cache_folder());
    });
    if (!chain) {
        log::write_line("shader " + *path + " can't be used: " + chain.error());
        return;
    }
    output.chain = std::move(*chain);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    log::write_line("shader " + *path + " ready in " + std::to_string(ms) + " ms");
}

// With max_latency 2 and one swap per present, the third frame finds two fences and waits for the
// first; one is left, and the next present makes it two again.
void wait_for_latency(VideoOutput& output) {
    use_context(output);
    if (output.in_flight.size() < output.max_latency) return;
    GlSwap(output).wait_latency();
}

// Draws in a fixed order: bars, picture, overlay, then the swap. Later steps cover or blend over
// earlier ones, and a swap leaves the back buffer's contents undefined, so nothing may be drawn
// for this frame after it.
void present(VideoOutput& out) {
    if (!out.context) return;
    use_context(out);
    ++out.frames_presented;
    const Gl& gl = out.gl;
    // The chain's passes, among others, can leave another framebuffer or blending set, so both are
    // put back before drawing.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Disable(GL_BLEND);
    if (out.frame_texture == 0) {
        gl.Viewport(0, 0, static_cast<GLsizei>(out.back_width),
                    static_cast<GLsizei>(out.back_height));
        clear_black(out);
    } else {
        // base_width decides for both sides; without it the uploaded frame's size is used. These
        // sizes only steer the layout, and the texture is always drawn whole.
        std::uint32_t cw = out.base_width != 0 ? out.base_width : out.frame_width;
        std::uint32_t ch = out.base_width != 0 ? out.base_height : out.frame_height;
        auto [keep, aspect] = aspect_for(out.picture.aspect_index, out.picture.configured_aspect,
                                         out.core_aspect, cw, ch);
        // Odd turns lay the picture on its side: 256x224 is laid out as 224x256 and an aspect of
        // 4/3 becomes 3/4. An aspect of 0 is left alone, as it has no inverse.
        if (out.quarter_turns & 1) {
            if (aspect > 0) aspect = 1 / aspect;
            std::swap(cw, ch);
        }
        const ViewRect view = viewport_rect(out.back_width, out.back_height, cw, ch, keep, aspect,
                                            out.picture.integer_scale);
        // The overlay blends over what is under it, so the bars under it are cleared every frame.
        if (view != out.bars_for) {
            // Every buffer in the swap chain may still show the picture at its old place, so the
            // clears are spread over the next kSwapBuffers presents.
            out.bars_for = view;
            out.bar_clears_left = kSwapBuffers;
        }
        if (out.bar_clears_left > 0 || out.overlay_texture != 0) {
            clear_around(out, view);
            // A visible overlay gets here with the count already at 0, where an unsigned decrement
            // would wrap to 4294967295.
            if (out.bar_clears_left > 0) --out.bar_clears_left;
        }
        if (!out.chain || !draw_through_chain(out, view)) {
            set_viewport(out, view.x, view.y, view.width, view.height);
            draw(out, out.program, out.program_scale, out.frame_texture,
                 out.picture.smooth ? out.linear_sampler : out.point_sampler, out.quarter_turns);
        }
    }
    if (out.overlay_texture != 0) {
        // bars_for equals this frame's view by now, so the overlay follows the picture; before the
        // first frame it is still the default rectangle.
        const auto [x, y] = overlay_origin(out.bars_for, out.back_width, out.back_height,
                                           out.overlay_width, out.overlay_height);
        set_viewport(out, x, y, static_cast<float>(out.overlay_width),
                     static_cast<float>(out.overlay_height));
        gl.Enable(GL_BLEND);
        gl.BlendEquation(GL_FUNC_ADD);
        // Where there is no text the shader's alpha is 0.62, so 38 % of the picture shows through:
        // a value of 200 becomes 76. Full text has alpha 1 and covers it in white. The alpha
        // channel is taken from the source unblended.
        gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
        draw(out, out.overlay_program, out.overlay_scale, out.overlay_texture, out.point_sampler,
             0);
        gl.Disable(GL_BLEND);
    }
    GlSwap swap(out);
    present_frames(out.mode, swap);
}

} // namespace vt::retro_player::video
