// The "pcgames." rows of the command table. Until the PC-games state exists every name under the
// prefix answers "PC Games isn't ready".
#pragma once

#include <functional>
#include <memory>

namespace vt::dispatch {
class CommandTable;
}

namespace vt::pcgames {

struct PcGamesState;

struct Services {
    // The state the rows work on: the cell's, or a test's own.
    std::function<std::shared_ptr<PcGamesState>()> state;
};

void register_commands(dispatch::CommandTable& table, Services services);
// The install information and install queue rows (queue_commands.cpp).
void register_install_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::pcgames
