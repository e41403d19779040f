// The four stores and their tools: which tool serves which store and what it does differently
// (its `StoreTool` record, store_tool.h), the release of each tool and its file in the tools
// folder, where each tool keeps its configuration and sign-in inside the PC-games folder (and how
// it is pointed there), and the quick existence tests of a sign-in and of a tool.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::pcgames {

namespace fs = std::filesystem;

struct StoreTool;
// Each defined beside its store's code.
extern const StoreTool kEpicTool;
extern const StoreTool kGogTool;
extern const StoreTool kAmazonTool;
extern const StoreTool kSteamTool;

struct StoreInfo {
    std::string_view id;
    std::string_view name;
    std::string_view tool;
    const StoreTool* ops; // what the store's tool does
};

// Every list of stores follows this order.
inline constexpr std::array<StoreInfo, 4> STORES{{
    {"epic", "Epic Games", "legendary", &kEpicTool},
    {"gog", "GOG", "gogdl", &kGogTool},
    {"amazon", "Amazon Games", "nile", &kAmazonTool},
    {"steam", "Steam", "aurelia", &kSteamTool},
}};

struct ToolRelease {
    std::string_view tool;
    std::string_view version;
    std::string_view file; // the release's file name
};

inline constexpr std::array<ToolRelease, 4> TOOL_RELEASES{{
    {"legendary", "0.21.1", "legendary_windows_x64.exe"},
    {"gogdl", "v1.4.0", "gogdl_windows_x86_64.exe"},
    {"nile", "v1.2.0", "nile_windows_x86_64.exe"},
    {"aurelia", "v0.3.1", "aurelia_windows_x86_64.exe"},
}};

const StoreInfo* find_store(std::string_view id);
// The store's record; null for an id not in the table.
const StoreTool* store_ops(std::string_view id);
const ToolRelease* find_release(std::string_view tool);

// The store's tool; legendary for an id not in the table.
std::string_view store_tool(std::string_view store);
// <bin>/<tool>-<version>.exe; none for a tool without a release.
std::optional<fs::path> tool_path(const fs::path& bin, std::string_view tool);
// Something (a file or a folder) stands at the tool's path.
bool tool_ready(const fs::path& bin, std::string_view tool);

using EnvList = std::vector<std::pair<std::string, std::string>>;
// The store's environment variables, in order; empty for gog and unknown ids.
EnvList tool_env(const fs::path& pcgames, std::string_view store);
// "--auth-config-path <pcgames>/gog/auth.json" for gog; empty for every other id.
std::vector<std::string> tool_auth_args(const fs::path& pcgames, std::string_view store);
// The Steam tool's daemon socket: "aurelia-vantrel-<user>" in the user's private run-time folder
// ($XDG_RUNTIME_DIR), the user from USERNAME, else USER, else "user".
std::string steam_pipe_name();
// The saved sign-in's file exists; for steam the saved flag itself; false for unknown ids.
bool store_signed_in(const fs::path& pcgames, std::string_view store, bool steam_flag);
// The store's sign-in is the saved flag "steamSignedIn", not a file of its tool.
bool signed_in_by_flag(const StoreInfo& store);

// An id from store data that may stand in a tool's arguments: not empty and not beginning with
// "-", which the tool would read as an option. The readers drop games whose ids aren't.
bool tool_safe_id(std::string_view id);

// A path as text for the environment and the arguments (invalid bytes become U+FFFD).
std::string path_text(const fs::path& path);

} // namespace vt::pcgames
