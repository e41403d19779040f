// vt_shader_preview <out.png> [<preset.slangp>]: the retro settings' shader pictures. One fixed
// test scene, 256 x 224 (a SNES frame, 8:7), drawn through the player's own preset runtime into a
// 512 x 448 picture; without a preset the scene is only doubled, pixel for pixel, as "Off" shows
// it. scripts/render_shader_previews.sh runs it for every shader of the settings.
#include "gl/gl.h"
#include "log/log.h"
#include "saves/saves.h"
#include "shaders/chain.h"
#include "shaders/preset.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace sh = vt::retro_player::shaders;
namespace gl = vt::retro_player::gl;

constexpr std::uint32_t kSceneW = 256, kSceneH = 224, kScale = 2;
constexpr std::uint32_t kOutW = kSceneW * kScale, kOutH = kSceneH * kScale;

std::uint32_t rgb(unsigned r, unsigned g, unsigned b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// A sky, a sun, hills, a brick floor, a figure and a score bar: hard edges, gradients, single-pixel
// detail and saturated colours, which is what a CRT shader changes visibly.
std::vector<std::uint32_t> scene() {
    static constexpr const char* kFigure[] = {
        "....RRRR....", "...RRRRRRR..", "...SSSKSK...", "..SKSSSKSSS.",
        "..SKKSSSKSSS", "..KSSSSKKKK.", "....SSSSSS..", "...RRBRRR...",
        "..RRRBRRBRRR", ".RRRRBBBBRRR", ".SSRBYBBYBRS", ".SSSBBBBBBSS",
        ".SSBBBBBBBBS", "...BBB..BBB.", "..KKK....KKK", ".KKKK....KKKK",
    };
    std::vector<std::uint32_t> px(std::size_t{kSceneW} * kSceneH);
    const auto at = [&](std::uint32_t x, std::uint32_t y) -> std::uint32_t& {
        return px[std::size_t{y} * kSceneW + x];
    };
    for (std::uint32_t y = 0; y < kSceneH; ++y)
        for (std::uint32_t x = 0; x < kSceneW; ++x) {
            const double hill = 150 - 18 * std::sin(x / 23.0) - 9 * std::sin(x / 7.0 + 1);
            if (y >= 184) {
                // Bricks: 16 x 8 with a half-brick offset every other row, dark mortar lines.
                const std::uint32_t row = (y - 184) / 8;
                const std::uint32_t bx = (x + (row % 2) * 8) % 16, by = (y - 184) % 8;
                at(x, y) = (bx == 0 || by == 0) ? rgb(72, 40, 24) : rgb(200, 96, 48);
            } else if (y >= hill) {
                at(x, y) = ((x / 4 + y / 4) % 2) ? rgb(40, 168, 64) : rgb(32, 136, 56);
            } else {
                const unsigned t = y * 255 / 184;
                at(x, y) = rgb(64 + t / 3, 128 + t / 4, 255 - t / 5);
                const double dx = x - 200.0, dy = y - 44.0;
                if (dx * dx + dy * dy < 20 * 20) at(x, y) = rgb(255, 232, 96);
            }
        }
    for (std::uint32_t fy = 0; fy < 16; ++fy)
        for (std::uint32_t fx = 0; kFigure[fy][fx]; ++fx) {
            std::uint32_t c = 0;
            switch (kFigure[fy][fx]) {
            case 'R':
                c = rgb(24, 176, 168);
                break;
            case 'S':
                c = rgb(252, 188, 140);
                break;
            case 'K':
                c = rgb(96, 56, 16);
                break;
            case 'B':
                c = rgb(136, 56, 200);
                break;
            case 'Y':
                c = rgb(252, 220, 0);
                break;
            default:
                continue;
            }
            at(64 + fx, 168 + fy) = c;
        }
    // The score bar: white blocks a pixel apart, the finest detail of the scene.
    for (std::uint32_t y = 8; y < 16; ++y)
        for (std::uint32_t x = 8; x < 120; ++x)
            if ((x / 2) % 4 != 3 && (y % 2 == 0 || x % 2 == 0)) at(x, y) = rgb(255, 255, 255);
    return px;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "vt_shader_preview: %s\n", text.c_str());
    return 1;
}

void* lookup(const char* name) {
    return reinterpret_cast<void*>(gl::get_proc_address(name));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return fail("usage: vt_shader_preview <out.png> [<preset.slangp>]");
    const std::string out = argv[1];
    const auto pixels = scene();

    if (argc == 2) {
        vt::retro_player::saves::Picture picture{{}, kOutW, kOutH};
        picture.pixels.resize(std::size_t{kOutW} * kOutH);
        for (std::uint32_t y = 0; y < kOutH; ++y)
            for (std::uint32_t x = 0; x < kOutW; ++x)
                picture.pixels[std::size_t{y} * kOutW + x] =
                    pixels[std::size_t{y / kScale} * kSceneW + x / kScale];
        const auto written = vt::retro_player::saves::write_png(out, picture);
        return written ? 0 : fail(written.error());
    }

    char dir[] = "/tmp/vt-shader-preview-XXXXXX";
    if (!mkdtemp(dir)) return fail("no temporary folder");
    // The log's folder goes on every way out, a failing preset's too.
    struct Removed {
        const char* path;
        ~Removed() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } scratch{dir};
    vt::retro_player::log::open(dir);
    retro_hw_render_callback request{};
    request.context_type = RETRO_HW_CONTEXT_OPENGL_CORE;
    request.version_major = 3;
    request.version_minor = 3;
    gl::accept_hw_render(request);
    if (auto made = gl::create_context(request, kOutW, kOutH, gl::Platform::Egl); !made)
        return fail(made.error());
    sh::GlFunctions g;
    if (g.load(lookup)) return fail("OpenGL 3.3 is missing functions");

    const std::string path = argv[2];
    const auto preset = sh::read_preset(path, sh::preset_wildcards(path));
    if (!preset) return fail(preset.error());
    auto chain = sh::Chain::create(*preset, lookup, {});
    if (!chain) return fail(chain.error());

    GLuint input = 0;
    g.GenTextures(1, &input);
    g.BindTexture(GL_TEXTURE_2D, input);
    g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSceneW, kSceneH, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    sh::FrameOptions frame;
    frame.texture = input;
    frame.width = kSceneW;
    frame.height = kSceneH;
    frame.viewport_width = kOutW;
    frame.viewport_height = kOutH;
    frame.mvp = sh::quarter_turn_mvp(0);
    frame.original_aspect = 8.0f / 7.0f;
    frame.frame_time_delta = 16667;
    // A few frames, so presets that read their history or feedback settle as they would in play.
    tl::expected<sh::Picture, std::string> picture = tl::unexpected(std::string("no frame"));
    for (std::uint64_t f = 0; f < 4; ++f) {
        frame.frame_count = f;
        picture = (*chain)->run(frame);
        if (!picture) return fail(picture.error());
    }

    // A last pass of its own scale is brought to the picture's size as the output would.
    GLuint target = 0, framebuffer = 0;
    g.GenTextures(1, &target);
    g.BindTexture(GL_TEXTURE_2D, target);
    g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kOutW, kOutH, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 nullptr);
    g.GenFramebuffers(1, &framebuffer);
    g.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, picture->framebuffer);
    g.BlitFramebuffer(0, 0, static_cast<GLint>(picture->width), static_cast<GLint>(picture->height),
                      0, 0, kOutW, kOutH, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    vt::retro_player::saves::Picture png{{}, kOutW, kOutH};
    png.pixels.resize(std::size_t{kOutW} * kOutH);
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    g.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // The chain keeps the top row first in memory, so the rows read back are already upright.
    g.ReadPixels(0, 0, kOutW, kOutH, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, png.pixels.data());
    for (auto& p : png.pixels)
        p |= 0xFF000000u; // previews are opaque
    chain->reset();
    gl::release();
    const auto written = vt::retro_player::saves::write_png(out, png);
    return written ? 0 : fail(written.error());
}
