// The stream area's rows of the command table.
#pragma once

#include "streams/gathering.h"

namespace vt::dispatch {
class CommandTable;
}

namespace vt::streams {

// "streams.open", "streams.close", "streams.play" and "runtime.minutes".
void register_commands(dispatch::CommandTable& table, play::Services services);

} // namespace vt::streams
