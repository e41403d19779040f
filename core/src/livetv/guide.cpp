/*
 * Answers a guide request by going from each id to its channel, from the channel's guideKey to a
 * programme list, and from there to the entries that overlap the window. The shared locks on
 * channels and guide are held until the answer is built, since the lookups work on references into
 * both stores.
 */
#include "livetv/guide.h"

#include <limits>
#include <mutex>

namespace vt::livetv {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// now − days × one day, held at the smallest time rather than wrapped.
std::int64_t catchup_cutoff(std::int64_t now, std::int64_t days) {
    std::int64_t span = 0, out = 0;
    // An overflow goes to the end that the sign of days points to; at the smallest time, no start
    // is too old.
    if (__builtin_mul_overflow(days, kDayMs, &span) || __builtin_sub_overflow(now, span, &out))
        return days > 0 ? std::numeric_limits<std::int64_t>::min()
                        : std::numeric_limits<std::int64_t>::max();
    return out;
}

const Channel* first_channel(const std::vector<Channel>& channels, std::string_view id) {
    for (const auto& c : channels)
        if (c.has_id(id)) return &c;
    return nullptr;
}

} // namespace

Json guide_entries(const LiveTvState& state, const std::vector<Program>& list, std::int64_t from,
                   std::int64_t to, const Channel& channel, std::int64_t cutoff) {
    Json out = Json::array();
    for (const auto& p : list) {
        // Touching the window isn't enough: for 10 to 20, a programme of 5 to 10 is skipped and
        // one of 5 to 11 is kept.
        if (!(p.end > from && p.start < to)) continue;
        Json entry = write_program(p);
        entry["catchup"] =
            channel.catchupDays() > 0 && p.end <= state.now_ms() && p.start >= cutoff;
        out.push_back(std::move(entry));
    }
    return out;
}

tl::expected<Json, std::string> handle_guide(const LiveTvState& state,
                                             const std::vector<std::string>& ids, std::int64_t from,
                                             std::int64_t to) {
    bool loading = false;
    {
        // Copied out in its own scope, so status_lock is released before the other two locks are
        // taken.
        std::lock_guard status(state.status_lock);
        loading = state.status.loading;
    }
    Json out = Json::object();
    std::shared_lock channels(state.channels_lock);
    std::shared_lock guide(state.guide_lock);
    if (loading && !state.guide_read) return tl::unexpected(std::string(kGuideLoading));
    for (const auto& id : ids) {
        const Channel* channel = first_channel(state.channels, id);
        if (!channel || !channel->guideKey) continue;
        const auto list = state.guide.find(*channel->guideKey);
        if (list == state.guide.end()) continue;
        const auto cutoff = catchup_cutoff(state.now_ms(), channel->catchupDays());
        // A channel whose guide has nothing in the window still gets its key, with an empty array.
        out[id] = guide_entries(state, list->second, from, to, *channel, cutoff);
    }
    return out;
}

} // namespace vt::livetv
