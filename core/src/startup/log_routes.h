// Which areas' diagnostic lines go to the remote-control log file rather than standard error.
#pragma once

#include "runtime/log.h"

#include <span>

namespace vt::startup {

std::span<const log::Route> log_routes();

// Installs the routes with the remote log as the file; first thing at start-up.
void install_log_routes();

} // namespace vt::startup
