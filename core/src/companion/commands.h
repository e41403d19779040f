// "companion.*": the state, switching the service on and off, the mirrored screen, withdrawing
// the code and forgetting a phone. While the hub does not exist every one answers null and
// does nothing.
#pragma once

#include "companion/hub.h"

#include <functional>

namespace vt::dispatch {
class CommandTable;
}

namespace vt::companion {

struct Services {
    std::function<HubPtr()> hub;
};

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::companion
