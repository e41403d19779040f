// The profile commands. The kids rules look at the profile that is current when a command runs.
#include "names/profiles.h"
#include "profiles/current.h"

#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "dispatch/outcome.h"
#include "profiles/kids.h"
#include "profiles/profiles.h"

namespace vt::profiles {

namespace {

// A kids profile changes no profile; its sentence comes before any argument is read.
dispatch::Check kids_change(Services s) {
    // The lambda copies s, but s holds references, so both stores must outlive the command table.
    // The current profile is looked up inside the lambda, at each request, not once at
    // registration.
    return [s](const dispatch::Request&) {
        return kids_change_rule(current(s.records, s.prefs).kids);
    };
}

// A kids profile adds only kids profiles.
dispatch::Check kids_add(Services s) {
    // This runs before the arguments are parsed, so the rule gets the raw request arguments and
    // reads the flag itself.
    return [s](const dispatch::Request& req) {
        return kids_add_rule(current(s.records, s.prefs).kids, req.args);
    };
}

awaitable<Outcome> add(Services s, dispatch::Request, dispatch::Args a) {
    co_return Json(add_profile(s.records, a.text("name"), a.flag("kids")));
}

awaitable<Outcome> select(Services s, dispatch::Request req, dispatch::Args a) {
    const auto& id = a.text("id");
    // The PIN is read from the raw arguments, so a missing one reaches the check as nothing. A
    // failed check returns before the preference is touched, and the current profile stays.
    auto checked = check_select(s.records, current(s.records, s.prefs), id,
                                lenient::value_text(req.args, "pin"));
    if (!checked) co_return tl::unexpected(std::move(checked.error()));
    set_preferred_profile(s.prefs, id);
    // Called after the preference is stored, so that whatever it posts can already read the new
    // profile. It may be unset, and calling an empty std::function throws.
    if (s.selected) s.selected();
    co_return Json(nullptr);
}

awaitable<Outcome> set_pin(Services s, dispatch::Request, dispatch::Args a) {
    co_return dispatch::checked(
        set_profile_pin(s.records, current(s.records, s.prefs), a.text("id"), a.text("pin")));
}

awaitable<Outcome> remove(Services s, dispatch::Request, dispatch::Args a) {
    // An id comes back only when the removed profile was the preferred one; otherwise the
    // preference is left alone. An unknown id or the last profile also ends in a null result, not
    // a failure.
    if (auto next = remove_profile(s.records, a.text("id"), preferred_profile(s.prefs)))
        set_preferred_profile(s.prefs, *next);
    co_return Json(nullptr);
}

awaitable<Outcome> rename(Services s, dispatch::Request, dispatch::Args a) {
    co_return dispatch::checked(rename_profile(s.records, a.text("id"), a.text("name")));
}

awaitable<Outcome> kids(Services s, dispatch::Request, dispatch::Args a) {
    co_return dispatch::checked(
        set_kids(s.records, current(s.records, s.prefs), a.text("id"), a.flag("kids")));
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    namespace arg = dispatch::arg;
    table.add(names::cmd::profiles_add, {arg::flag("kids", false), arg::text("name")},
              dispatch::with(services, add), kids_add(services));
    table.add(names::cmd::profiles_select, {arg::text("id")}, dispatch::with(services, select));
    // With the empty default, a call without a pin clears the PIN, because set_profile_pin takes
    // empty text as removal.
    table.add(names::cmd::profiles_setPin, {arg::text("id"), arg::text("pin", "")},
              dispatch::with(services, set_pin), kids_change(services));
    table.add(names::cmd::profiles_remove, {arg::text("id")}, dispatch::with(services, remove),
              kids_change(services));
    table.add(names::cmd::profiles_rename, {arg::text("id"), arg::text("name")},
              dispatch::with(services, rename));
    table.add(names::cmd::profiles_setKids, {arg::text("id"), arg::flag("kids", false)},
              dispatch::with(services, kids), kids_change(services));
}

} // namespace vt::profiles
