/*
 * Turns the kids flag of the current profile into a refusal text, or nothing when the command may
 * go on.
 */
#include "profiles/kids.h"

#include "dispatch/args.h"
#include "profiles/current.h"

namespace vt::profiles {

std::optional<std::string> kids_add_rule(bool kids_profile, const Json& args) {
    // Comparing the optional with true also refuses a missing or unreadable flag, not just false.
    if (kids_profile && lenient::value_bool(args, "kids") != true)
        return std::string(kKidsAddOnlyKids);
    return std::nullopt;
}

std::optional<std::string> kids_change_rule(bool kids_profile) {
    if (kids_profile) return std::string(kKidsCantChange);
    return std::nullopt;
}

dispatch::Guard household_guard(store::RecordStore& records, store::PrefsStore& prefs) {
    // Looks the profile up on each call; both stores must outlive the guard.
    return [&records, &prefs]() -> std::optional<std::string> {
        if (current(records, prefs).kids) return std::string(kKidsCantChangeHousehold);
        return std::nullopt;
    };
}

} // namespace vt::profiles
