// The collections' command rows: "collections.*".
#pragma once

#include "collections/sources.h"

namespace vt::dispatch {
class CommandTable;
}

namespace vt::collections {

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::collections
