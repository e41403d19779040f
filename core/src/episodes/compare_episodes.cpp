/*
 * Orders two videos by season and then by place, with a missing season compared as 0, like a
 * season of 0.
 */
#include "episodes/compare_episodes.h"

#include <cstdint>

namespace vt::episodes {
namespace {

std::int32_t place(const media::Video& v) {
    return v.episode.value_or(v.number.value_or(0));
}

} // namespace

std::strong_ordering compare_episodes(const media::Video& a, const media::Video& b) {
    if (auto c = a.season.value_or(0) <=> b.season.value_or(0); c != 0) return c;
    return place(a) <=> place(b);
}

} // namespace vt::episodes
