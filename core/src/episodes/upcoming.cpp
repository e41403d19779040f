/*
 * Turns the stored JSON into the in-memory state in three steps: the value is checked as a whole,
 * indexed by series id, then moved into the list and sorted. Checking is all or nothing, so one
 * malformed entry empties the state instead of leaving a partial list.
 */
#include "episodes/upcoming.h"

#include "dispatch/args.h"
#include "store/prefs_store.h"

#include <algorithm>
#include <limits>

namespace vt::episodes {
namespace {

// An unsigned number also counts as an integer here, so 9223372036854775808, one past the signed
// maximum, has to be refused before something reads it as int64.
bool whole_i64(const Json& v) {
    if (v.is_number_integer())
        return !v.is_number_unsigned() ||
               v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
    return false;
}

std::int64_t updated_of(const UpcomingEpisode& entry) {
    auto it = entry.find("updated");
    return it != entry.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Entries without a readable series id give the empty text and so share one slot in the map.
std::string series_id_of(const UpcomingEpisode& entry) {
    auto media = entry.find("media");
    if (media == entry.end() || !media->is_object()) return {};
    return lenient::value_text(*media, "id").value_or(std::string());
}

} // namespace

tl::expected<std::vector<UpcomingEpisode>, std::string> upcoming_from_value(const Json& value) {
    if (!value.is_array())
        return tl::unexpected(std::string("The upcoming episodes are not a list."));
    std::vector<UpcomingEpisode> out;
    out.reserve(value.size());
    for (const auto& entry : value) {
        if (!entry.is_object())
            return tl::unexpected(std::string("An upcoming episode is not an object."));
        // An absent key passes, but one that is present and null fails.
        for (const char* key : {"updated", "airsAt"}) {
            auto it = entry.find(key);
            if (it != entry.end() && !whole_i64(*it))
                return tl::unexpected(
                    std::string("An upcoming episode has a time that is not a whole number."));
        }
        out.push_back(entry);
    }
    return out;
}

UpcomingState upcoming_state_from(const Json& cache) {
    UpcomingState state;
    if (cache.is_null()) return state;
    auto stored = upcoming_from_value(cache);
    if (!stored) return state;
    // Filled before the sort, because the stored order decides which duplicate wins.
    for (const auto& entry : *stored)
        state.by_series.insert_or_assign(series_id_of(entry), entry);
    state.list = std::move(*stored);
    std::stable_sort(state.list.begin(), state.list.end(),
                     [](const UpcomingEpisode& a, const UpcomingEpisode& b) {
                         return updated_of(a) > updated_of(b);
                     });
    return state;
}

UpcomingState load_upcoming_cache(store::PrefsStore& prefs) {
    Json cache = prefs.read([](const store::PrefsData& data) { return data.upcoming_cache; });
    return upcoming_state_from(cache);
}

} // namespace vt::episodes
