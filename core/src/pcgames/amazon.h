// Amazon Games: a game from one entitlement of nile's library, the store's listing from nile's
// files after "library sync", and the store's record (kAmazonTool) of how nile installs,
// launches, removes, sizes, signs in and out.
#pragma once

#include "pcgames/store_tool.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vt::pcgames {

// Each value with a text "id", by it (a later one wins).
std::map<std::string, Json> index_by_id(const Json& list);

std::optional<Game> amazon_game_from_entitlement(const Json& entitlement,
                                                 const std::map<std::string, Json>& installed,
                                                 const std::vector<std::string>& updates);

awaitable<Listing> list_amazon(StatePtr state);

// nile's command line of a job (an action other than "update" or "repair" installs).
std::vector<std::string> amazon_install_args(const Download& job, const std::string& base,
                                             const std::string& game_folder);

} // namespace vt::pcgames
