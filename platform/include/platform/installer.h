// Starting a downloaded installer: handed to the desktop's handler for its kind of file.
#pragma once

#include <string>

namespace vt::platform {

// Starts `program path` as a child process (an argument vector, never a shell) and leaves it
// running; it is reaped in the background. Empty on success, else the system's description of
// why it could not start. The program is the desktop's opener unless a test names another.
std::string start_installer(const std::string& path, const std::string& program = "xdg-open");

} // namespace vt::platform
