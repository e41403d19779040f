// The viewing order of a series' episodes: by season, then by place in the season.
#pragma once

#include "media/records.h"

#include <compare>

namespace vt::episodes {

// The place is "episode", else "number", else 0; both compared signed. Equal keys are
// equivalent, so a stable sort keeps the meta's order among them.
std::strong_ordering compare_episodes(const media::Video& a, const media::Video& b);

} // namespace vt::episodes
