/*
 * Builds a chain of shader passes from a preset and runs a frame through it with OpenGL. Creation
 * reads and compiles the shaders, loads the look-up textures, links one program per pass and turns
 * each uniform name it knows into a binding. Running walks the passes in order, sets those
 * bindings, draws into each pass's own target and hands that picture to the next pass as its
 * source. Earlier frames and earlier outputs are kept only if some binding asks for them.
 * Creating, running and destroying all need the same OpenGL context current.
 */
#include "shaders/chain.h"

#include "shaders/compile.h"
#include "shaders/source.h"

#include <png.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace vt::retro_player::shaders {

namespace {

// The order matters: is_texture treats Original and everything after it as a texture, so a new
// plain value belongs before Original and a new texture after it.
enum class What {
    Mvp,
    OutputSize,
    FinalViewportSize,
    OriginalSize,
    SourceSize,
    HistorySize,
    PassOutputSize,
    PassFeedbackSize,
    LutSize,
    FrameCount,
    FrameDirection,
    Rotation,
    OriginalAspect,
    FrameTimeDelta,
    Parameter,
    Original,
    Source,
    History,
    PassOutput,
    PassFeedback,
    LutTexture,
};

bool is_texture(What what) {
    return what >= What::Original;
}

// The highest OriginalHistory number a shader may use. Each step back costs a texture of the
// frame's size, so this also bounds the memory history can take.
constexpr std::size_t kMaxHistory = 32;

// Accepts a name only if it is the prefix followed by digits to the end: "PassOutput2" with
// "PassOutput" gives 2. "PassOutput", "PassOutput2x" and "PassOutputSize2" give nothing with that
// prefix, nor does a number too large for size_t.
std::optional<std::size_t> index_after(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
    std::size_t n = 0;
    const auto digits = name.substr(prefix.size());
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return n;
}

// Holds references only, so the three containers must outlive it. The look-up textures have to be
// loaded before names are resolved, because a match is returned as an index into them.
struct Names {
    const std::vector<std::optional<std::string>>& aliases;
    const std::vector<Chain::Lut>& luts;
    const std::map<std::string, float>& parameters;
};

// What a uniform's or texture's name stands for in pass `pass`; none for names the chain has no
// value for.
std::optional<std::pair<What, std::size_t>> resolve(std::string_view name, std::size_t pass,
                                                    const Names& names) {
    static const std::map<std::string_view, What, std::less<>> fixed = {
        {"MVP", What::Mvp},
        {"OutputSize", What::OutputSize},
        {"FinalViewportSize", What::FinalViewportSize},
        {"OriginalSize", What::OriginalSize},
        {"SourceSize", What::SourceSize},
        {"FrameCount", What::FrameCount},
        {"FrameDirection", What::FrameDirection},
        {"Rotation", What::Rotation},
        {"OriginalAspect", What::OriginalAspect},
        {"FrameTimeDelta", What::FrameTimeDelta},
        {"Original", What::Original},
        {"Source", What::Source},
    };
    // Built-in names win over numbered ones, then come aliases, look-up textures and last
    // parameters. An alias or parameter called "Source" is therefore never reached under that
    // name.
    if (const auto it = fixed.find(name); it != fixed.end()) return std::pair{it->second, 0};
    const auto indexed = [&](std::string_view prefix, What what,
                             std::size_t limit) -> std::optional<std::pair<What, std::size_t>> {
        const auto n = index_after(name, prefix);
        if (!n || *n >= limit) return std::nullopt;
        return std::pair{what, *n};
    };
    const std::size_t count = names.aliases.size();
    // Number 0 is the current frame, so OriginalHistorySize0 means OriginalSize. From 1 on the
    // index counts frames back and stays one-based in the binding.
    if (auto n = index_after(name, "OriginalHistorySize"); n && *n <= kMaxHistory)
        return *n == 0 ? std::pair{What::OriginalSize, std::size_t{0}}
                       : std::pair{What::HistorySize, *n};
    if (auto n = index_after(name, "OriginalHistory"); n && *n <= kMaxHistory)
        return *n == 0 ? std::pair{What::Original, std::size_t{0}} : std::pair{What::History, *n};
    // A pass can read the output only of passes before it, as later ones aren't drawn yet in this
    // frame. Feedback is last frame's picture, so there the limit is the number of passes, and a
    // pass may read its own.
    if (auto r = indexed("PassOutputSize", What::PassOutputSize, pass)) return r;
    if (auto r = indexed("PassFeedbackSize", What::PassFeedbackSize, count)) return r;
    if (auto r = indexed("PassOutput", What::PassOutput, pass)) return r;
    if (auto r = indexed("PassFeedback", What::PassFeedback, count)) return r;
    for (std::size_t i = 0; i < count; ++i) {
        if (!names.aliases[i]) continue;
        const std::string& alias = *names.aliases[i];
        if (name == alias && i < pass) return std::pair{What::PassOutput, i};
        if (name == alias + "Size" && i < pass) return std::pair{What::PassOutputSize, i};
        if (name == alias + "Feedback") return std::pair{What::PassFeedback, i};
        if (name == alias + "FeedbackSize") return std::pair{What::PassFeedbackSize, i};
    }
    for (std::size_t i = 0; i < names.luts.size(); ++i) {
        if (name == names.luts[i].name) return std::pair{What::LutTexture, i};
        if (name == names.luts[i].name + "Size") return std::pair{What::LutSize, i};
    }
    // The index is unused for a parameter; its value is looked up by name when the binding is
    // made.
    if (names.parameters.contains(std::string(name))) return std::pair{What::Parameter, 0};
    return std::nullopt;
}

struct Format {
    GLenum internal, format, type;
};

std::optional<Format> format_named(std::string_view name) {
    static const std::map<std::string_view, Format, std::less<>> formats = {
        {"R8G8B8A8_UNORM", {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}},
        {"R8G8B8A8_SRGB", {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE}},
        {"R16G16B16A16_SFLOAT", {GL_RGBA16F, GL_RGBA, GL_FLOAT}},
        {"R32G32B32A32_SFLOAT", {GL_RGBA32F, GL_RGBA, GL_FLOAT}},
        {"A2B10G10R10_UNORM_PACK32", {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV}},
        {"R8_UNORM", {GL_R8, GL_RED, GL_UNSIGNED_BYTE}},
        {"R8G8_UNORM", {GL_RG8, GL_RG, GL_UNSIGNED_BYTE}},
        {"R16_SFLOAT", {GL_R16F, GL_RED, GL_FLOAT}},
        {"R16G16_SFLOAT", {GL_RG16F, GL_RG, GL_FLOAT}},
        {"R32_SFLOAT", {GL_R32F, GL_RED, GL_FLOAT}},
        {"R32G32_SFLOAT", {GL_RG32F, GL_RG, GL_FLOAT}},
    };
    const auto it = formats.find(name);
    if (it == formats.end()) return std::nullopt;
    return it->second;
}

// Finds the upload format and type that go with an internal format by going through the names
// format_named knows. Each name listed here must be in that table, because the result is
// dereferenced without a test. An unlisted format falls back to plain RGBA8.
Format format_of(GLenum internal) {
    for (const char* name :
         {"R8G8B8A8_UNORM", "R8G8B8A8_SRGB", "R16G16B16A16_SFLOAT", "R32G32B32A32_SFLOAT",
          "A2B10G10R10_UNORM_PACK32", "R8_UNORM", "R8G8_UNORM", "R16_SFLOAT", "R16G16_SFLOAT",
          "R32_SFLOAT", "R32G32_SFLOAT"})
        if (format_named(name)->internal == internal) return *format_named(name);
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

GLint wrap_gl(Wrap wrap) {
    switch (wrap) {
    case Wrap::ClampToEdge:
        return GL_CLAMP_TO_EDGE;
    case Wrap::Repeat:
        return GL_REPEAT;
    case Wrap::MirroredRepeat:
        return GL_MIRRORED_REPEAT;
    // Any other wrap value means the border. No border colour is set on the samplers, so it keeps
    // OpenGL's default, transparent black.
    default:
        return GL_CLAMP_TO_BORDER;
    }
}

// `program` says which kind of object the handle is, since OpenGL has a separate query for each.
// The buffer starts zeroed and its last byte is withheld, so the text ends in a zero even if the
// log is cut.
std::string info_log(const GlFunctions& gl, GLuint object, bool program) {
    char text[2048] = {};
    if (program)
        gl.GetProgramInfoLog(object, sizeof text - 1, nullptr, text);
    else
        gl.GetShaderInfoLog(object, sizeof text - 1, nullptr, text);
    std::string out = text;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out.empty() ? "no reason given" : out;
}

tl::expected<GLuint, std::string> link_program(const GlFunctions& gl, const std::string& vertex,
                                               const std::string& fragment) {
    GLuint stages[2] = {0, 0};
    const std::string* texts[2] = {&vertex, &fragment};
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; ++i) {
        stages[i] = gl.CreateShader(kinds[i]);
        const char* text = texts[i]->c_str();
        gl.ShaderSource(stages[i], 1, &text, nullptr);
        gl.CompileShader(stages[i]);
        GLint ok = 0;
        gl.GetShaderiv(stages[i], GL_COMPILE_STATUS, &ok);
        if (!ok) {
            std::string error = info_log(gl, stages[i], false);
            // Includes the stage that just failed: if the fragment shader is refused, both it and
            // the finished vertex shader are deleted.
            for (int j = 0; j <= i; ++j)
                gl.DeleteShader(stages[j]);
            return tl::unexpected("OpenGL refused it: " + error);
        }
    }
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, stages[0]);
    gl.AttachShader(program, stages[1]);
    gl.LinkProgram(program);
    // Deleting an attached shader only marks it; OpenGL frees it together with the program. From
    // here on the program is the one handle to look after.
    gl.DeleteShader(stages[0]);
    gl.DeleteShader(stages[1]);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    std::string error = info_log(gl, program, true);
    gl.DeleteProgram(program);
    return tl::unexpected("OpenGL couldn't link it: " + error);
}

// A look-up texture, rows from the top like every picture of the chain.
tl::expected<std::vector<std::uint8_t>, std::string>
read_png(const std::string& path, std::uint32_t& width, std::uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return tl::unexpected(std::string(image.message));
    // Asks libpng to convert whatever the file holds to 8-bit RGBA, so the upload needs just one
    // format.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        // The message is stored in the image structure itself, so it can still be read after
        // png_image_free.
        return tl::unexpected(std::string(image.message));
    }
    width = image.width;
    height = image.height;
    return pixels;
}

// Fills the (width, height, 1/width, 1/height) layout: 256x128 gives 256, 128, 0.00390625,
// 0.0078125. Sizes are raised to at least 1 to keep the divisions finite; the feedback of a later
// pass is still 0x0 on the first frame.
void set_vec4(const GlFunctions& gl, GLint location, std::uint32_t w, std::uint32_t h) {
    const float fw = static_cast<float>(std::max(w, 1u)), fh = static_cast<float>(std::max(h, 1u));
    gl.Uniform4f(location, fw, fh, 1.0f / fw, 1.0f / fh);
}

} // namespace

// One uniform to set at each draw. `index` is a pass, look-up texture or history number, depending
// on `what`. A unit of -1 marks a uniform that isn't a texture, and run tests for that. A
// parameter's value is copied in at creation and doesn't change afterwards.
struct Chain::Binding {
    What what;
    std::size_t index = 0;
    GLint location = -1;
    GLenum type = 0;
    float value = 0; // a parameter's
    GLint unit = -1; // a texture's
};

struct Chain::Pass {
    PassSpec spec;
    std::string file;
    GLuint program = 0;
    GLenum format = GL_RGBA8;
    std::vector<Binding> bindings;
};

std::array<float, 16> quarter_turn_mvp(std::uint32_t quarter_turns) {
    // Pictures are stored top row first, the screen's y upside down, so the turn's sine changes
    // sign to turn the same way as the plain picture.
    static constexpr float kCos[4] = {1, 0, -1, 0};
    // Column-major, taking the unit square to clip space around the centre. With no turn, (0,0)
    // goes to (-1,-1) and (1,1) to (1,1). With one turn c is 0 and s is -1, so (0,0) goes to
    // (-1,1) and (1,0) to (-1,-1). The centre (0.5,0.5) stays at the origin for every turn.
    static constexpr float kSin[4] = {0, -1, 0, 1};
    const float c = kCos[quarter_turns % 4], s = kSin[quarter_turns % 4];
    return {2 * c, 2 * s, 0, 0, -2 * s, 2 * c, 0, 0, 0, 0, 0, 0, s - c, -c - s, 0, 1};
}

tl::expected<std::unique_ptr<Chain>, std::string>
Chain::create(const Preset& preset, void* (*lookup)(const char*), const std::string& cache) {
    // Made first so that any early return below destroys it, and with it the OpenGL objects
    // already handed over to it.
    std::unique_ptr<Chain> chain(new Chain());
    if (const char* missing = chain->gl_.load(lookup))
        return tl::unexpected("OpenGL has no " + std::string(missing) + ".");
    const GlFunctions& gl = chain->gl_;

    // Sources, then every stage compiled at once.
    std::vector<ShaderSource> sources;
    std::vector<StageJob> jobs;
    std::map<std::string, float> parameters;
    for (const PassSpec& spec : preset.passes) {
        auto source = read_source(spec.shader);
        if (!source) return tl::unexpected(source.error());
        // Passes share parameters by name. The first pass to declare one settles its value, with
        // the preset's setting before the shader's initial value; later declarations change
        // nothing.
        for (const Parameter& p : source->parameters)
            if (!parameters.contains(p.name)) {
                const auto set = preset.parameters.find(p.name);
                parameters[p.name] = set != preset.parameters.end() ? set->second : p.initial;
            }
        // Two jobs per pass, vertex first, so pass i finds its stages at 2 * i and 2 * i + 1
        // below. Adding a job or changing the order breaks that pairing.
        jobs.push_back({StageKind::Vertex, source->vertex, spec.shader});
        jobs.push_back({StageKind::Fragment, source->fragment, spec.shader});
        sources.push_back(std::move(*source));
    }
    auto compiled = compile_stages(jobs, cache);
    chain->from_cache_ = true;
    for (auto& stage : compiled) {
        if (!stage) return tl::unexpected(stage.error());
        // Stays true only if every stage came from the cache; one fresh compile makes it false for
        // the whole chain.
        chain->from_cache_ = chain->from_cache_ && stage->from_cache;
    }

    for (const TextureSpec& spec : preset.textures) {
        Lut lut;
        lut.name = spec.name;
        auto pixels = read_png(spec.path, lut.width, lut.height);
        if (!pixels)
            return tl::unexpected("The texture " + spec.name + " (" + spec.path +
                                  ") can't be read: " + pixels.error());
        gl.GenTextures(1, &lut.texture);
        gl.BindTexture(GL_TEXTURE_2D, lut.texture);
        // Unpack settings belong to the context and may have been changed by other code. The PNG's
        // rows are tightly packed at 4 bytes a pixel, which is what these two values describe.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(lut.width),
                      static_cast<GLsizei>(lut.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      pixels->data());
        if (spec.mipmap) gl.GenerateMipmap(GL_TEXTURE_2D);
        lut.sampler = chain->sampler(spec.linear, spec.mipmap, spec.wrap);
        chain->luts_.push_back(std::move(lut));
    }

    std::vector<std::optional<std::string>> aliases;
    // An alias in the preset takes precedence over the name the shader gives itself. A pass with
    // neither stays without one, and resolve skips it.
    for (std::size_t i = 0; i < preset.passes.size(); ++i)
        aliases.push_back(preset.passes[i].alias ? preset.passes[i].alias : sources[i].name);
    const Names names{aliases, chain->luts_, parameters};
    chain->feedback_used_.assign(preset.passes.size(), false);

    for (std::size_t i = 0; i < preset.passes.size(); ++i) {
        auto pass = std::make_unique<Pass>();
        pass->spec = preset.passes[i];
        pass->file = preset.passes[i].shader;
        // The format the shader itself names comes first, then the preset's float flag, then its
        // sRGB flag; otherwise the pass keeps RGBA8.
        if (sources[i].format) {
            const auto format = format_named(*sources[i].format);
            if (!format)
                return tl::unexpected("The shader " + pass->file + " asks for the format " +
                                      *sources[i].format + ", which isn't available.");
            pass->format = format->internal;
        } else if (pass->spec.float_framebuffer) {
            pass->format = GL_RGBA16F;
        } else if (pass->spec.srgb_framebuffer) {
            pass->format = GL_SRGB8_ALPHA8;
        }
        // Every texture the stages declare must be one the chain has.
        for (const auto* stage : {&*compiled[2 * i], &*compiled[2 * i + 1]})
            for (const std::string& texture : stage->textures) {
                // Tested before linking because the uniform loop skips names it can't resolve. A
                // sampler skipped there would keep its default unit 0 and read whatever picture
                // happens to be bound to it.
                const auto what = resolve(texture, i, names);
                if (!what || !is_texture(what->first))
                    return tl::unexpected("The shader " + pass->file + " samples " + texture +
                                          ", which the preset doesn't have.");
            }
        auto program = link_program(gl, compiled[2 * i]->glsl, compiled[2 * i + 1]->glsl);
        if (!program) return tl::unexpected("The shader " + pass->file + ": " + program.error());
        pass->program = *program;
        // Uniform1i below acts on the program in use, so this must come before the sampler units
        // are set.
        gl.UseProgram(pass->program);
        GLint active = 0;
        gl.GetProgramiv(pass->program, GL_ACTIVE_UNIFORMS, &active);
        GLint unit = 0;
        for (GLint u = 0; u < active; ++u) {
            char text[256] = {};
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            gl.GetActiveUniform(pass->program, static_cast<GLuint>(u), sizeof text - 1, &length,
                                &size, &type, text);
            std::string name(text, static_cast<std::size_t>(length));
            const GLint location = gl.GetUniformLocation(pass->program, name.c_str());
            // The location was asked for under the full name; only the look-up needs the plain
            // one. A member of a struct loses its prefix as well, so "a.SourceSize" becomes
            // "SourceSize". Without a dot rfind gives npos, npos + 1 is 0, and the whole name
            // stays.
            if (name.ends_with("[0]")) name.resize(name.size() - 3);
            const std::string member = name.substr(name.rfind('.') + 1);
            const auto what = resolve(member, i, names);
            // Uniforms without a known meaning keep the value the program gives them. A location
            // below 0 is one that can't be set by location, such as a member of a uniform block.
            if (!what || location < 0) continue;
            Binding b{what->first, what->second, location, type};
            if (b.what == What::Parameter) b.value = parameters.at(member);
            if (is_texture(b.what)) {
                if (type != GL_SAMPLER_2D) continue;
                // Units are counted from 0 again in each pass. The sampler uniform is set once
                // here and stays in the program, so run only has to bind the right picture to the
                // unit.
                b.unit = unit++;
                gl.Uniform1i(location, b.unit);
            }
            // Asking for the size alone counts as use too, since the size is read from the
            // feedback target, which is kept only for marked passes.
            if (b.what == What::PassFeedback || b.what == What::PassFeedbackSize)
                chain->feedback_used_[b.index] = true;
            // The deepest step back decides how many frames are kept: if one pass uses
            // OriginalHistory1 and another OriginalHistory3, three are.
            if (b.what == What::History || b.what == What::HistorySize)
                chain->history_used_ = std::max(chain->history_used_, b.index);
            pass->bindings.push_back(b);
        }
        chain->passes_.push_back(std::move(pass));
    }
    chain->outputs_.resize(chain->passes_.size());
    chain->feedback_.resize(chain->passes_.size());

    // The unit square as a four-vertex strip, each vertex its position (x, y, 0, 1) at
    // location 0 and its texture coordinate at 1.
    static constexpr float kQuad[] = {
        0, 0, 0, 1, 0, 0, //
        1, 0, 0, 1, 1, 0, //
        0, 1, 0, 1, 0, 1, //
        1, 1, 0, 1, 1, 1, //
    };
    gl.GenVertexArrays(1, &chain->vertex_array_);
    gl.BindVertexArray(chain->vertex_array_);
    gl.GenBuffers(1, &chain->vertex_buffer_);
    gl.BindBuffer(GL_ARRAY_BUFFER, chain->vertex_buffer_);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    // The stride is 6 floats, or 24 bytes, and the texture coordinate starts after the 4 floats of
    // the position, at byte 16. Each call records the buffer bound at that moment in the vertex
    // array, so the buffer can be unbound afterwards.
    gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                           reinterpret_cast<void*>(4 * sizeof(float)));
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);
    gl.BindVertexArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.GenFramebuffers(1, &chain->read_framebuffer_);
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &chain->max_texture_size_);
    gl.UseProgram(0);
    // OpenGL keeps an error until it is asked for, so one test here covers the calls above.
    if (const GLenum error = gl.GetError(); error != GL_NO_ERROR) {
        char text[64];
        std::snprintf(text, sizeof text, "OpenGL error 0x%x while making the chain.", error);
        return tl::unexpected(std::string(text));
    }
    return chain;
}

// Needs the context the objects were made in. Handles that are still 0 were never made and are
// passed over.
Chain::~Chain() {
    for (auto& pass : passes_)
        if (pass->program) gl_.DeleteProgram(pass->program);
    for (Lut& lut : luts_)
        gl_.DeleteTextures(1, &lut.texture);
    for (auto* list : {&outputs_, &feedback_})
        for (Target& t : *list)
            release(t);
    for (Target& t : history_)
        release(t);
    for (GLuint s : samplers_)
        if (s) gl_.DeleteSamplers(1, &s);
    if (vertex_array_) gl_.DeleteVertexArrays(1, &vertex_array_);
    if (vertex_buffer_) gl_.DeleteBuffers(1, &vertex_buffer_);
    if (read_framebuffer_) gl_.DeleteFramebuffers(1, &read_framebuffer_);
}

GLuint Chain::sampler(bool linear, bool mipmap, Wrap wrap) {
    // Each combination has its own slot: bit 3 for linear, bit 2 for mipmaps and the low two bits
    // for the wrap, so linear with mipmaps and wrap value 1 is 8 + 4 + 1 = 13. The sampler is made
    // on first use, shared afterwards and freed by the destructor. A wrap value above 3 would run
    // into the other bits.
    const std::size_t key =
        (linear ? 8u : 0u) | (mipmap ? 4u : 0u) | static_cast<std::size_t>(wrap);
    GLuint& s = samplers_[key];
    if (s) return s;
    gl_.GenSamplers(1, &s);
    const GLint mag = linear ? GL_LINEAR : GL_NEAREST;
    const GLint min = mipmap ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : mag;
    gl_.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min);
    gl_.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, mag);
    gl_.SamplerParameteri(s, GL_TEXTURE_WRAP_S, wrap_gl(wrap));
    gl_.SamplerParameteri(s, GL_TEXTURE_WRAP_T, wrap_gl(wrap));
    return s;
}

void Chain::release(Target& t) {
    if (t.framebuffer) gl_.DeleteFramebuffers(1, &t.framebuffer);
    if (t.texture) gl_.DeleteTextures(1, &t.texture);
    // Clearing the handles makes a second release harmless and makes ensure build the target
    // again.
    t = {};
}

// Makes the target fit the size and format, leaving its picture alone if it already does.
// Otherwise the old picture is lost and the new one starts cleared. Rebuilding leaves the target's
// texture and framebuffer bound, so callers bind what they need afterwards.
tl::expected<void, std::string> Chain::ensure(Target& t, std::uint32_t width, std::uint32_t height,
                                              GLenum format) {
    if (t.framebuffer && t.width == width && t.height == height && t.format == format) return {};
    // Comes before the release, so a refused size leaves the existing target as it was.
    if (width > static_cast<std::uint32_t>(max_texture_size_) ||
        height > static_cast<std::uint32_t>(max_texture_size_))
        return tl::unexpected("A pass's picture of " + std::to_string(width) + "x" +
                              std::to_string(height) + " is larger than OpenGL allows here.");
    release(t);
    const Format f = format_of(format);
    gl_.GenTextures(1, &t.texture);
    gl_.BindTexture(GL_TEXTURE_2D, t.texture);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internal), static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height), 0, f.format, f.type, nullptr);
    gl_.GenFramebuffers(1, &t.framebuffer);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    const GLenum status = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        release(t);
        char text[96];
        std::snprintf(text, sizeof text, "A pass's framebuffer isn't usable (0x%x).", status);
        return tl::unexpected(std::string(text));
    }
    // New texture storage has undefined contents. Feedback and history can be sampled before
    // anything is drawn into them, and then read transparent black.
    gl_.ClearColor(0, 0, 0, 0);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    t.width = width;
    t.height = height;
    t.format = format;
    return {};
}

tl::expected<Picture, std::string> Chain::run(const FrameOptions& frame) {
    if (frame.texture == 0 || frame.width == 0 || frame.height == 0)
        return tl::unexpected(std::string("There is no frame to draw."));
    const GlFunctions& gl = gl_;
    // Last frame's output becomes this frame's feedback, and the older feedback target is reused
    // for drawing. It has to happen before any pass draws, or that picture would be overwritten.
    for (std::size_t i = 0; i < passes_.size(); ++i)
        if (feedback_used_[i]) std::swap(outputs_[i], feedback_[i]);
    // Fills the list on the first run, so a History binding always finds its entry. Until enough
    // frames have gone by, the older entries are transparent black.
    while (history_.size() < history_used_) {
        history_.emplace_back();
        if (auto made = ensure(history_.back(), frame.width, frame.height, GL_RGBA8); !made)
            return tl::unexpected(made.error());
    }

    const std::uint32_t vw = std::max(frame.viewport_width, 1u);
    const std::uint32_t vh = std::max(frame.viewport_height, 1u);
    const auto identity = quarter_turn_mvp(0);
    std::uint32_t source_w = frame.width, source_h = frame.height;
    GLuint source_texture = frame.texture;
    gl.Disable(GL_BLEND);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_DEPTH_TEST);
    for (std::size_t i = 0; i < passes_.size(); ++i) {
        const Pass& pass = *passes_[i];
        const PassSpec& spec = pass.spec;
        const bool last = i + 1 == passes_.size();
        const auto axis = [&](ScaleType type, float scale, std::uint32_t source,
                              std::uint32_t viewport) {
            // Source and viewport scales are factors, while the remaining type gives the size in
            // pixels: a source of 256 at 1.5 gives 384. A result that rounds to 0 becomes 1, and
            // the upper bound keeps the cast in range; ensure then refuses what this OpenGL can't
            // hold.
            double size = type == ScaleType::Source     ? source * double{scale}
                          : type == ScaleType::Viewport ? viewport * double{scale}
                                                        : double{scale};
            size = std::round(size);
            return static_cast<std::uint32_t>(std::clamp(size, 1.0, 65536.0));
        };
        std::uint32_t w = vw, h = vh;
        // A last pass without a scale of its own fills the viewport. Any other pass is scaled
        // relative to the picture it receives.
        if (spec.scale_given || !last) {
            w = axis(spec.type_x, spec.scale_x, source_w, vw);
            h = axis(spec.type_y, spec.scale_y, source_h, vh);
        }
        if (auto made = ensure(outputs_[i], w, h, pass.format); !made)
            return tl::unexpected(made.error());
        // If the size or format changed since the last frame, the feedback is replaced by a
        // cleared picture. That keeps it the same size as the output it will trade places with.
        if (feedback_used_[i])
            if (auto made = ensure(feedback_[i], w, h, pass.format); !made)
                return tl::unexpected(made.error());

        // Has to follow both ensure calls, which may leave another framebuffer bound.
        gl.BindFramebuffer(GL_FRAMEBUFFER, outputs_[i].framebuffer);
        gl.Viewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // Makes OpenGL encode the shader's linear colours as they are written. It is switched off
        // after the draw so that passes with other formats aren't affected.
        if (pass.format == GL_SRGB8_ALPHA8) gl.Enable(GL_FRAMEBUFFER_SRGB);
        gl.UseProgram(pass.program);
        // The source has new contents each frame, so its smaller levels must be made again before
        // this pass samples them.
        if (spec.mipmap_input) {
            gl.BindTexture(GL_TEXTURE_2D, source_texture);
            gl.GenerateMipmap(GL_TEXTURE_2D);
        }
        // Used for every texture of the pass except look-up textures, which bring their own.
        // Without a filter in the preset it is nearest.
        const GLuint input_sampler =
            sampler(spec.filter_linear.value_or(false), spec.mipmap_input, spec.wrap);
        for (const Binding& b : pass.bindings) {
            GLuint texture = 0, texture_sampler = input_sampler;
            switch (b.what) {
            case What::Mvp:
                // Only the last pass gets the caller's matrix; the ones before it fill their
                // targets unturned.
                gl.UniformMatrix4fv(b.location, 1, GL_FALSE,
                                    last ? frame.mvp.data() : identity.data());
                break;
            case What::OutputSize:
                set_vec4(gl, b.location, w, h);
                break;
            case What::FinalViewportSize:
                set_vec4(gl, b.location, vw, vh);
                break;
            case What::OriginalSize:
                set_vec4(gl, b.location, frame.width, frame.height);
                break;
            case What::SourceSize:
                set_vec4(gl, b.location, source_w, source_h);
                break;
            case What::HistorySize:
                // History numbers start at 1 and the list at 0, hence the - 1. Each entry reports
                // its own size, which can differ from the current frame's after a change of
                // resolution.
                set_vec4(gl, b.location, history_[b.index - 1].width, history_[b.index - 1].height);
                break;
            case What::PassOutputSize:
                set_vec4(gl, b.location, outputs_[b.index].width, outputs_[b.index].height);
                break;
            case What::PassFeedbackSize:
                set_vec4(gl, b.location, feedback_[b.index].width, feedback_[b.index].height);
                break;
            case What::LutSize:
                set_vec4(gl, b.location, luts_[b.index].width, luts_[b.index].height);
                break;
            case What::FrameCount: {
                std::uint64_t count = frame.frame_count;
                // A modulus of 0 means no wrapping. With 100, frame 130 is passed as 30.
                if (spec.frame_count_mod) count %= spec.frame_count_mod;
                // OpenGL refuses a value whose kind doesn't match the uniform's declared type, so
                // signed and unsigned declarations need separate calls. Rotation and
                // FrameTimeDelta do the same.
                if (b.type == GL_UNSIGNED_INT)
                    gl.Uniform1ui(b.location, static_cast<GLuint>(count));
                else
                    gl.Uniform1i(b.location, static_cast<GLint>(count));
                break;
            }
            case What::FrameDirection:
                gl.Uniform1i(b.location, frame.frame_direction);
                break;
            case What::Rotation:
                if (b.type == GL_UNSIGNED_INT)
                    gl.Uniform1ui(b.location, frame.rotation);
                else
                    gl.Uniform1i(b.location, static_cast<GLint>(frame.rotation));
                break;
            case What::OriginalAspect:
                gl.Uniform1f(b.location, frame.original_aspect);
                break;
            case What::FrameTimeDelta:
                if (b.type == GL_UNSIGNED_INT)
                    gl.Uniform1ui(b.location, frame.frame_time_delta);
                else
                    gl.Uniform1i(b.location, static_cast<GLint>(frame.frame_time_delta));
                break;
            case What::Parameter:
                gl.Uniform1f(b.location, b.value);
                break;
            case What::Original:
                texture = frame.texture;
                break;
            case What::Source:
                texture = source_texture;
                break;
            case What::History:
                texture = history_[b.index - 1].texture;
                break;
            case What::PassOutput:
                texture = outputs_[b.index].texture;
                break;
            case What::PassFeedback:
                texture = feedback_[b.index].texture;
                break;
            case What::LutTexture:
                texture = luts_[b.index].texture;
                texture_sampler = luts_[b.index].sampler;
                break;
            }
            if (b.unit >= 0) {
                gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(b.unit));
                gl.BindTexture(GL_TEXTURE_2D, texture);
                // A bound sampler object overrides the texture's own filter and wrap settings, so
                // two passes can read one picture in different ways.
                gl.BindSampler(static_cast<GLuint>(b.unit), texture_sampler);
            }
        }
        gl.BindVertexArray(vertex_array_);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        if (pass.format == GL_SRGB8_ALPHA8) gl.Disable(GL_FRAMEBUFFER_SRGB);
        // A sampler left on its unit would go on overriding the settings of any texture other code
        // binds there.
        for (const Binding& b : pass.bindings)
            if (b.unit >= 0) gl.BindSampler(static_cast<GLuint>(b.unit), 0);
        source_texture = outputs_[i].texture;
        source_w = w;
        source_h = h;
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindVertexArray(0);
    gl.UseProgram(0);

    // This frame becomes OriginalHistory1 of the next.
    if (history_used_ > 0) {
        // Reuses the oldest picture's storage for the newest frame. Between taking it off the list
        // and putting it back at the front, this local copy is the only holder of its handles, so
        // a failure has to release it here.
        Target oldest = history_.back();
        history_.pop_back();
        if (auto made = ensure(oldest, frame.width, frame.height, GL_RGBA8); !made) {
            release(oldest);
            return tl::unexpected(made.error());
        }
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, read_framebuffer_);
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                frame.texture, 0);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, oldest.framebuffer);
        const auto fw = static_cast<GLint>(frame.width), fh = static_cast<GLint>(frame.height);
        gl.BlitFramebuffer(0, 0, fw, fh, 0, 0, fw, fh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // The frame's texture belongs to the caller, so it is detached and the chain's read
        // framebuffer doesn't hold on to it.
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        history_.push_front(oldest);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (const GLenum error = gl.GetError(); error != GL_NO_ERROR) {
        char text[64];
        std::snprintf(text, sizeof text, "OpenGL error 0x%x in a pass.", error);
        return tl::unexpected(std::string(text));
    }
    const Target& out = outputs_.back();
    // The handles stay the chain's property. The picture lasts only until the next run, which may
    // draw over it, resize it or swap it away as feedback.
    return Picture{out.framebuffer, out.texture, out.width, out.height};
}

} // namespace vt::retro_player::shaders
