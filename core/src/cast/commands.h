// "cast.*": finding receivers ("cast.discover"), and the one Cast session ("cast.start",
// "cast.control").
#pragma once

namespace vt::dispatch {
class CommandTable;
}

namespace vt::cast {

void register_commands(dispatch::CommandTable& table);

} // namespace vt::cast
