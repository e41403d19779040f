// The "remotes." rows: the settings page's list, remote choice, button assignment, learn mode,
// reset and forget, the interface's focus report and its lines for the remote log.
#pragma once

#include "remotes/registry.h"

namespace vt::dispatch {
class CommandTable;
}

namespace vt::remotes {

struct Services {
    Remotes* remotes = nullptr; // the process's registry, or a test's own
};

void register_commands(dispatch::CommandTable& table, Services services);

// A line of the interface as the remote log writes it: "app " and the line, line breaks made
// spaces so that no text of the interface can start a log line of its own.
std::string app_log_line(std::string_view line);

} // namespace vt::remotes
