// The name this computer goes by: what Windows keeps in COMPUTERNAME, else the host name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vt::platform {

// COMPUTERNAME when it is set, valid UTF-8 and not blank (the value as it stands, untrimmed),
// else the host name when it is not blank; none when neither gives one.
std::optional<std::string> computer_name();

// The same rule over the two values as given (none: unset).
std::optional<std::string> computer_name_of(std::optional<std::string_view> computername,
                                            std::optional<std::string_view> host_name);

} // namespace vt::platform
