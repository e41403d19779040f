// The "livetv." rows of the command table. Until the live TV state exists every name under the
// prefix answers "Live TV isn't ready".
#pragma once

#include "livetv/state.h"

#include <functional>
#include <memory>

namespace vt::dispatch {
class CommandTable;
}

namespace vt::livetv {

struct Services {
    // The state the rows work on: the cell's, or a test's own.
    std::function<std::shared_ptr<LiveTvState>()> state;
};

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::livetv
