// Which account integrations this build offers, for the settings screen.
#pragma once

#include "runtime/json.h"

namespace vt::dispatch {
class CommandTable;
}

namespace vt::integrations {

// {"discord": false, "trakt": true, "simkl": false}: fixed for the build.
Json info();

// "integrations.info".
void register_commands(dispatch::CommandTable& table);

} // namespace vt::integrations
