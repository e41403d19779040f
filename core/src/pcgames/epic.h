// Epic Games: a game from legendary's metadata file, and the store's listing from what
// legendary keeps on disk after "list --third-party".
#pragma once

#include "pcgames/refresh.h"

#include <optional>
#include <string>

namespace vt::pcgames {

// None for what the library doesn't show (engine content, mods, mobile-only, add-ons).
std::optional<Game> epic_game_from_metadata(const std::string& app, const Json& metadata,
                                            const Json* installed, const LatestVersions& latest);

awaitable<Listing> list_epic(StatePtr state);

} // namespace vt::pcgames
