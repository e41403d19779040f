// The upcoming episodes of the followed series as the start-up seeds them from the preference
// "upcoming_cache"; the episodes feature keeps the state current from then on.
#pragma once

#include "episodes/services.h"
#include "media/records.h"
#include "runtime/async.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vt::store {
struct PrefsStore;
}

namespace vt::episodes {

// One upcoming episode as the cache keeps it: its "media" (the series, "id" its id) and
// "updated" (ms since 1970) are what the state is built from; the rest is kept as it is.
using UpcomingEpisode = Json;

struct UpcomingState {
    std::vector<UpcomingEpisode> list;                          // newest "updated" first
    std::unordered_map<std::string, UpcomingEpisode> by_series; // series id → its entry
};

// The state of the application record, under its own lock. The lock is held only to read or
// replace members (and to post the list, so that posts keep their order); never across a wait.
struct Upcoming {
    explicit Upcoming(UpcomingState initial) : state(std::move(initial)) {}
    std::mutex lock;
    UpcomingState state; // guarded by lock
    // The rebuild started last; a rebuild whose generation is no longer this one applies,
    // posts and saves nothing.
    std::uint64_t generation = 0;                   // guarded by lock
    std::optional<async::TaskHandle<void>> running; // guarded by lock
    bool hourly = false;                            // guarded by lock: the hourly loop runs
};

// Rebuilds are retried this long after an attempt in which a series could not be had, at most
// this many times; the hourly loop refreshes this often.
inline constexpr auto kUpcomingRetry = std::chrono::seconds(20);
inline constexpr int kUpcomingAttempts = 11;
inline constexpr auto kUpcomingEvery = std::chrono::hours(1);

// The list as the "upcoming" state and "upcoming_cache" carry it.
Json upcoming_to_value(const std::vector<UpcomingEpisode>& list);

// Posts the list as the state "upcoming" (sent only when it changed).
void publish_upcoming(Upcoming& upcoming);

// Starts a rebuild for the current profile's finished series, aborting the one before; starts
// the hourly loop once. skip_cache asks the add-ons afresh rather than the six-hour cache.
void refresh_upcoming(Services s, bool skip_cache);

// One series looked up: its entry, nothing to list, or its metadata could not be had.
struct LookupOutcome {
    enum class Kind { found, nothing, failed } kind = Kind::nothing;
    UpcomingEpisode entry;
};
LookupOutcome upcoming_entry(const media::WatchProgress& candidate, const media::Meta& meta);

// The cached list: an array of objects whose "updated" and "airsAt", when present, are whole
// numbers that fit 64 bits; anything else fails.
tl::expected<std::vector<UpcomingEpisode>, std::string> upcoming_from_value(const Json& value);

// The state from "upcoming_cache": sorted newest first (stably), the map built in stored order
// (a later entry of a series replaces an earlier one). A missing or unreadable cache gives an
// empty state.
UpcomingState upcoming_state_from(const Json& cache);
UpcomingState load_upcoming_cache(store::PrefsStore& prefs);

} // namespace vt::episodes
