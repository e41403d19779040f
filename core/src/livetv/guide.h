// "livetv.guide": the programmes of given channels that overlap a window, each marked when
// catch-up can still replay it. Reads the shown channels and the guide store, changes nothing.
#pragma once

#include "livetv/state.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vt::livetv {

// Said while the first pass since the start is still reading its guide: no answer yet is final.
inline constexpr std::string_view kGuideLoading = "The guide is still loading.";

// An object with one key an id of a shown channel with a guide, in the order of first request
// (an id asked again keeps its place); ids of no such channel are left out. kGuideLoading while
// the first pass reads the guide.
tl::expected<Json, std::string> handle_guide(const LiveTvState& state,
                                             const std::vector<std::string>& ids, std::int64_t from,
                                             std::int64_t to);

// The programmes of list with end > from and start < to, each written with "catchup": the
// channel has catch-up days, the programme has ended (now read for each) and it started at or
// after cutoff.
Json guide_entries(const LiveTvState& state, const std::vector<Program>& list, std::int64_t from,
                   std::int64_t to, const Channel& channel, std::int64_t cutoff);

} // namespace vt::livetv
