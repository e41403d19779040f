// Steam: a game from one entry of aurelia's "list" answer, the store's listing, the texts of
// download amounts and remaining times that the install progress shows, and the store's record
// (kSteamTool) of how aurelia, through its daemon, installs, launches, removes, sizes and signs
// out (its sign-in is signin.h's own).
#pragma once

#include "pcgames/refresh.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::pcgames {

// None unless "app_id" is a non-negative integer.
std::optional<Game> steam_game_from_entry(const Json& entry);
awaitable<Listing> list_steam(StatePtr state);

// aurelia's command line of a job; the resuming form when the job has a percent.
std::vector<std::string> steam_install_args(const Download& job, const std::string& base);

// A Steam install run's progress line ({"event":"progress",…}) read into the job; false, and the
// job unchanged, for any other line.
bool parse_progress_event(std::string_view line, Download& job);

// "1024 KB", "2 MB", "1.5 GB" (powers of 1,024).
std::string format_size(std::uint64_t bytes);
// "01:02:05"; the hours aren't wrapped.
std::string format_eta(std::uint64_t seconds);

} // namespace vt::pcgames
