/*
 * Builds the viewing order as a sorted list of pointers into the meta, so the meta must outlive
 * the list. The search for the next episode walks that list, and its release is then read and
 * compared with the given time.
 */
#include "episodes/order.h"

#include "episodes/compare_episodes.h"
#include "runtime/text.h"
#include "runtime/time.h"

#include <algorithm>

namespace vt::episodes {

std::vector<const media::Video*> episode_list(const media::Meta& meta) {
    std::vector<const media::Video*> list;
    for (const auto& video : meta.videos)
        if (video.season && *video.season > 0) list.push_back(&video);
    std::stable_sort(list.begin(), list.end(), [](const media::Video* a, const media::Video* b) {
        return compare_episodes(*a, *b) < 0;
    });
    return list;
}

const media::Video* following_episode(const media::Meta& meta, std::string_view video_id) {
    auto list = episode_list(meta);
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const media::Video* v) { return v->id == video_id; });
    // Covers both an id that is not in the list and the last episode, which has no successor.
    if (at == list.end() || std::next(at) == list.end()) return nullptr;
    return *std::next(at);
}

std::optional<std::int64_t> parse_release(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view trimmed = text::trim(*text);
    if (trimmed.empty()) return std::nullopt;
    // The full date-time must be tried first: leading_day would also accept its date part and lose
    // the hour and offset.
    if (auto instant = time::rfc3339_ms(trimmed)) return instant;
    auto day = time::leading_day(trimmed);
    if (!day) return std::nullopt;
    return time::local_midnight_ms(*day);
}

const media::Video* next_episode(const media::Meta& meta, std::string_view video_id,
                                 std::int64_t now_ms) {
    const media::Video* next = following_episode(meta, video_id);
    if (!next) return nullptr;
    // An unreadable release does not hold the episode back; one still to come does.
    if (auto released = parse_release(next->released); released && *released > now_ms)
        return nullptr;
    return next;
}

} // namespace vt::episodes
