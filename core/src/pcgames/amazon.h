// Amazon Games: a game from one entitlement of nile's library, and the store's listing from
// nile's files after "library sync".
#pragma once

#include "pcgames/refresh.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vt::pcgames {

std::optional<Game> amazon_game_from_entitlement(const Json& entitlement,
                                                 const std::map<std::string, Json>& installed,
                                                 const std::vector<std::string>& updates);

awaitable<Listing> list_amazon(StatePtr state);

} // namespace vt::pcgames
