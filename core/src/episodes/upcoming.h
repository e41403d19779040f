// The upcoming episodes of the followed series as the start-up seeds them from the preference
// "upcoming_cache"; the episodes feature keeps the state current from then on.
#pragma once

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

// The state of the application record, under its own lock.
struct Upcoming {
    explicit Upcoming(UpcomingState initial) : state(std::move(initial)) {}
    std::mutex lock;
    UpcomingState state; // guarded by lock
};

// The cached list: an array of objects whose "updated" and "airsAt", when present, are whole
// numbers that fit 64 bits; anything else fails.
tl::expected<std::vector<UpcomingEpisode>, std::string> upcoming_from_value(const Json& value);

// The state from "upcoming_cache": sorted newest first (stably), the map built in stored order
// (a later entry of a series replaces an earlier one). A missing or unreadable cache gives an
// empty state.
UpcomingState upcoming_state_from(const Json& cache);
UpcomingState load_upcoming_cache(store::PrefsStore& prefs);

} // namespace vt::episodes
