// The slang preset runtime on llvmpipe through EGL surfaceless, each part against a floor taken
// in the same run, medians of 5:
// (a) loading a three-pass preset cold (empty disk cache) and again from the cache, against the
//     same work done bare: the six stages through glslang and SPIRV-Cross's own libraries with
//     the chain's options (their sampled textures reflected too), on up to four threads as the
//     chain compiles them, then the three programs compiled and linked by GL; targets cold at
//     most 1.25 times the floor (the chain also reads the preset and writes its disk cache),
//     cached at most 0.5 times (a cached load still compiles and links the GL programs);
// (b) a 1920x1080 frame through that preset, against a bare GL program drawing the same passes
//     from the floor's GLSL into framebuffers of the same sizes; target at most 1.15 times;
// (c) gl::read_frame of a 640x480 framebuffer against a bare glReadPixels; at most 1.05 times.
#include "gl/gl.h"
#include "log/log.h"
#include "shaders/chain.h"
#include "shaders/preset.h"
#include "shaders/source.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace sh = vt::retro_player::shaders;
namespace gl = vt::retro_player::gl;
using Clock = std::chrono::steady_clock;

// An odd count, so the median is a figure that was really measured: the third of five once sorted.
constexpr int kRuns = 5;

// The first field of /proc/loadavg, the one-minute average, kept as text because it is only
// printed. It goes next to each result so that a ratio taken on a busy machine can be recognised.
// If the file can't be read the string is empty.
std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

// Takes a copy, since sorting would otherwise reorder the caller's figures. With an even count it
// gives the upper of the two middle values. The list must not be empty, as the index would then be
// out of range.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The double keeps fractions of a millisecond, which parts (b) and (c) need because they divide
// the result by a number of frames or reads.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Turns the function pointer into the void* form that both GlFunctions::load and Chain::create are
// given here.
void* lookup(const char* name) {
    return reinterpret_cast<void*>(gl::get_proc_address(name));
}

// One stage as the chain compiles it, bare: Vulkan GLSL to SPIR-V (optimizer off), the sampled
// textures reflected, GLSL 3.30 with the uniform blocks as plain uniforms. Empty on a failure.
std::string bare_stage(const std::string& source, bool vertex, std::vector<std::string>& textures) {
    const EShLanguage language = vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(language);
    // glslang keeps the pointers handed to setStrings and doesn't copy the text, so both this
    // variable and the source must live until parse has run.
    const char* text = source.c_str();
    shader.setStrings(&text, 1);
    shader.setEnvInput(glslang::EShSourceGlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
    // The 100 is a fallback version for a source without a #version line. The same message flags
    // go to parse and link, so both apply the Vulkan and SPIR-V rules.
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) return {};
    // Declared after the shader so that it is destroyed before it, as glslang requires: the
    // program holds a pointer to the shader.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages)) return {};
    std::vector<unsigned> spirv;
    glslang::SpvOptions spv_options;
    spv_options.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &spv_options);

    // The context owns all that the calls below make from it: the parsed code, the compiler, the
    // resource list and the GLSL text. One destroy at the end frees them together, on success and
    // on failure.
    spvc_context context = nullptr;
    spvc_context_create(&context);
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_resources resources = nullptr;
    spvc_compiler_options options = nullptr;
    const char* glsl = nullptr;
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    // Each call needs the handle the one before it filled in, so the first failure stops the chain
    // and leaves glsl null. With TAKE_OWNERSHIP the parsed code passes to the compiler, so ir must
    // not be used for a second one.
    if (spvc_context_parse_spirv(context, spirv.data(), spirv.size(), &ir) == SPVC_SUCCESS &&
        spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir,
                                     SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) == SPVC_SUCCESS &&
        spvc_compiler_create_shader_resources(compiler, &resources) == SPVC_SUCCESS &&
        spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE,
                                                  &list, &count) == SPVC_SUCCESS &&
        spvc_compiler_create_compiler_options(compiler, &options) == SPVC_SUCCESS) {
        // The names belong to the context, so they are copied into strings that outlive it.
        for (size_t i = 0; i < count; ++i)
            textures.emplace_back(list[i].name);
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
        // Without this extension the GLSL carries no binding numbers for its samplers, which is
        // why the floor sets the unit of Source itself with Uniform1i.
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION,
                                       SPVC_FALSE);
        // The block members become plain uniforms with dotted names. Main looks them up as
        // "global.MVP" and "params.SourceSize", and would not find them if they stayed in a
        // uniform buffer.
        spvc_compiler_options_set_bool(
            options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
        spvc_compiler_install_compiler_options(compiler, options);
        spvc_compiler_compile(compiler, &glsl);
    }
    // The text is copied out before the context that owns it is destroyed. A failure in any step
    // above arrives here as a null pointer and leaves as an empty string.
    std::string out = glsl ? glsl : "";
    spvc_context_destroy(context);
    return out;
}

// The stages (vertex, fragment, vertex, …) on up to four threads; false when one failed.
bool bare_stages(const std::vector<std::string>& sources, std::vector<std::string>& glsl) {
    // All slots exist before the first thread starts, so each thread writes to its own element,
    // the vector never moves, and no lock is needed.
    glsl.assign(sources.size(), {});
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < std::min<std::size_t>(4, sources.size()); ++t)
        pool.emplace_back([&] {
            // The atomic counter gives each index to one thread. With six sources and four
            // threads, indexes 0 to 5 are handed out as threads come free, then each thread draws
            // one more that is too large and stops, leaving the counter at 10.
            for (std::size_t i; (i = next++) < sources.size();) {
                std::vector<std::string> textures;
                // Even indexes are vertex stages and odd ones fragment stages, so the caller must
                // keep that order. The texture names are dropped afterwards; collecting them is
                // part of the work being timed.
                glsl[i] = bare_stage(sources[i], i % 2 == 0, textures);
                // A failure doesn't stop the other stages. The flag is read once all threads have
                // been joined.
                if (glsl[i].empty()) failed = true;
            }
        });
    for (auto& t : pool)
        t.join();
    return !failed;
}

// A GL program of the two stages' GLSL; 0 when it doesn't link.
GLuint link_program(sh::GlFunctions& g, const std::string& vertex, const std::string& fragment) {
    const GLuint program = g.CreateProgram();
    // The pairs hold pointers to the sources, so the strings aren't copied inside the timed part.
    for (const auto& [kind, src] :
         {std::pair{GL_VERTEX_SHADER, &vertex}, std::pair{GL_FRAGMENT_SHADER, &fragment}}) {
        const GLuint s = g.CreateShader(kind);
        const char* c = src->c_str();
        g.ShaderSource(s, 1, &c, nullptr);
        g.CompileShader(s);
        g.AttachShader(program, s);
        // GL only marks an attached shader for deletion, so it stays usable for the link and goes
        // away together with the program.
        g.DeleteShader(s);
    }
    g.LinkProgram(program);
    GLint ok = 0;
    // Compile results aren't asked for one by one: a stage that didn't compile makes the link
    // fail, and this one check catches it.
    g.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    g.DeleteProgram(program);
    return 0;
}

std::string slang(const std::string& declarations, const std::string& body) {
    return "#version 450\n"
           "layout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;\n"
           "layout(push_constant) uniform Push { vec4 SourceSize; float STRENGTH; } params;\n"
           "#pragma parameter STRENGTH \"Strength\" 0.5 0.0 1.0 0.05\n" +
           declarations +
           "#pragma stage vertex\n"
           "layout(location = 0) in vec4 Position;\n"
           "layout(location = 1) in vec2 TexCoord;\n"
           "layout(location = 0) out vec2 vTexCoord;\n"
           "void main() { gl_Position = global.MVP * Position; vTexCoord = TexCoord; }\n"
           "#pragma stage fragment\n"
           "layout(location = 0) in vec2 vTexCoord;\n"
           "layout(location = 0) out vec4 FragColor;\n"
           "layout(set = 0, binding = 2) uniform sampler2D Source;\n"
           "void main() {\n" +
           body + "\n}\n";
}

// Three passes: a horizontal blur, a vertical blur mixed by a parameter, and scan lines.
void write_fixture(const fs::path& dir) {
    // Each stream below is a temporary that closes at the end of its statement, so the files are
    // complete on disk when this returns.
    fs::create_directories(dir);
    // SourceSize.z is one over the width, so d is one pixel sideways. The weights add up to 1,
    // which keeps the overall brightness.
    std::ofstream(dir / "blur_x.slang") << slang(
        "", "vec2 d = vec2(params.SourceSize.z, 0.0);\n"
            "FragColor = 0.25 * texture(Source, vTexCoord - d) + 0.5 * texture(Source, vTexCoord)"
            " + 0.25 * texture(Source, vTexCoord + d);");
    // At the preset's STRENGTH of 0.75, the result is three quarters blurred picture and one
    // quarter untouched.
    std::ofstream(dir / "blur_y.slang") << slang(
        "", "vec2 d = vec2(0.0, params.SourceSize.w);\n"
            "vec4 b = 0.25 * texture(Source, vTexCoord - d) + 0.5 * texture(Source, vTexCoord) +"
            " 0.25 * texture(Source, vTexCoord + d);\n"
            "FragColor = mix(texture(Source, vTexCoord), b, params.STRENGTH);");
    // Odd lines are darkened and even ones left alone: at a STRENGTH of 0.75 the factor is 1 - 0.3
    // * 0.75 = 0.775.
    std::ofstream(dir / "lines.slang") << slang(
        "", "float line = mod(floor(vTexCoord.y * params.SourceSize.y), 2.0);\n"
            "FragColor = texture(Source, vTexCoord) * (1.0 - 0.3 * line * params.STRENGTH);");
    // The floor repeats these settings by hand, linear filtering for the first two passes and a
    // STRENGTH of 0.75. A change here must be made in floor_frame too, or the two sides no longer
    // draw the same thing.
    std::ofstream(dir / "three.slangp")
        << "shaders = 3\nshader0 = blur_x.slang\nshader1 = blur_y.slang\nshader2 = lines.slang\n"
           "filter_linear0 = true\nfilter_linear1 = true\nSTRENGTH = 0.75\n";
}

// One pass of the bare program with its uniform locations. A location stays -1 when the linked
// program doesn't use that uniform, as can happen with STRENGTH in the horizontal blur, and GL
// ignores a value set at -1.
struct Floor {
    GLuint program = 0;
    GLint mvp = -1, source_size = -1, strength = -1, source = -1;
};

} // namespace

int main() {
    // A writable array, because mkdtemp replaces the six X's in place.
    char tmpl[] = "/tmp/vt-bench-shaders-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path dir = tmpl;
    vt::retro_player::log::open(dir.string());
    write_fixture(dir);
    retro_hw_render_callback request{};
    // A 3.3 core context fits the GLSL 3.30 that bare_stage writes.
    request.context_type = RETRO_HW_CONTEXT_OPENGL_CORE;
    request.version_major = 3;
    request.version_minor = 3;
    gl::accept_hw_render(request);
    if (auto made = gl::create_context(request, 640, 480, gl::Platform::Egl); !made) {
        std::fprintf(stderr, "%s\n", made.error().c_str());
        return 1;
    }
    sh::GlFunctions g;
    // A true result from load means failure here and ends the run.
    if (g.load(lookup)) return 1;
    const std::string preset_path = (dir / "three.slangp").string();
    const auto preset = sh::read_preset(preset_path, sh::preset_wildcards(preset_path));
    if (!preset) return 1;

    // (a) Loading.
    std::vector<std::string> stage_sources;
    // Puts pass p at 2p (vertex) and 2p + 1 (fragment), the order bare_stages and the link loops
    // count on. The files are read before the clock starts, so the bare time holds no file access.
    for (const char* name : {"blur_x", "blur_y", "lines"}) {
        const auto source = sh::read_source((dir / (std::string(name) + ".slang")).string());
        stage_sources.push_back(source->vertex);
        stage_sources.push_back(source->fragment);
    }
    // glslang needs this once per process before the first shader is parsed. Here it also stays
    // out of the bare timing.
    glslang::InitializeProcess();
    std::vector<std::string> floor_glsl;
    std::vector<double> cold, cached, tools;
    for (int r = 0; r < kRuns; ++r) {
        // A new directory name in each run, cache0 to cache4, makes the first load of that run a
        // cold one. Part (b) uses cache0 again.
        const std::string cache = (dir / ("cache" + std::to_string(r))).string();
        auto start = Clock::now();
        auto chain = sh::Chain::create(*preset, lookup, cache);
        cold.push_back(ms_since(start));
        if (!chain) {
            std::fprintf(stderr, "%s\n", chain.error().c_str());
            return 1;
        }
        // This resets the pointer inside the result, so the chain itself is destroyed, and it
        // happens before the clock is started again.
        chain->reset();
        start = Clock::now();
        auto again = sh::Chain::create(*preset, lookup, cache);
        cached.push_back(ms_since(start));
        // Without this check, a cache that failed to take would go unnoticed and a second cold
        // load would be timed as a cached one.
        if (!again || !(*again)->from_cache()) return 1;
        again->reset();
        start = Clock::now();
        if (!bare_stages(stage_sources, floor_glsl)) {
            std::fprintf(stderr, "the floor's stages don't compile\n");
            return 1;
        }
        GLuint programs[3];
        // Linking stays on this thread, where the GL context is current; the worker threads do no
        // GL work.
        for (int p = 0; p < 3; ++p)
            if (!(programs[p] = link_program(g, floor_glsl[2 * p], floor_glsl[2 * p + 1]))) {
                std::fprintf(stderr, "the floor's pass %d doesn't link\n", p);
                return 1;
            }
        // The time is taken before the programs are deleted, so cleaning up isn't counted. The
        // GLSL in floor_glsl is kept, and part (b) links the last run's text again.
        tools.push_back(ms_since(start));
        for (const GLuint p : programs)
            g.DeleteProgram(p);
    }
    // With a bare median of 40 ms, the cold load may take up to 50 ms and the cached one up to 20
    // ms.
    const double a_cold = median(cold), a_cached = median(cached), a_floor = median(tools);
    std::printf("(a) load, load %s: cold %.2f ms, cached %.2f ms, bare %.2f ms: cold %.3fx "
                "(target <= 1.25), cached %.3fx (target <= 0.5)\n",
                load().c_str(), a_cold, a_cached, a_floor, a_cold / a_floor, a_cached / a_floor);

    // (b) A 1920x1080 frame.
    constexpr std::uint32_t W = 1920, H = 1080;
    std::vector<std::uint32_t> pixels(std::size_t{W} * H);
    // Multiplying the index scatters the colours, so neighbouring pixels differ, and the fixed
    // formula gives the same picture in each run. The top byte is forced to full alpha: pixel 1
    // becomes 0xFF3779B1.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u);
    GLuint input = 0;
    g.GenTextures(1, &input);
    g.BindTexture(GL_TEXTURE_2D, input);
    // BGRA with the reversed packed type reads each word as 0xAARRGGBB, which is how the pixels
    // above are built.
    g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 pixels.data());
    auto chain = sh::Chain::create(*preset, lookup, (dir / "cache0").string());
    if (!chain) return 1;
    sh::FrameOptions frame;
    frame.texture = input;
    frame.width = W;
    frame.height = H;
    frame.viewport_width = W;
    frame.viewport_height = H;
    // The floor takes its matrix from the same call, so both sides transform their vertices alike.
    frame.mvp = sh::quarter_turn_mvp(0);

    // The floor: the bare stages' GLSL linked, the same three draws into three framebuffers.
    std::vector<Floor> floors;
    for (int p = 0; p < 3; ++p) {
        Floor f;
        f.program = link_program(g, floor_glsl[2 * p], floor_glsl[2 * p + 1]);
        if (!f.program) {
            std::fprintf(stderr, "the floor's pass %d doesn't link\n", p);
            return 1;
        }
        f.mvp = g.GetUniformLocation(f.program, "global.MVP");
        f.source_size = g.GetUniformLocation(f.program, "params.SourceSize");
        f.strength = g.GetUniformLocation(f.program, "params.STRENGTH");
        f.source = g.GetUniformLocation(f.program, "Source");
        floors.push_back(f);
    }
    GLuint targets[3], fbos[3], vao = 0, vbo = 0, linear = 0, nearest = 0;
    g.GenTextures(3, targets);
    g.GenFramebuffers(3, fbos);
    for (int p = 0; p < 3; ++p) {
        g.BindTexture(GL_TEXTURE_2D, targets[p]);
        // A null pointer reserves storage without uploading anything; the passes fill it.
        g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g.BindFramebuffer(GL_FRAMEBUFFER, fbos[p]);
        g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targets[p], 0);
    }
    static constexpr float kQuad[] = {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,
                                      1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1};
    g.GenVertexArrays(1, &vao);
    g.BindVertexArray(vao);
    g.GenBuffers(1, &vbo);
    g.BindBuffer(GL_ARRAY_BUFFER, vbo);
    g.BufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    // A vertex is 24 bytes apart from the next: four floats for Position, then from byte 16 two
    // floats for TexCoord.
    g.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 24, nullptr);
    g.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
    g.EnableVertexAttribArray(0);
    g.EnableVertexAttribArray(1);
    // The vertex array remembers the set-up above. Unbinding it keeps later attribute calls from
    // changing it by accident.
    g.BindVertexArray(0);
    // A bound sampler overrides the texture's own settings. The textures here rely on that: they
    // have one level and no filter set, and GL's default filter would expect mipmaps and treat
    // them as incomplete.
    for (auto* s : {&linear, &nearest}) {
        g.GenSamplers(1, s);
        const GLint filter = s == &linear ? GL_LINEAR : GL_NEAREST;
        g.SamplerParameteri(*s, GL_TEXTURE_MIN_FILTER, filter);
        g.SamplerParameteri(*s, GL_TEXTURE_MAG_FILTER, filter);
        g.SamplerParameteri(*s, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        g.SamplerParameteri(*s, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    }
    // Each pass reads what the one before it drew: the first takes the input picture, the next
    // ones the previous target. The finished frame ends up in fbos[2].
    const auto floor_frame = [&] {
        const auto mvp = sh::quarter_turn_mvp(0);
        GLuint source = input;
        for (int p = 0; p < 3; ++p) {
            g.BindFramebuffer(GL_FRAMEBUFFER, fbos[p]);
            g.Viewport(0, 0, W, H);
            g.ClearColor(0, 0, 0, 0);
            g.Clear(GL_COLOR_BUFFER_BIT);
            g.UseProgram(floors[p].program);
            g.UniformMatrix4fv(floors[p].mvp, 1, GL_FALSE, mvp.data());
            g.Uniform4f(floors[p].source_size, W, H, 1.0f / W, 1.0f / H);
            g.Uniform1f(floors[p].strength, 0.75f);
            g.Uniform1i(floors[p].source, 0);
            g.ActiveTexture(GL_TEXTURE0);
            g.BindTexture(GL_TEXTURE_2D, source);
            // Linear for passes 0 and 1 and nearest for the last, as the preset asks.
            g.BindSampler(0, p < 2 ? linear : nearest);
            g.BindVertexArray(vao);
            g.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            source = targets[p];
        }
        g.BindFramebuffer(GL_FRAMEBUFFER, 0);
    };
    // The finish after each frame makes the time the GPU's as well as ours.
    std::uint32_t pixel = 0;
    // ReadPixels into ordinary memory can't return before the drawing it depends on is done, so
    // reading a single pixel is enough to wait for the frame. Binding 0 afterwards resets both the
    // read and the draw framebuffer.
    const auto finish = [&](GLuint framebuffer) {
        g.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        g.ReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
        g.BindFramebuffer(GL_FRAMEBUFFER, 0);
    };
    std::vector<double> ours_frames, floor_frames;
    // Both sides take turns within a run, so a change in machine load touches both. A figure is
    // the mean of 20 frames, and the median is taken over five such means.
    for (int r = 0; r < kRuns; ++r) {
        constexpr int kFrames = 20;
        auto start = Clock::now();
        for (int f = 0; f < kFrames; ++f) {
            frame.frame_count = static_cast<std::uint64_t>(f);
            const auto picture = (*chain)->run(frame);
            if (!picture) return 1;
            finish(picture->framebuffer);
        }
        ours_frames.push_back(ms_since(start) / kFrames);
        start = Clock::now();
        for (int f = 0; f < kFrames; ++f) {
            floor_frame();
            finish(fbos[2]);
        }
        floor_frames.push_back(ms_since(start) / kFrames);
    }
    const double b_ours = median(ours_frames), b_floor = median(floor_frames);
    std::printf("(b) 1920x1080 frame, load %s: ours %.3f ms, bare %.3f ms: %.3fx (target <= "
                "1.15)\n",
                load().c_str(), b_ours, b_floor, b_ours / b_floor);
    // The chain has to go while its context still exists, as part (c) begins by releasing that
    // context.
    chain->reset();

    // (c) The read-back of a core's framebuffer, drawn bottom-up (turned while read) and top-down.
    for (const bool bottom_left : {true, false}) {
        // A context is made afresh for each origin, so the old one is released first. The function
        // table g isn't loaded again; its pointers go on serving the new context.
        gl::release();
        request.bottom_left_origin = bottom_left;
        if (!gl::create_context(request, 640, 480, gl::Platform::Egl)) return 1;
        std::vector<std::uint32_t> read;
        // One 32-bit word per pixel, matching the four bytes that BGRA with unsigned bytes writes.
        std::vector<std::uint32_t> bare(640 * 480);
        std::vector<double> ours_reads, bare_reads;
        const GLuint core_fbo = static_cast<GLuint>(gl::current_framebuffer());
        for (int r = 0; r < kRuns; ++r) {
            constexpr int kReads = 200;
            auto start = Clock::now();
            for (int i = 0; i < kReads; ++i)
                gl::read_frame(640, 480, read);
            ours_reads.push_back(ms_since(start) / kReads);
            start = Clock::now();
            for (int i = 0; i < kReads; ++i) {
                // The bare side binds its framebuffer before each read, so that small cost is
                // counted too. It copies rows as they lie for both origins, so in the bottom-left
                // case the turning counts against read_frame alone.
                g.BindFramebuffer(GL_READ_FRAMEBUFFER, core_fbo);
                g.ReadPixels(0, 0, 640, 480, GL_BGRA, GL_UNSIGNED_BYTE, bare.data());
            }
            bare_reads.push_back(ms_since(start) / kReads);
        }
        const double c_ours = median(ours_reads), c_floor = median(bare_reads);
        std::printf("(c) read_frame 640x480 %s, load %s: ours %.3f ms, bare glReadPixels %.3f "
                    "ms: %.3fx (target <= 1.05)\n",
                    bottom_left ? "bottom-left origin" : "top-left origin", load().c_str(), c_ours,
                    c_floor, c_ours / c_floor);
    }
    // The context is released before the directory is removed. The ratios are only printed, so a
    // missed target doesn't change the exit code.
    gl::release();
    fs::remove_all(dir);
    return 0;
}
