// Application commands: the media and browser keys as the numbers the core's remote engine
// knows, and the names the host itself gives the ones the core leaves alone.
#pragma once

#include <optional>
#include <string_view>

namespace vt::host {

// The "command" name for an application-command number, or nothing for a number the host leaves
// to default handling (volume, browser stop, …).
std::optional<std::string_view> app_command_name(int number);

// The application-command number of a Qt key (Qt::Key), or nothing for an ordinary key.
std::optional<int> app_command_for_key(int qt_key);

// The Windows virtual-key code that the core reports for a Qt key, or nothing when it has none.
std::optional<int> virtual_key_for(int qt_key);

} // namespace vt::host
