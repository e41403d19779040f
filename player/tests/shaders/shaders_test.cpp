// Slang presets written by the tests, run on Mesa's llvmpipe through EGL surfaceless: the
// preset and source readers, every fixture's pixels, parameters, history and feedback over
// frames, the frame direction, the refusals and the disk cache.
#include "../support/logged_folder.h"
#include "gl/gl.h"
#include "log/log.h"
#include "shaders/chain.h"
#include "shaders/compile.h"
#include "shaders/preset.h"
#include "shaders/source.h"

#include <gtest/gtest.h>

#include <png.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace sh = vt::retro_player::shaders;
namespace gl = vt::retro_player::gl;

// Casts the function pointer to the void* that both the fixture's gl_ and Chain::create take, so
// the test and the chain find their OpenGL functions in the same way.
void* lookup(const char* name) {
    return reinterpret_cast<void*>(gl::get_proc_address(name));
}

// The vertex stage every fixture shares, and a fragment body around it.
std::string slang(const std::string& declarations, const std::string& body) {
    return "#version 450\n"
           "layout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;\n" +
           declarations +
           "\n#pragma stage vertex\n"
           "layout(location = 0) in vec4 Position;\n"
           "layout(location = 1) in vec2 TexCoord;\n"
           "layout(location = 0) out vec2 vTexCoord;\n"
           "void main() { gl_Position = global.MVP * Position; vTexCoord = TexCoord; }\n"
           "#pragma stage fragment\n"
           "layout(location = 0) in vec2 vTexCoord;\n"
           "layout(location = 0) out vec4 FragColor;\n"
           "layout(set = 0, binding = 2) uniform sampler2D Source;\n"
           "void main() { " +
           body + " }\n";
}

const std::string kPassthrough = slang("", "FragColor = texture(Source, vTexCoord);");
// Alpha is set to 1 and not inverted, so an opaque frame stays opaque and two of these passes in a
// row give the input back.
const std::string kInvert =
    slang("", "vec4 c = texture(Source, vTexCoord); FragColor = vec4(1.0 - c.rgb, 1.0);");

// Gives each test a folder for its presets and a fresh OpenGL 3.3 core context. A test usually
// writes its fixtures, builds a chain from a preset, uploads a frame and compares the pixels that
// run() returns.
class Shaders : public vt::player_test::LoggedFolder {
  protected:
    Shaders() : LoggedFolder("vt-retro-shaders") {}
    void SetUp() override {
        LoggedFolder::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the context would be made after a failure.
        if (HasFatalFailure()) return;
        retro_hw_render_callback request{};
        request.context_type = RETRO_HW_CONTEXT_OPENGL_CORE;
        request.version_major = 3;
        request.version_minor = 3;
        ASSERT_TRUE(gl::accept_hw_render(request));
        const auto made = gl::create_context(request, 16, 16, gl::Platform::Egl);
        ASSERT_TRUE(made) << made.error();
        // load() answers nullptr on success. It has to come after the context is made, since gl_
        // can't be used before this.
        ASSERT_EQ(gl_.load(lookup), nullptr);
    }
    void TearDown() override {
        // Textures belong to the context, so they are deleted before it is released. Chains are
        // locals of the test bodies and have already been destroyed by now.
        for (GLuint t : textures_)
            gl_.DeleteTextures(1, &t);
        gl::release();
        LoggedFolder::TearDown();
    }
    // Writing a name a second time replaces the file, which the cache test uses to change a
    // source. The stream closes within the statement, so a chain can read the file at once.
    void write(const std::string& name, const std::string& text) {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // A frame of 0xAARRGGBB pixels, rows from the top.
    GLuint frame(const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                 std::uint32_t height) {
        // BGRA with the 8_8_8_8_REV type reads each number with alpha in its top byte and blue in
        // its lowest, on any byte order: 0xFFFF0000 is opaque red. The first row given becomes
        // texture row 0, without a flip.
        GLuint texture = 0;
        gl_.GenTextures(1, &texture);
        gl_.BindTexture(GL_TEXTURE_2D, texture);
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width),
                       static_cast<GLsizei>(height), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                       pixels.data());
        textures_.push_back(texture);
        return texture;
    }
    tl::expected<std::unique_ptr<sh::Chain>, std::string> chain(const std::string& preset,
                                                                const std::string& cache = "") {
        // Reading the preset and building the chain report errors in the same form, so a test can
        // expect a refusal without knowing which of the two steps gave it.
        auto parsed = sh::read_preset(path(preset), sh::preset_wildcards(path(preset)));
        if (!parsed) return tl::unexpected(parsed.error());
        return sh::Chain::create(*parsed, lookup, cache);
    }
    // One frame through the chain; the picture's pixels, rows from the top.
    std::vector<std::uint32_t> run(sh::Chain& c, GLuint texture, std::uint32_t width,
                                   std::uint32_t height, std::uint32_t vw, std::uint32_t vh,
                                   std::uint64_t count = 0, std::int32_t direction = 1,
                                   std::uint32_t turns = 0) {
        sh::FrameOptions options;
        options.texture = texture;
        options.width = width;
        options.height = height;
        options.viewport_width = vw;
        options.viewport_height = vh;
        // The turn is handed over twice, as the matrix that rotates the picture and as the plain
        // number, and the two have to agree.
        options.mvp = sh::quarter_turn_mvp(turns);
        options.rotation = turns;
        options.frame_count = count;
        options.frame_direction = direction;
        const auto picture = c.run(options);
        // A function that returns a value can't use ASSERT, so a failure is recorded and an empty
        // vector returned, which the caller's comparison then rejects as well.
        EXPECT_TRUE(picture) << picture.error();
        if (!picture) return {};
        // The picture has the size of the viewport, not that of the frame, so the buffer below is
        // sized from it.
        EXPECT_EQ(picture->width, vw);
        EXPECT_EQ(picture->height, vh);
        std::vector<std::uint32_t> out(std::size_t{picture->width} * picture->height);
        gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, picture->framebuffer);
        gl_.PixelStorei(GL_PACK_ALIGNMENT, 4);
        // Uses the same pixel layout as frame(), so the numbers can be compared directly. Row 0 is
        // read first, matching the upload order there.
        gl_.ReadPixels(0, 0, static_cast<GLsizei>(picture->width),
                       static_cast<GLsizei>(picture->height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                       out.data());
        // Unbinds the chain's framebuffer so that the next run doesn't start with it still bound
        // by this helper.
        gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return out;
    }

    sh::GlFunctions gl_;
    std::vector<GLuint> textures_;
};

TEST(ShaderPreset, PassesTexturesReferencesAndWildcards) {
    // Makes its own folder, since reading presets needs no OpenGL context and so not the fixture
    // either.
    char tmpl[] = "/tmp/vt-retro-preset-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "crt" / "base");
    std::ofstream(dir / "crt" / "base" / "base.slangp")
        << "shaders = 2\nshader0 = \"pass0.slang\"\nshader1 = pass1.slang\nscale_type0 = source\n"
           "scale0 = 2.0\nfilter_linear0 = true\nBRIGHT = 0.25\ntextures = \"LUT;Mask\"\n"
           "LUT = lut.png\nLUT_linear = true\nLUT_wrap_mode = repeat\nMask = $PRESET$.png\n";
    // Mostly sets keys that the base leaves out, but BRIGHT is in both files, and shader2 lies
    // beyond the base's count of two.
    std::ofstream(dir / "crt" / "look.slangp")
        << "#reference \"base/base.slangp\"\nalias1 = Final\nscale_type_x1 = viewport\n"
           "scale_type_y1 = absolute\nscale_y1 = 240\nwrap_mode1 = mirrored_repeat\n"
           "float_framebuffer1 = true\nmipmap_input1 = true\nframe_count_mod1 = 60\n"
           "BRIGHT = 0.75\nshader2 = ignored.slang\n";
    const std::string look = (dir / "crt" / "look.slangp").string();
    const auto wildcards = sh::preset_wildcards(look);
    ASSERT_GE(wildcards.size(), 2u);
    // $PRESET$ is the file's name without its extension, and $PRESET_DIR$ the name of its folder
    // without the path leading there.
    EXPECT_EQ(wildcards[0], (std::pair<std::string, std::string>{"$PRESET$", "look"}));
    EXPECT_EQ(wildcards[1], (std::pair<std::string, std::string>{"$PRESET_DIR$", "crt"}));
    const auto preset = sh::read_preset(look, wildcards);
    ASSERT_TRUE(preset) << preset.error();
    // The base's count of 2 decides, so the shader2 line doesn't add a third pass.
    ASSERT_EQ(preset->passes.size(), 2u);
    const sh::PassSpec& p0 = preset->passes[0];
    const sh::PassSpec& p1 = preset->passes[1];
    // Paths are relative to the file that names them.
    EXPECT_EQ(p0.shader, (dir / "crt" / "base" / "pass0.slang").string());
    EXPECT_TRUE(p0.scale_given);
    EXPECT_EQ(p0.scale_x, 2.0f);
    EXPECT_EQ(p0.filter_linear, true);
    EXPECT_EQ(p1.alias, "Final");
    EXPECT_EQ(p1.type_x, sh::ScaleType::Viewport);
    EXPECT_EQ(p1.type_y, sh::ScaleType::Absolute);
    EXPECT_EQ(p1.scale_y, 240.0f);
    EXPECT_EQ(p1.wrap, sh::Wrap::MirroredRepeat);
    EXPECT_TRUE(p1.float_framebuffer && p1.mipmap_input);
    EXPECT_EQ(p1.frame_count_mod, 60u);
    // Neither file sets filter_linear1, so pass 1 mustn't pick up the true given for pass 0.
    EXPECT_FALSE(p1.filter_linear);
    EXPECT_EQ(preset->parameters.at("BRIGHT"), 0.75f); // the referencing preset wins
    ASSERT_EQ(preset->textures.size(), 2u);
    EXPECT_EQ(preset->textures[0].path, (dir / "crt" / "base" / "lut.png").string());
    EXPECT_TRUE(preset->textures[0].linear);
    EXPECT_EQ(preset->textures[0].wrap, sh::Wrap::Repeat);
    // Mask is written as $PRESET$.png in the base. The wildcard takes the name of the preset that
    // was opened, look, while the folder is that of the file holding the line, so the result is
    // base/look.png.
    EXPECT_EQ(preset->textures[1].path, (dir / "crt" / "base" / "look.png").string());

    struct Bad {
        const char* text;
        const char* error;
    };
    // Covers a count of 0, no count at all, a pass without a shader, a negative scale, an unknown
    // wrap mode, a named texture without a file, and a preset that refers to itself. The same
    // bad.slangp is overwritten for each row, which is what makes the last reference circular.
    for (const Bad& b :
         {Bad{"shaders = 0\n", "shader count"}, Bad{"scale0 = 1\n", "names no shaders"},
          Bad{"shaders = 1\n", "Pass 0 of the preset has no shader."},
          Bad{"shaders = 1\nshader0 = a\nscale0 = -1\n", "isn't a number above 0"},
          Bad{"shaders = 1\nshader0 = a\nwrap_mode0 = spin\n", "isn't a wrap mode"},
          Bad{"shaders = 1\nshader0 = a\ntextures = X\n", "The texture X has no file."},
          Bad{"#reference \"bad.slangp\"\n", "references itself"}}) {
        std::ofstream(dir / "bad.slangp") << b.text;
        const auto bad = sh::read_preset((dir / "bad.slangp").string(), {});
        ASSERT_FALSE(bad) << b.text;
        EXPECT_NE(bad.error().find(b.error), std::string::npos) << bad.error();
    }
    // A file that doesn't exist must be an error, not an empty preset.
    EXPECT_FALSE(sh::read_preset((dir / "none.slangp").string(), {}));
    fs::remove_all(dir);
}

TEST(ShaderSource, StagesIncludesAndPragmas) {
    char tmpl[] = "/tmp/vt-retro-source-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "inc");
    std::ofstream(dir / "inc" / "common.inc") << "float shared_value;\n";
    // The first line ends in \r\n on purpose: the carriage return must be gone from both stages
    // below.
    std::ofstream(dir / "a.slang")
        << "#version 450\r\n#include \"inc/common.inc\"\n"
           "#pragma parameter GAMMA \"Gamma\" 2.2 1.0 3.0 0.1\n#pragma name Blur\n"
           "#pragma format R16G16B16A16_SFLOAT\n#pragma stage vertex\nvoid vertex_only();\n"
           "#pragma stage fragment\nvoid fragment_only();\n";
    const auto source = sh::read_source((dir / "a.slang").string());
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ(source->vertex, "#version 450\nfloat shared_value;\nvoid vertex_only();\n");
    EXPECT_EQ(source->fragment, "#version 450\nfloat shared_value;\nvoid fragment_only();\n");
    ASSERT_EQ(source->parameters.size(), 1u);
    EXPECT_EQ(source->parameters[0].name, "GAMMA");
    EXPECT_EQ(source->parameters[0].description, "Gamma");
    EXPECT_FLOAT_EQ(source->parameters[0].initial, 2.2f);
    // The four numbers after the description start with the initial value and end with the step;
    // the two between them aren't checked here.
    EXPECT_FLOAT_EQ(source->parameters[0].step, 0.1f);
    EXPECT_EQ(source->name, "Blur");
    EXPECT_EQ(source->format, "R16G16B16A16_SFLOAT");
    std::ofstream(dir / "b.slang") << "#version 450\n#include \"missing.inc\"\n";
    EXPECT_FALSE(sh::read_source((dir / "b.slang").string()));
    // A file that includes itself is stopped by a limit on depth, so the error speaks of nesting
    // and not of a loop.
    std::ofstream(dir / "c.slang") << "#version 450\n#include \"c.slang\"\n";
    const auto loop = sh::read_source((dir / "c.slang").string());
    ASSERT_FALSE(loop);
    EXPECT_NE(loop.error().find("too deeply"), std::string::npos);
    fs::remove_all(dir);
}

TEST_F(Shaders, FixturesDrawTheirPictures) {
    write("pass.slang", kPassthrough);
    write("invert.slang", kInvert);
    write("pass.slangp", "shaders = 1\nshader0 = pass.slang\n");
    write("invert.slangp", "shaders = 1\nshader0 = invert.slang\n");
    // Two passes: a parameter darkens at twice the size, then the sizes come out as colours.
    write("dim.slang",
          slang("layout(push_constant) uniform Push { float BRIGHT; } params;\n"
                "#pragma parameter BRIGHT \"Brightness\" 1.0 0.0 1.0 0.05\n",
                "FragColor = vec4(texture(Source, vTexCoord).rgb * params.BRIGHT, 1.0);"));
    // Dividing by 255 makes a width of n come out as a colour byte of n. The sampled red is
    // multiplied by 255 first, so that it passes through the same division unchanged.
    write("sizes.slang",
          slang("layout(push_constant) uniform Push { vec4 SourceSize; vec4 OriginalSize; vec4 "
                "FinalViewportSize; } params;\nlayout(set = 0, binding = 3) uniform sampler2D "
                "Original;\n",
                "FragColor = vec4(params.SourceSize.x, params.OriginalSize.x, "
                "params.FinalViewportSize.x, texture(Source, vTexCoord).r * 255.0) / 255.0;"));
    // The second pass has no scale of its own and so fills the viewport. BRIGHT = 0.5 in the
    // preset must win over the shader's initial 1.0.
    write("two.slangp", "shaders = 2\nshader0 = dim.slang\nscale_type0 = source\nscale0 = 2\n"
                        "shader1 = sizes.slang\nBRIGHT = 0.5\n");
    // A look-up texture, red then green.
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 2;
        image.height = 1;
        image.format = PNG_FORMAT_RGBA;
        const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255};
        ASSERT_TRUE(png_image_write_to_file(&image, path("lut.png").c_str(), 0, rgba, 0, nullptr));
    }
    // 0.25 and 0.75 are the centres of the two texels, so the result is the same with linear or
    // nearest filtering. The sampler's name, Table, is what ties it to the texture named in the
    // preset.
    write("lut.slang", slang("layout(set = 0, binding = 4) uniform sampler2D Table;\n",
                             "FragColor = texture(Table, vec2(vTexCoord.x < 0.5 ? 0.25 : 0.75, "
                             "0.5));"));
    write("lut.slangp", "shaders = 1\nshader0 = lut.slang\ntextures = Table\nTable = lut.png\n");

    // A 2x2 frame: top row red and green, bottom row blue and white.
    const std::vector<std::uint32_t> pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    const GLuint input = frame(pixels, 2, 2);
    // One colour throughout, so that scaling 2x2 up to 4x4 and sampling it three pixels wide can't
    // blend in other values.
    const GLuint red = frame({0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000}, 2, 2);
    struct Case {
        const char* preset;
        std::uint32_t vw, vh;
        std::vector<std::uint32_t> expected;
        GLuint texture;
    };
    // Inverting turns red, green, blue and white into cyan, magenta, yellow and black. In the
    // two-pass row, 0x80040203 reads as the darkened red in alpha, a source width of 4, an
    // original width of 2 and a viewport width of 3.
    for (const Case& c : {
             Case{"pass.slangp", 2, 2, pixels, input},
             Case{"invert.slangp", 2, 2, {0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00, 0xFF000000}, input},
             // Pass 0 is 4x4 (twice the 2x2 frame), the last pass fills the 3-wide viewport;
             // red 255 * 0.5 is 128.
             Case{"two.slangp", 3, 1, {0x80040203, 0x80040203, 0x80040203}, red},
             Case{"lut.slangp", 2, 1, {0xFFFF0000, 0xFF00FF00}, input},
         }) {
        auto made = chain(c.preset);
        ASSERT_TRUE(made) << c.preset << ": " << made.error();
        EXPECT_EQ(run(**made, c.texture, 2, 2, c.vw, c.vh), c.expected) << c.preset;
    }
    // A quarter turn goes the plain picture's way (counter-clockwise): red left, green right
    // becomes green on top of red.
    auto turned = chain("pass.slangp");
    ASSERT_TRUE(turned);
    // The viewport is passed already turned, 1 wide and 2 high for a 2 x 1 frame. The last three
    // arguments are the frame count, the direction and the single turn.
    EXPECT_EQ(run(**turned, frame({0xFFFF0000, 0xFF00FF00}, 2, 1), 2, 1, 1, 2, 0, 1, 1),
              (std::vector<std::uint32_t>{0xFF00FF00, 0xFFFF0000}));
}

// The whole viewport is shaded: a channel swap of a red-over-blue picture comes out blue over
// red in every pixel, corners included (a bent quad shows along its diagonal).
TEST_F(Shaders, ThePictureIsShadedToItsCorners) {
    // Red and blue trade places, so a pixel that was left unshaded or copied straight from the
    // input can't match the expected colour.
    write("swap.slang",
          slang("", "vec4 c = texture(Source, vTexCoord); FragColor = vec4(c.b, c.g, c.r, 1.0);"));
    write("swap.slangp", "shaders = 1\nshader0 = swap.slang\n");
    constexpr std::uint32_t side = 64;
    std::vector<std::uint32_t> pixels(side * side), expected(side * side);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            pixels[y * side + x] = y < side / 2 ? 0xFFFF0000 : 0xFF0000FF;
            expected[y * side + x] = y < side / 2 ? 0xFF0000FF : 0xFFFF0000;
        }
    auto made = chain("swap.slangp");
    ASSERT_TRUE(made) << made.error();
    const auto out = run(**made, frame(pixels, side, side), side, side, side, side);
    // run() returns an empty vector on failure, so the size is checked before the corners are
    // indexed.
    ASSERT_EQ(out.size(), expected.size());
    for (auto [x, y] : {std::pair{0u, 0u}, {side - 1, 0u}, {0u, side - 1}, {side - 1, side - 1}})
        EXPECT_EQ(out[y * side + x], expected[y * side + x]) << "corner " << x << "," << y;
    // Counts the mismatches and checks the sum once, so a broken picture gives one failure and not
    // up to 4096.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        wrong += out[i] != expected[i];
    EXPECT_EQ(wrong, 0u);
}

TEST_F(Shaders, HistoryFeedbackAndTheFrameDirection) {
    // OriginalHistory1 is the input of the frame before, so the output must lag one frame behind
    // what run() is given.
    write("history.slang",
          slang("layout(set = 0, binding = 3) uniform sampler2D OriginalHistory1;\n",
                "FragColor = texture(OriginalHistory1, vTexCoord);"));
    write("history.slangp", "shaders = 1\nshader0 = history.slang\n");
    // Each frame adds a quarter to what this same pass drew last time. The input texture isn't
    // sampled at all, so a change in the output can come only from the feedback.
    write("feedback.slang",
          slang("layout(set = 0, binding = 3) uniform sampler2D PassFeedback0;\n",
                "FragColor = vec4(texture(PassFeedback0, vTexCoord).rgb + vec3(0.25), 1.0);"));
    write("feedback.slangp", "shaders = 1\nshader0 = feedback.slang\n");
    // Shows the direction in red, full when it is negative, and the count in green, where a count
    // of n gives a byte of n.
    write("direction.slang",
          slang("layout(push_constant) uniform Push { int FrameDirection; uint FrameCount; } "
                "params;\n",
                "FragColor = vec4(params.FrameDirection < 0 ? 1.0 : 0.0, "
                "float(params.FrameCount) / 255.0, 0.0, 1.0);"));
    write("direction.slangp", "shaders = 1\nshader0 = direction.slang\nframe_count_mod0 = 7\n");

    const GLuint red = frame({0xFFFF0000}, 1, 1), green = frame({0xFF00FF00}, 1, 1);
    auto history = chain("history.slangp");
    ASSERT_TRUE(history) << history.error();
    EXPECT_EQ(run(**history, red, 1, 1, 1, 1), std::vector<std::uint32_t>{0}); // nothing before
    // History is kept in the chain, so the same chain must be run again: the green frame shows the
    // earlier red one, and the next run shows green.
    EXPECT_EQ(run(**history, green, 1, 1, 1, 1), std::vector<std::uint32_t>{0xFFFF0000});
    EXPECT_EQ(run(**history, red, 1, 1, 1, 1), std::vector<std::uint32_t>{0xFF00FF00});

    auto feedback = chain("feedback.slangp");
    ASSERT_TRUE(feedback) << feedback.error();
    // A quarter of 255 is 63.75, so the steps round to 64, 128 and 192, which are 0x40, 0x80 and
    // 0xC0. The fourth sum passes 1.0 and is clamped to 0xFF.
    for (const std::uint32_t grey : {0xFF404040u, 0xFF808080u, 0xFFC0C0C0u, 0xFFFFFFFFu})
        EXPECT_EQ(run(**feedback, red, 1, 1, 1, 1), std::vector<std::uint32_t>{grey});

    auto direction = chain("direction.slangp");
    ASSERT_TRUE(direction) << direction.error();
    // The count reaches the shader modulo 7: 9 becomes 2 and, in the next call, 10 becomes 3. The
    // direction of -1 there also turns red on.
    EXPECT_EQ(run(**direction, red, 1, 1, 1, 1, 9, 1), std::vector<std::uint32_t>{0xFF000200});
    EXPECT_EQ(run(**direction, red, 1, 1, 1, 1, 10, -1), std::vector<std::uint32_t>{0xFFFF0300});
}

TEST_F(Shaders, PresetsThatCantBeUsed) {
    write("pass.slang", kPassthrough);
    // The stray plus sign breaks only the fragment body, so the error has to name that stage along
    // with the file.
    write("broken.slang", slang("", "FragColor = texture(Source, vTexCoord) +;"));
    write("broken.slangp", "shaders = 1\nshader0 = broken.slang\n");
    write("missing.slangp", "shaders = 1\nshader0 = nowhere.slang\n");
    // The shader itself is valid, but its sampler's name matches no pass, texture or built-in
    // input, which must be reported instead of sampling nothing.
    write("unknown.slang", slang("layout(set = 0, binding = 3) uniform sampler2D Nowhere;\n",
                                 "FragColor = texture(Nowhere, vTexCoord);"));
    write("unknown.slangp", "shaders = 1\nshader0 = unknown.slang\n");
    struct Case {
        const char* preset;
        const char* error;
    };
    // These must all be refused by chain(), before a frame is drawn. The message is searched for a
    // fragment, so the wording around it may change.
    for (const Case& c :
         {Case{"broken.slangp", "broken.slang (fragment)"},
          Case{"missing.slangp", "nowhere.slang can't be read"},
          Case{"unknown.slangp", "samples Nowhere, which the preset doesn't have"}}) {
        const auto made = chain(c.preset);
        ASSERT_FALSE(made) << c.preset;
        EXPECT_NE(made.error().find(c.error), std::string::npos) << made.error();
    }
    // A frame too large for the GPU fails in the frame, not at the start.
    write("pass.slangp", "shaders = 1\nshader0 = pass.slang\n");
    auto made = chain("pass.slangp");
    ASSERT_TRUE(made) << made.error();
    // Calls the chain's own run() and not the fixture's, because that helper would record the
    // expected refusal as a test failure.
    sh::FrameOptions options;
    options.texture = frame({0xFFFF0000}, 1, 1);
    options.width = options.height = 1;
    // 1048576 pixels wide. The one pass has no scale, so its target would have to be as wide as
    // the viewport.
    options.viewport_width = 1u << 20;
    options.viewport_height = 1;
    const auto failed = (*made)->run(options);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("larger than OpenGL allows"), std::string::npos);
}

TEST_F(Shaders, TheSecondLoadComesFromTheDiskCache) {
    write("pass.slang", kPassthrough);
    write("invert.slang", kInvert);
    // The repeated shader lets the test tell stages from passes: three passes have six stages, but
    // only three different texts.
    write("three.slangp", "shaders = 3\nshader0 = pass.slang\nshader1 = invert.slang\n"
                          "shader2 = invert.slang\n");
    const std::string cache = path("cache");
    const auto cold = chain("three.slangp", cache);
    ASSERT_TRUE(cold) << cold.error();
    EXPECT_FALSE((*cold)->from_cache());
    // One vertex stage shared by all three passes, two fragment stages.
    EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 3);
    const auto warm = chain("three.slangp", cache);
    ASSERT_TRUE(warm) << warm.error();
    // Asked of a new chain built from the same files, so nothing but the cache folder can carry
    // the compiled stages over.
    EXPECT_TRUE((*warm)->from_cache());
    // Two inversions cancel out, so the input must come back. Its three colours differ, so stages
    // restored in the wrong place or swapped channels would show.
    const GLuint input = frame({0xFF102030}, 1, 1);
    EXPECT_EQ(run(**warm, input, 1, 1, 1, 1), std::vector<std::uint32_t>{0xFF102030});
    // A changed source misses the cache.
    write("invert.slang", kInvert + "// changed\n");
    const auto changed = chain("three.slangp", cache);
    ASSERT_TRUE(changed);
    // The added line lands in the fragment stage and is just a comment, so the cache goes by the
    // text and not by its meaning. The vertex stage and the plain pass are unchanged, so one stage
    // that misses is enough to make from_cache() false.
    EXPECT_FALSE((*changed)->from_cache());
}

} // namespace
