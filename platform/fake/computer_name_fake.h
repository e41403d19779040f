#pragma once
// A computer name for tests: what the accounts area registers instead of this machine's.

#include <functional>
#include <optional>
#include <string>

namespace vt::platform {

inline std::function<std::optional<std::string>()>
fixed_computer_name(std::optional<std::string> name) {
    return [name = std::move(name)] { return name; };
}

} // namespace vt::platform
