// The whole state of one stream list as the interface shows it (the "view" of a "streams"
// event): whether any add-on serves the title, how many still search, the best source, the
// source played last time, the English section and one group per add-on. Rebuilt whole from the
// session every time, written straight to text: a group's rows are written once and then copied,
// so a view of many rows costs little more than its length. Pure but for filling the session's
// row texts.
#pragma once

#include "streams/session.h"

#include <cstdint>
#include <string>

namespace vt::streams::play {

// The event's value as compact JSON text: {"token", "view": {noAddons, searching, anime, best,
// lastUsed, english, groups}}. Fills rows for the groups answered since the last call; rows
// written with another torrentDirect are written again.
std::string stream_event_text(std::int64_t token, const StreamSession& session, RowTexts& rows,
                              bool torrent_direct = false);

} // namespace vt::streams::play
