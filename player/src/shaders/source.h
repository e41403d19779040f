// One pass's ".slang" file: its "#include"s put in place, split into the vertex and fragment
// stages at "#pragma stage", and the pragmas the chain reads (parameters, the pass's name and its
// framebuffer format) taken out of the text the compiler sees.
#pragma once

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vt::retro_player::shaders {

struct Parameter {
    std::string name;
    std::string description;
    float initial = 0, minimum = 0, maximum = 0, step = 0;
};

struct ShaderSource {
    std::string vertex;
    std::string fragment;
    std::vector<Parameter> parameters;
    std::optional<std::string> name;   // "#pragma name"
    std::optional<std::string> format; // "#pragma format", e.g. "R16G16B16A16_SFLOAT"
};

tl::expected<ShaderSource, std::string> read_source(const std::string& path);

} // namespace vt::retro_player::shaders
