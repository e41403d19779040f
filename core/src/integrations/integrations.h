// Which account integrations this build offers, for the settings screen.
#pragma once

#include "runtime/json.h"

#include <functional>

namespace vt::dispatch {
class CommandTable;
}

namespace vt::integrations {

struct Services {
    // Whether a Discord client id is set: the presence sends nothing without one. None: never.
    std::function<bool()> discord_configured;
};

// {"discord": whether Discord is configured, "trakt": true, "simkl": false}.
Json info(const Services& services);

// "integrations.info".
void register_commands(dispatch::CommandTable& table, Services services = {});

} // namespace vt::integrations
