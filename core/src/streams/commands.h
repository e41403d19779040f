// The stream area's rows of the command table.
#pragma once

#include "streams/gathering.h"
#include "streams/play_services.h"

namespace vt::dispatch {
class CommandTable;
}

namespace vt::streams {

// "streams.open", "streams.close", "streams.play", "play.best", "play.fallback" and
// "runtime.minutes". Without `play` no debrid service or torrent engine can be reached.
void register_commands(dispatch::CommandTable& table, play::Services services,
                       play::PlayServices play = {});

} // namespace vt::streams
