// GOG: a game from one release of GOG's game database, its lookup (a known game is taken over
// without a request), the store's listing from GOG's library service, and the store's record
// (kGogTool) of how gogdl installs and launches, how a GOG game this system installed is removed,
// and how the store is sized, signed in and out.
#pragma once

#include "pcgames/refresh.h"

#include <optional>
#include <string>
#include <vector>

namespace vt::pcgames {

std::optional<Game> gog_game_from_release(const std::string& id, const Json& release);
awaitable<std::optional<Game>> gog_release_lookup(StatePtr state, std::string id,
                                                  std::optional<Game> known);
// A library item's GOG id: "external_id" as a string, or an integer in the signed 64-bit
// range; none otherwise.
std::optional<std::string> gog_external_id(const Json& item);

awaitable<Listing> list_gog(StatePtr state);

// gogdl's command line of a job (an action other than "update" or "repair" installs).
std::vector<std::string> gog_install_args(const Download& job, const std::string& base,
                                          const std::string& game_folder,
                                          const std::string& support, const std::string& language);

// GOG's sign-in page on the GOG_AUTH host.
std::string gog_login_url();

} // namespace vt::pcgames
