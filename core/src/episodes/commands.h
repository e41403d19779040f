// The episodes rows: "episodes.next", "calendar.load" and "calendar.retry".
#pragma once

#include "episodes/services.h"

namespace vt::dispatch {
class CommandTable;
}

namespace vt::episodes {

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::episodes
