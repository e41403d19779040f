// Which account integrations this build offers, for the settings screen.
#pragma once

#include "json.h"

namespace vt::lib {
class CommandTable;
}

namespace vt::integrations {

// {"discord": false, "trakt": true, "simkl": false}: fixed for the build.
Json info();

// "integrations.info".
void register_commands(lib::CommandTable& table);

} // namespace vt::integrations
