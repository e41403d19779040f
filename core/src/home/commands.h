// The home command rows: "home.reload", "home.layout", "home.setLayout", "home.rows" and
// "ambient.slides".
#pragma once

#include "home/rows.h"

namespace vt::dispatch {
class CommandTable;
}

namespace vt::home {

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::home
