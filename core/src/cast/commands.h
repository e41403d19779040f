// "cast.*": finding receivers ("cast.discover"), and the one Cast session ("cast.start",
// "cast.control").
#pragma once

#include <memory>

namespace vt::dispatch {
class CommandTable;
}

namespace vt::cast {

class SessionSlot;

// The rows share the slot of the one session; the application record owns the start-up's.
void register_commands(dispatch::CommandTable& table, std::shared_ptr<SessionSlot> slot);
// The same over a slot of the table's own.
void register_commands(dispatch::CommandTable& table);

} // namespace vt::cast
