// "cast.*": finding receivers ("cast.discover").
#pragma once

namespace vt::dispatch {
class CommandTable;
}

namespace vt::cast {

void register_commands(dispatch::CommandTable& table);

} // namespace vt::cast
