// The "retro." rows of the command table. Until the retro state exists every name under the
// prefix answers "Retro Games isn't ready".
#pragma once

#include <functional>
#include <memory>

namespace vt::dispatch {
class CommandTable;
}

namespace vt::retro {

struct RetroState;

struct Services {
    // The state the rows work on: the cell's, or a test's own.
    std::function<std::shared_ptr<RetroState>()> state;
};

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::retro
