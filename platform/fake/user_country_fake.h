#pragma once
// A country for tests: what the episodes area asks instead of the session's locale.

#include <functional>
#include <string>

namespace vt::platform {

inline std::function<std::string()> fixed_country(std::string country) {
    return [country = std::move(country)] { return country; };
}

} // namespace vt::platform
