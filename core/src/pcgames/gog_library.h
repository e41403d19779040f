// GOG: a game from one release of GOG's game database, its lookup (a known game is taken over
// without a request), and the store's listing from GOG's library service.
#pragma once

#include "pcgames/refresh.h"

#include <optional>
#include <string>

namespace vt::pcgames {

std::optional<Game> gog_game_from_release(const std::string& id, const Json& release);
awaitable<std::optional<Game>> gog_release_lookup(StatePtr state, std::string id,
                                                  std::optional<Game> known);
// A library item's GOG id: "external_id" as a string, or an integer in the signed 64-bit
// range; none otherwise.
std::optional<std::string> gog_external_id(const Json& item);

awaitable<Listing> list_gog(StatePtr state);

} // namespace vt::pcgames
