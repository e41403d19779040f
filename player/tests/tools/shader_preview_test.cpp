// scripts/render_shader_previews.sh with the player's renderer, over a shaders folder of our own:
// one small scanline preset at each path of the settings' shader table, rendered on Mesa's
// llvmpipe through EGL surfaceless.
#include "tree_path.h"

#include <gtest/gtest.h>

#include <png.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Png {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB, top row first
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
};

Png read_png(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Png png;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
    image.format = PNG_FORMAT_BGRA;
    png.width = image.width;
    png.height = image.height;
    png.pixels.resize(std::size_t{image.width} * image.height);
    if (!png_image_finish_read(&image, nullptr, png.pixels.data(), 0, nullptr)) return {};
    return png;
}

// The six presets the table names, each the one pass below: odd output rows at half strength.
const char* const kPresets[] = {"crt-consumer", "crt-geom",         "crt-easymode",
                                "fakelottes",   "crt-hyllian-fast", "zfast-crt"};
const char* const kIds[] = {"off",          "zfast-crt",  "snes-crt",   "crt-geom",
                            "crt-easymode", "crt-lottes", "crt-hyllian"};

class ShaderPreviews : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vt-previews-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "shaders" / "crt");
        std::ofstream(dir_ / "shaders" / "crt" / "lines.slang")
            << "#version 450\n"
               "layout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;\n"
               "#pragma stage vertex\n"
               "layout(location = 0) in vec4 Position;\n"
               "layout(location = 1) in vec2 TexCoord;\n"
               "layout(location = 0) out vec2 vTexCoord;\n"
               "void main() { gl_Position = global.MVP * Position; vTexCoord = TexCoord; }\n"
               "#pragma stage fragment\n"
               "layout(location = 0) in vec2 vTexCoord;\n"
               "layout(location = 0) out vec4 FragColor;\n"
               "layout(set = 0, binding = 2) uniform sampler2D Source;\n"
               "void main() {\n"
               "  vec4 c = texture(Source, vTexCoord);\n"
               "  float odd = mod(floor(gl_FragCoord.y), 2.0);\n"
               "  FragColor = vec4(c.rgb * (1.0 - 0.5 * odd), 1.0);\n"
               "}\n";
        for (const char* preset : kPresets)
            std::ofstream(dir_ / "shaders" / "crt" / (std::string(preset) + ".slangp"))
                << "shaders = 1\nshader0 = lines.slang\nfilter_linear0 = false\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The script's exit status; its error output lands in `errors`.
    int render() {
        const std::string command = "VT_SHADER_PREVIEW='" + vt::test::tree_path(VT_SHADER_PREVIEW) +
                                    "' '" + vt::test::tree_path(VT_SOURCE_DIR) +
                                    "/scripts/render_shader_previews.sh' '" +
                                    (dir_ / "shaders").string() + "' '" + (dir_ / "out").string() +
                                    "' >/dev/null 2>'" + (dir_ / "errors").string() + "'";
        const int status = std::system(command.c_str());
        std::ifstream in(dir_ / "errors");
        errors.assign(std::istreambuf_iterator<char>(in), {});
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    std::string errors;
};

TEST_F(ShaderPreviews, EveryShaderOfTheTableGetsItsPictureThroughItsPreset) {
    ASSERT_EQ(render(), 0) << errors;
    for (const char* id : kIds) {
        const Png png = read_png(dir_ / "out" / (std::string(id) + ".png"));
        EXPECT_EQ(png.width, 512u) << id;
        EXPECT_EQ(png.height, 448u) << id; // 8:7
    }
    const Png off = read_png(dir_ / "out" / "off.png");
    const Png lines = read_png(dir_ / "out" / "crt-geom.png");
    ASSERT_FALSE(off.pixels.empty());
    ASSERT_FALSE(lines.pixels.empty());
    // Off doubles each scene pixel; the preset's pass keeps even rows and halves odd ones. The
    // rows are compared upright: a picture upside down would put the sky's row pairs out of step.
    int odd_darker = 0;
    for (std::uint32_t y = 0; y < 448; y += 2)
        for (std::uint32_t x = 0; x < 512; x += 37) {
            ASSERT_EQ(off.at(x, y), off.at(x, y + 1)) << x << "," << y;
            ASSERT_EQ(off.at(x, y), off.at(x ^ 1, y)) << x << "," << y;
            const auto channel = [](std::uint32_t p, int shift) { return int(p >> shift & 0xFF); };
            for (int shift : {0, 8, 16}) {
                EXPECT_NEAR(channel(lines.at(x, y), shift), channel(off.at(x, y), shift), 1);
                EXPECT_NEAR(channel(lines.at(x, y + 1), shift), channel(off.at(x, y), shift) / 2,
                            1);
            }
            odd_darker += lines.at(x, y + 1) != lines.at(x, y);
        }
    EXPECT_GT(odd_darker, 100);
    // The sky is at the top: its first row is blue, the brick floor's last one is not.
    EXPECT_GT(off.at(10, 100) & 0xFF, 200u);
    EXPECT_LT(off.at(10, 440) & 0xFF, 100u);
}

TEST_F(ShaderPreviews, AMissingPresetIsNamedAndTheRestStillRender) {
    fs::remove(dir_ / "shaders" / "crt" / "crt-geom.slangp");
    EXPECT_EQ(render(), 1);
    EXPECT_NE(errors.find("crt-geom: crt/crt-geom.slangp isn't in"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "crt-geom.png"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "off.png"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "crt-hyllian.png"));
}

TEST_F(ShaderPreviews, APresetThatDoesNotCompileFailsWithTheRenderersSentence) {
    std::ofstream(dir_ / "shaders" / "crt" / "lines.slang") << "#version 450\nnot a shader\n";
    EXPECT_NE(render(), 0);
    EXPECT_NE(errors.find("vt_shader_preview: "), std::string::npos) << errors;
}

} // namespace
