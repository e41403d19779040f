// The library refresh: one background task per store at a time (a refresh asked for meanwhile
// runs once more when it ends), each store listed its own way, and one finish step that replaces
// the store's list sorted by title, or keeps it and shows the store's error.
#pragma once

#include "pcgames/state.h"
#include "pcgames/store_tool.h"

#include <tl/expected.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vt::pcgames {

// Marks the store refreshing, posts and starts its task; while one runs, asks for one more run.
void start_refresh(StatePtr state, std::string store);
// start_refresh of every signed-in store, in table order.
void refresh_signed_in_stores(StatePtr state);
// The task of one store: its listing, then the finish step; `began` is the store's sign-out count
// when the refresh was asked for.
awaitable<void> refresh_store(StatePtr state, std::string store, std::uint64_t began);
// The finish step of a listing (also for an unknown store). A listing begun before the store's
// last sign-out (`sign_outs` is the store's count when it began) is dropped with its failure:
// it belongs to the account that is gone.
void finish_refresh(StatePtr state, const std::string& store, Listing outcome,
                    std::optional<std::uint64_t> sign_outs = std::nullopt);
// The store's sign-outs so far (runtime.signOuts).
std::uint64_t sign_outs(PcGamesState& state, const std::string& store);

// Sets (or, without a name, removes) the store's account name; neither saves nor posts.
void set_account_name(PcGamesState& state, const std::string& store,
                      std::optional<std::string> name);
// Stable, by lower-cased title.
void sort_games(std::vector<Game>& games);

// Install fields from what this system installed (and whose folder is still there).
std::vector<Game> apply_gog_installs(std::vector<std::optional<Game>> results,
                                     const std::map<std::string, GogInstall>& installs);

// The member under key, or null when value isn't an object or has none: a path of lookups
// through missing steps ends in null.
const Json& member_of(const Json& value, std::string_view key);

// Percent-encodes everything but the unreserved characters (a space gives "%20").
std::string escape_url_part(std::string_view text);

} // namespace vt::pcgames
