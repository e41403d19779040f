// The whole state of one stream list as the interface shows it (the "view" of a "streams"
// event): whether any add-on serves the title, how many still search, the best source, the
// source played last time, the English section and one group per add-on. Rebuilt whole from the
// session every time; pure but for reading play::TORRENT_DIRECT.
#pragma once

#include "runtime/json.h"
#include "streams/session.h"

#include <cstdint>

namespace vt::streams::play {

// {noAddons, searching, anime, best, lastUsed, english, groups}.
Json stream_view(const StreamSession& session);

// The event's value: {token, view}.
Json stream_event(std::int64_t token, const StreamSession& session);

} // namespace vt::streams::play
