/*
 * Turns shader stages into GLSL 3.30 text, taking it from disk when the same source was compiled
 * before. compile_stages deals jobs out to a few threads, and each job goes through compile_stage:
 * try the cache file, else run to_spirv, pass its words to to_glsl and store the result. The
 * threads share the job counter, the result vector and glslang's one-time setup, while the
 * compilers' objects belong to a single job. An error comes back as text in its job's own slot, so
 * one bad stage doesn't stop the others.
 */
#include "shaders/compile.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/build_info.h>
#include <spirv_cross/spirv_cross_c.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <base/files.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace vt::retro_player::shaders {

namespace {

namespace fs = std::filesystem;

// Part of every cache key: a change of either compiler, or of how we call them, misses.
const std::string kVersions =
    "glslang " + std::to_string(GLSLANG_VERSION_MAJOR) + "." +
    std::to_string(GLSLANG_VERSION_MINOR) + "." + std::to_string(GLSLANG_VERSION_PATCH) +
    " spirv-cross-c " + std::to_string(SPVC_C_API_VERSION_MAJOR) + "." +
    std::to_string(SPVC_C_API_VERSION_MINOR) + "." + std::to_string(SPVC_C_API_VERSION_PATCH) +
    " glsl330 plain-uniforms 1";

// Passing an earlier result as `hash` continues the run, so several texts can be hashed without
// joining them. Empty input returns `hash` unchanged.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull) {
    for (const unsigned char c : bytes)
        hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

// `job.file` stays out of the key, so two files with identical source share an entry. The digits
// are zero-padded to sixteen: a hash of 0xab gives 00000000000000ab.
std::string cache_key(const StageJob& job) {
    std::uint64_t hash = fnv1a(kVersions);
    hash = fnv1a(job.kind == StageKind::Vertex ? "vert" : "frag", hash);
    hash = fnv1a(job.source, hash);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The first line names the sampled textures, the rest is the GLSL.
std::optional<CompiledStage> read_cached(const fs::path& file) {
    const auto text = retro_common::read_file(file.string());
    if (!text) return std::nullopt;
    const auto end = text->find('\n');
    // A file without the expected first line is a miss and gets compiled again, as is one with no
    // GLSL after that line.
    if (end == std::string::npos || !text->starts_with("textures:")) return std::nullopt;
    CompiledStage stage;
    // Nine is the length of "textures:". From "textures: Source LUT" come Source and LUT; a bare
    // "textures:" is valid and means no textures.
    std::istringstream names(text->substr(9, end - 9));
    for (std::string name; names >> name;)
        stage.textures.push_back(name);
    stage.glsl.assign(*text, end + 1);
    if (stage.glsl.empty()) return std::nullopt;
    stage.from_cache = true;
    return stage;
}

// A missed write only costs the next load its compile.
void write_cached(const fs::path& file, const CompiledStage& stage) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    // The text goes to a temporary file in the same folder and is renamed once complete, so a
    // reader finds a whole entry or none. The process and thread ids keep writers of the same key
    // off each other's temporary file.
    const fs::path temp = file.string() + "." + std::to_string(::getpid()) + "." +
                          std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) +
                          ".tmp";
    std::string text = "textures:";
    for (const std::string& name : stage.textures)
        text += " " + name;
    text += "\n" + stage.glsl;
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    bool ok = true;
    // write may take fewer bytes than asked, so the loop carries on from `done`. Zero or an error,
    // an interrupted call included, abandons the file.
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // close stands first in the condition so that the descriptor is closed even after a failed
    // write; its own failure counts too.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), file.c_str()) != 0) fs::remove(temp, error);
}

// glslang's process-wide setup has to run before the first parse, and several pool threads may get
// there at once.
std::once_flag g_glslang_ready;

// The first line of the compiler's message that says something, without its "ERROR: " tag.
std::string first_error(const std::string& log) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // "ERROR: 0:12: syntax error" becomes "0:12: syntax error". A line with nothing but the
        // tag is empty after the cut and is passed over.
        if (line.starts_with("ERROR: ")) line = line.substr(7);
        if (!line.empty() && line.find_first_not_of(" \t") != std::string::npos) return line;
    }
    return "the compiler gave no reason";
}

tl::expected<std::vector<unsigned>, std::string> to_spirv(const StageJob& job) {
    std::call_once(g_glslang_ready, [] { glslang::InitializeProcess(); });
    const EShLanguage language = job.kind == StageKind::Vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(language);
    // setStrings keeps the pointers it is given, so `text` and `job.source` must both stay alive
    // until parse returns.
    const char* text = job.source.c_str();
    shader.setStrings(&text, 1);
    shader.setEnvInput(glslang::EShSourceGlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
    const char* stage = job.kind == StageKind::Vertex ? "vertex" : "fragment";
    if (!shader.parse(GetDefaultResources(), 100, false, messages))
        return tl::unexpected(job.file + " (" + stage + "): " + first_error(shader.getInfoLog()));
    // Declared after `shader` so that it is destroyed first: glslang needs a program gone before
    // the shaders added to it.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages))
        return tl::unexpected(job.file + " (" + stage + "): " + first_error(program.getInfoLog()));
    std::vector<unsigned> spirv;
    glslang::SpvOptions options;
    options.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &options);
    if (spirv.empty()) return tl::unexpected(job.file + " (" + stage + "): no SPIR-V came out.");
    return spirv;
}

// Owns a SPIRV-Cross context and, through it, the IR, compiler, resource lists and strings made
// from it. They all end with the context, so to_glsl copies the names and the GLSL into its
// result.
struct Context {
    spvc_context context = nullptr;
    ~Context() {
        if (context) spvc_context_destroy(context);
    }
    std::string error() const {
        const char* text = spvc_context_get_last_error_string(context);
        return text && *text ? text : "SPIRV-Cross failed";
    }
};

tl::expected<CompiledStage, std::string> to_glsl(const StageJob& job,
                                                 const std::vector<unsigned>& spirv) {
    Context c;
    if (spvc_context_create(&c.context) != SPVC_SUCCESS)
        return tl::unexpected(std::string("SPIRV-Cross can't start."));
    const auto fail = [&] { return tl::unexpected(job.file + ": " + c.error()); };
    spvc_parsed_ir ir = nullptr;
    if (spvc_context_parse_spirv(c.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS)
        return fail();
    spvc_compiler compiler = nullptr;
    // The compiler takes over the parsed IR, so `ir` mustn't be used after this call.
    if (spvc_context_create_compiler(c.context, SPVC_BACKEND_GLSL, ir,
                                     SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) != SPVC_SUCCESS)
        return fail();

    // Reflection: one uniform block and one push-constant block at most, and the textures.
    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) return fail();
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list,
                                              &count);
    if (count > 1) return tl::unexpected(job.file + ": more than one uniform block.");
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_PUSH_CONSTANT, &list,
                                              &count);
    if (count > 1) return tl::unexpected(job.file + ": more than one push-constant block.");
    CompiledStage out;
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list,
                                              &count);
    for (size_t i = 0; i < count; ++i)
        out.textures.emplace_back(list[i].name);

    spvc_compiler_options options = nullptr;
    if (spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS) return fail();
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION,
                                   SPVC_FALSE);
    spvc_compiler_options_set_bool(
        options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
    // The settings reach the compiler at this call, so a new one belongs above it, and the call
    // itself must precede compile.
    spvc_compiler_install_compiler_options(compiler, options);
    const char* glsl = nullptr;
    if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS || !glsl) return fail();
    out.glsl = glsl;
    return out;
}

} // namespace

// A variable that is set but empty counts as missing, so it can't yield a relative folder.
std::string cache_folder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg) return (fs::path(xdg) / "vantrel" / "shaders").string();
    const char* home = std::getenv("HOME");
    if (home && *home) return (fs::path(home) / ".cache" / "vantrel" / "shaders").string();
    return {};
}

tl::expected<CompiledStage, std::string> compile_stage(const StageJob& job,
                                                       const std::string& cache) {
    fs::path file;
    if (!cache.empty()) {
        file = fs::path(cache) / (cache_key(job) + ".glsl");
        if (auto cached = read_cached(file)) return std::move(*cached);
    }
    auto spirv = to_spirv(job);
    if (!spirv) return tl::unexpected(spirv.error());
    auto stage = to_glsl(job, *spirv);
    // Failures aren't stored: a bad stage is compiled again, and reports its error again, on the
    // next call.
    if (stage && !cache.empty()) write_cached(file, *stage);
    return stage;
}

std::vector<tl::expected<CompiledStage, std::string>>
compile_stages(const std::vector<StageJob>& jobs, const std::string& cache) {
    // Sized once and never resized while the threads run. The counter gives each index to one
    // thread, so slots are written without a lock and results keep the order of `jobs`.
    std::vector<tl::expected<CompiledStage, std::string>> out(
        jobs.size(), tl::unexpected(std::string("not compiled")));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();)
            out[i] = compile_stage(jobs[i], cache);
    };
    // hardware_concurrency may answer 0, hence the max. Ten jobs on two cores give 2 threads, the
    // caller being one of them; no jobs give 0, and the caller's own work ends at once.
    const std::size_t threads =
        std::min<std::size_t>({jobs.size(), 4, std::max(1u, std::thread::hardware_concurrency())});
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    // The threads use `out`, `next` and `jobs` by reference, so they must all finish before this
    // function returns.
    for (std::thread& t : pool)
        t.join();
    return out;
}

} // namespace vt::retro_player::shaders
