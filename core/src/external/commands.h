// The outside players' rows: "external.players", "external.launch" and "external.close".
#pragma once

#include "external/detect.h"

#include <functional>

namespace vt::dispatch {
class CommandTable;
}
namespace vt::startup {
struct CoreApp;
}

namespace vt::external {

class Launcher;

struct Services {
    Launcher* launcher; // outlives the table
    std::function<Places()> places;
};

void register_commands(dispatch::CommandTable& table, Services services);

// The start-up's hook: the rows on the process's launcher and the system's places.
void area_commands(dispatch::CommandTable& table, startup::CoreApp&);

} // namespace vt::external
