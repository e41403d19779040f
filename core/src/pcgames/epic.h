// Epic Games: a game from legendary's metadata file, the store's listing from what legendary
// keeps on disk after "list --third-party", and the store's record (kEpicTool) of how legendary
// installs, launches, removes, sizes, signs in and out.
#pragma once

#include "pcgames/store_tool.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::pcgames {

using LatestVersions = std::map<std::pair<std::string, std::string>, std::string>;
// (app name, platform) → build version from legendary's assets.json.
LatestVersions epic_latest_versions(const Json& assets);

// None for what the library doesn't show (engine content, mods, mobile-only, add-ons).
std::optional<Game> epic_game_from_metadata(const std::string& app, const Json& metadata,
                                            const Json* installed, const LatestVersions& latest);

awaitable<Listing> list_epic(StatePtr state);

// legendary's command line of a job (an action other than "update" or "repair" installs).
std::vector<std::string> epic_install_args(const Download& job, const std::string& base);

} // namespace vt::pcgames
