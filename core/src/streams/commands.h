// The stream area's rows of the command table.
#pragma once

namespace vt::dispatch {
class CommandTable;
}

namespace vt::streams {

// "runtime.minutes".
void register_commands(dispatch::CommandTable& table);

} // namespace vt::streams
