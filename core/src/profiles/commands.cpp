// The profile commands. The kids rules look at the profile that is current when a command runs.
#include "profiles/current.h"

#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "dispatch/outcome.h"
#include "profiles/kids.h"
#include "profiles/profiles.h"

namespace vt::profiles {

namespace {

awaitable<Outcome> add(Services s, dispatch::Request req) {
    if (auto refused = kids_add_rule(current(s.records, s.prefs).kids, req.args))
        co_return tl::unexpected(std::move(*refused));
    const bool kids = lenient::value_bool(req.args, "kids").value_or(false);
    auto name = dispatch::required_text(req.args, "name");
    if (!name) co_return tl::unexpected(std::move(name.error()));
    co_return Json(add_profile(s.records, *name, kids));
}

awaitable<Outcome> select(Services s, dispatch::Request req) {
    auto id = dispatch::required_text(req.args, "id");
    if (!id) co_return tl::unexpected(std::move(id.error()));
    auto checked = check_select(s.records, current(s.records, s.prefs), *id,
                                lenient::value_text(req.args, "pin"));
    if (!checked) co_return tl::unexpected(std::move(checked.error()));
    set_preferred_profile(s.prefs, *id);
    // The account states depend on the current profile; they follow with the accounts area.
    co_return Json(nullptr);
}

awaitable<Outcome> set_pin(Services s, dispatch::Request req) {
    const auto now = current(s.records, s.prefs);
    if (auto refused = kids_change_rule(now.kids)) co_return tl::unexpected(std::move(*refused));
    auto id = dispatch::required_text(req.args, "id");
    if (!id) co_return tl::unexpected(std::move(id.error()));
    auto pin = lenient::value_text(req.args, "pin").value_or("");
    co_return dispatch::checked(set_profile_pin(s.records, now, *id, pin));
}

awaitable<Outcome> remove(Services s, dispatch::Request req) {
    if (auto refused = kids_change_rule(current(s.records, s.prefs).kids))
        co_return tl::unexpected(std::move(*refused));
    auto id = dispatch::required_text(req.args, "id");
    if (!id) co_return tl::unexpected(std::move(id.error()));
    if (auto next = remove_profile(s.records, *id, preferred_profile(s.prefs)))
        set_preferred_profile(s.prefs, *next);
    co_return Json(nullptr);
}

awaitable<Outcome> rename(Services s, dispatch::Request req) {
    auto id = dispatch::required_text(req.args, "id");
    if (!id) co_return tl::unexpected(std::move(id.error()));
    auto name = dispatch::required_text(req.args, "name");
    if (!name) co_return tl::unexpected(std::move(name.error()));
    co_return dispatch::checked(rename_profile(s.records, *id, *name));
}

awaitable<Outcome> kids(Services s, dispatch::Request req) {
    const auto now = current(s.records, s.prefs);
    if (auto refused = kids_change_rule(now.kids)) co_return tl::unexpected(std::move(*refused));
    auto id = dispatch::required_text(req.args, "id");
    if (!id) co_return tl::unexpected(std::move(id.error()));
    co_return dispatch::checked(
        set_kids(s.records, now, *id, lenient::value_bool(req.args, "kids").value_or(false)));
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add("profiles.add", dispatch::with(services, add));
    table.add("profiles.select", dispatch::with(services, select));
    table.add("profiles.setPin", dispatch::with(services, set_pin));
    table.add("profiles.remove", dispatch::with(services, remove));
    table.add("profiles.rename", dispatch::with(services, rename));
    table.add("profiles.setKids", dispatch::with(services, kids));
}

} // namespace vt::profiles
