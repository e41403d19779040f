// The stream area's rows of the command table.
#pragma once

namespace vt::lib {
class CommandTable;
}

namespace vt::streams {

// "runtime.minutes".
void register_commands(lib::CommandTable& table);

} // namespace vt::streams
