// The 21 game systems the retro library knows, as one constant table, and the lookups every
// retro routine reaches a system through. The table's order breaks every tie.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vt::retro {

struct RetroSystem {
    std::string_view id;
    std::string_view short_name;
    std::string_view display_name; // also the folder made for it in a new ROM folder
    std::string_view database_name;
    // Extensions (lower case, no dot) that name the system anywhere.
    std::span<const std::string_view> extensions;
    // Extensions it takes only inside a folder named after it.
    std::span<const std::string_view> shared_extensions;
    std::span<const std::string_view> aliases; // lower case
    std::string_view core;
    std::string_view core_name;
};

extern const std::span<const RetroSystem> SYSTEMS;

// Exact, case-sensitive id.
const RetroSystem* system_by_id(std::string_view id);
// The first row whose display name equals name with A-Z folded, or that has name as an alias.
// Callers pass a name already lower-cased.
const RetroSystem* system_by_name(std::string_view name);
// The id the (Unicode lower-cased) folder name names; none when it names no system.
std::optional<std::string_view> system_of_folder(std::string_view folder_name);
// The system of a scanned file: folder names nearest first, the extension without its dot.
const RetroSystem* system_for_file(const std::vector<std::string>& folder_names,
                                   std::string_view extension);
// The same in two steps for the files of one folder: the nearest folder that names a system
// (null for none) decides the extensions it takes; any other extension names its own system.
const RetroSystem* nearest_named_system(const std::vector<std::string>& folder_names);
const RetroSystem* system_for_file(const RetroSystem* named, std::string_view extension);

// The database name with every blank written as "_".
std::string thumbnail_repository_name(const RetroSystem& system);

} // namespace vt::retro
