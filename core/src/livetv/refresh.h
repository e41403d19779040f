// The refresh: the one writer of the loaded channels, the guide and the status. One pass runs at
// a time; requests made during a pass fold into one follow-up pass (forced when any was).
#pragma once

#include "livetv/state.h"

#include <memory>
#include <string_view>

namespace vt::livetv {

// Starts refresh_sources as a task of its own and returns at once.
void spawn_refresh(std::shared_ptr<LiveTvState> state, bool force);
awaitable<void> refresh_sources(std::shared_ptr<LiveTvState> state, bool force);
// refresh_sources in two halves: begin_refresh marks a pass under way (false when one runs
// already: the request is folded into its follow-up), run_passes runs what it began.
bool begin_refresh(LiveTvState& state, bool force);
awaitable<void> run_passes(std::shared_ptr<LiveTvState> state, bool force);
void spawn_begun_refresh(std::shared_ptr<LiveTvState> state, bool force);
// Every 6 hours of the toolkit's clock (the first wait first), a refresh when sources exist.
// Ends when token is cancelled (only tests do).
awaitable<void> refresh_loop(std::shared_ptr<LiveTvState> state, async::CancelToken token);
void spawn_refresh_loop(std::shared_ptr<LiveTvState> state);

// The state after a pass that ended abnormally, so that the next request runs again.
inline constexpr std::string_view kPassStopped =
    "Loading live TV stopped unexpectedly. Try Refresh.";

} // namespace vt::livetv
