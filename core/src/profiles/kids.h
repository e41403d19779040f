// The kids-profile rules of the profile commands: a failure text when the rule refuses, checked
// against the profile that is current when the command runs, before any other argument.
#pragma once

#include "dispatch/command_table.h"
#include "runtime/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace vt::store {
struct RecordStore;
struct PrefsStore;
} // namespace vt::store

namespace vt::profiles {

inline constexpr std::string_view kKidsAddOnlyKids = "A kids profile can only add kids profiles.";
inline constexpr std::string_view kKidsCantChange = "A kids profile can't change profiles.";
inline constexpr std::string_view kKeepAGrownUp = "Keep at least one grown-up profile.";
// Commands that change what the whole household shares (service keys, accounts).
inline constexpr std::string_view kKidsCantChangeHousehold = "A kids profile can't change this.";

// On a kids profile: "kids" must read as true.
std::optional<std::string> kids_add_rule(bool kids_profile, const Json& args);
// On a kids profile no profile can be changed.
std::optional<std::string> kids_change_rule(bool kids_profile);

// Refuses, while a kids profile is current, the commands that change what the whole household
// shares: service keys and accounts.
dispatch::Guard household_guard(store::RecordStore& records, store::PrefsStore& prefs);

} // namespace vt::profiles
