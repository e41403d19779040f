// The kids-profile rules of the profile commands: a failure text when the rule refuses, checked
// against the profile that is current when the command runs, before any other argument.
#pragma once

#include "runtime/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace vt::profiles {

inline constexpr std::string_view kKidsAddOnlyKids = "A kids profile can only add kids profiles.";
inline constexpr std::string_view kKidsCantChange = "A kids profile can't change profiles.";

// On a kids profile: "kids" must read as true.
std::optional<std::string> kids_add_rule(bool kids_profile, const Json& args);
// On a kids profile no profile can be changed.
std::optional<std::string> kids_change_rule(bool kids_profile);

} // namespace vt::profiles
