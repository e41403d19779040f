// A stage's Vulkan GLSL to SPIR-V with glslang, then to GLSL 3.30 with SPIRV-Cross (uniform
// blocks as plain uniforms, so the chain sets each member by name), with the textures the stage
// samples found by SPIRV-Cross's reflection. Results are kept on disk, keyed by the source and
// the two compilers' versions, and the stages of a preset are compiled on a small pool of
// threads.
#pragma once

#include <tl/expected.hpp>

#include <string>
#include <vector>

namespace vt::retro_player::shaders {

enum class StageKind { Vertex, Fragment };

struct StageJob {
    StageKind kind;
    std::string source; // after the source reader
    std::string file;   // for the error texts
};

struct CompiledStage {
    std::string glsl;
    std::vector<std::string> textures; // the sampled textures' names
    bool from_cache = false;
};

// "$XDG_CACHE_HOME/vantrel/shaders", else "$HOME/.cache/vantrel/shaders"; empty without either.
std::string cache_folder();

// One stage; `cache` empty means no disk cache.
tl::expected<CompiledStage, std::string> compile_stage(const StageJob& job,
                                                       const std::string& cache);

// Every stage, in order, on up to four threads.
std::vector<tl::expected<CompiledStage, std::string>>
compile_stages(const std::vector<StageJob>& jobs, const std::string& cache);

} // namespace vt::retro_player::shaders
