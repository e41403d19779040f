/*
 * Looks stores and tool releases up in the constant tables of stores.h and derives from the row
 * found a tool's path, environment, arguments and sign-in test. What differs by store comes from
 * the row's StoreTool record, whose empty fields mean "nothing to add". An unknown id gives null,
 * an empty list or false, save in store_tool, which falls back to the table's first row.
 */
#include "pcgames/stores.h"

#include "pcgames/store_tool.h"
#include "platform/runtime_folder.h"
#include "runtime/utf8.h"

#include <fmt/format.h>

#include <cstdlib>

namespace vt::pcgames {
namespace {

// The link itself is looked at, not its target, so a dangling link still counts as something
// there. A path that can't be examined counts as absent.
bool something_at(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A set variable's value as text; none when unset or empty.
std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return utf8::lossy(value);
}

} // namespace

const StoreInfo* find_store(std::string_view id) {
    for (const auto& s : STORES)
        if (s.id == id) return &s;
    return nullptr;
}

const StoreTool* store_ops(std::string_view id) {
    const auto* s = find_store(id);
    return s ? s->ops : nullptr;
}

const ToolRelease* find_release(std::string_view tool) {
    for (const auto& r : TOOL_RELEASES)
        if (r.tool == tool) return &r;
    return nullptr;
}

std::string_view store_tool(std::string_view store) {
    const auto* s = find_store(store);
    return s ? s->tool : STORES[0].tool;
}

std::optional<fs::path> tool_path(const fs::path& bin, std::string_view tool) {
    const auto* r = find_release(tool);
    if (!r) return std::nullopt;
    // For "nile" this gives "nile-v1.2.0.exe". The version is part of the name, so a new version
    // in TOOL_RELEASES makes tool_ready false until that release is in place.
    return bin / fmt::format("{}-{}.exe", r->tool, r->version);
}

bool tool_ready(const fs::path& bin, std::string_view tool) {
    auto path = tool_path(bin, tool);
    return path && something_at(*path);
}

std::string path_text(const fs::path& path) {
    return utf8::lossy(path.native());
}

EnvList tool_env(const fs::path& pcgames, std::string_view store) {
    const auto* ops = store_ops(store);
    return ops && ops->env ? ops->env(pcgames) : EnvList{};
}

std::vector<std::string> tool_auth_args(const fs::path& pcgames, std::string_view store) {
    const auto* ops = store_ops(store);
    return ops && ops->auth_args ? ops->auth_args(pcgames) : std::vector<std::string>{};
}

std::string steam_pipe_name() {
    auto user = env_text("USERNAME");
    if (!user) user = env_text("USER");
    const std::string name = "aurelia-vantrel-" + user.value_or("user");
    // An empty variable counts as unset, since joining the name to an empty path would give a
    // relative one.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return path_text(fs::path(runtime) / name);
    if (auto folder = platform::private_runtime_folder()) return path_text(*folder / name);
    return path_text(fs::temp_directory_path() / name);
}

bool store_signed_in(const fs::path& pcgames, std::string_view store, bool steam_flag) {
    const auto* s = find_store(store);
    if (!s) return false;
    // Must come before the file test: with an empty sign_in_file the path below would be the
    // PC-games folder itself.
    if (signed_in_by_flag(*s)) return steam_flag;
    return something_at(pcgames / s->ops->sign_in_file);
}

bool tool_safe_id(std::string_view id) {
    return !id.empty() && id.front() != '-';
}

bool signed_in_by_flag(const StoreInfo& store) {
    return store.ops->sign_in_file.empty();
}

} // namespace vt::pcgames
