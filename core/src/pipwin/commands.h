// The mini window's rows: "pipwin.open", "pipwin.pause" and "pipwin.close".
#pragma once

namespace vt::dispatch {
class CommandTable;
}
namespace vt::startup {
struct CoreApp;
}

namespace vt::pipwin {

class MiniWindows;

struct Services {
    MiniWindows* windows; // outlives the table
};

void register_commands(dispatch::CommandTable& table, Services services);

// The start-up's hook: the rows on the process's mini window.
void area_commands(dispatch::CommandTable& table, startup::CoreApp&);

} // namespace vt::pipwin
