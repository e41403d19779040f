// The display's rows: "display.matchRate" and "display.restoreRate".
#pragma once

#include "display/refresh_rate.h"

namespace vt::dispatch {
class CommandTable;
}
namespace vt::startup {
struct CoreApp;
}

namespace vt::display {

void register_commands(dispatch::CommandTable& table, RateServices services);

// The start-up's hook: the rows on the desktop's displays and the diagnostic log.
void area_commands(dispatch::CommandTable& table, startup::CoreApp&);

} // namespace vt::display
