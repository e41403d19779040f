// Slang shader presets (".slangp"): the passes with their scales, filters, wrap modes and
// framebuffer formats, the look-up textures and the parameter values, read from a preset and the
// presets it names with "#reference". Paths are relative to the file that names them, after the
// wildcards ("$PRESET$" ...) are put in.
#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::retro_player::shaders {

enum class ScaleType { Source, Viewport, Absolute };
enum class Wrap { ClampToBorder, ClampToEdge, Repeat, MirroredRepeat };

struct PassSpec {
    std::string shader; // the .slang file
    std::optional<std::string> alias;
    bool scale_given = false; // without one the last pass fills the viewport
    ScaleType type_x = ScaleType::Source, type_y = ScaleType::Source;
    float scale_x = 1, scale_y = 1;
    std::optional<bool> filter_linear;
    Wrap wrap = Wrap::ClampToBorder;
    bool float_framebuffer = false;
    bool srgb_framebuffer = false;
    bool mipmap_input = false;
    std::uint32_t frame_count_mod = 0;
};

struct TextureSpec {
    std::string name;
    std::string path;
    bool linear = false;
    Wrap wrap = Wrap::ClampToBorder;
    bool mipmap = false;
};

struct Preset {
    std::vector<PassSpec> passes;
    std::vector<TextureSpec> textures;
    std::map<std::string, float> parameters; // values the preset sets for #pragma parameters
};

// Placeholder and value, in the order they are tried.
using Wildcards = std::vector<std::pair<std::string, std::string>>;

// At the front of the context: the preset's name (without its last extension; nothing without a
// file name) and, when its folder exists, the folder's name.
void add_preset_names(Wildcards& context, const std::string& path);
// After them, the defaults of this output: the "glcore" video driver, "slang" shaders and
// "slangp" presets.
void add_output_defaults(Wildcards& context);
// Both, on an empty context.
Wildcards preset_wildcards(const std::string& path);

std::string replace_wildcards(std::string text, const Wildcards& wildcards);

// The preset at `path`; a failure is one sentence naming what is wrong.
tl::expected<Preset, std::string> read_preset(const std::string& path, const Wildcards& wildcards);

} // namespace vt::retro_player::shaders
