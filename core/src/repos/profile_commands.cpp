// The profile commands. The kids rules look at the profile that is current when a command runs.
#include "repos/commands.h"

#include "args.h"
#include "repos/context.h"
#include "repos/profiles.h"

namespace vt::repos {

namespace {

constexpr const char* kids_add_only_kids = "A kids profile can only add kids profiles.";
constexpr const char* kids_no_change = "A kids profile can't change profiles.";

// On a kids profile: "kids" must read as true, before any other argument is read.
std::optional<std::string> kids_add_rule(bool kids_profile, const Json& args)
{
    // An absent flag is an empty optional, which also differs from true, so a kids profile has to
    // send "kids" explicitly.
    if (kids_profile && bridge::value_bool(args, "kids") != true)
        return std::string(kids_add_only_kids);
    return std::nullopt;
}

// On a kids profile no profile can be changed.
std::optional<std::string> kids_change_rule(bool kids_profile)
{
    if (kids_profile)
        return std::string(kids_no_change);
    return std::nullopt;
}

// Turns a result without a value into a command's answer: success becomes JSON null, and an error
// text is passed on unchanged.
Outcome done(tl::expected<void, std::string> result)
{
    if (!result)
        return tl::unexpected(std::move(result.error()));
    return Json(nullptr);
}

awaitable<Outcome> add(lib::Request req)
{
    // This runs before the name is read, so a kids profile that sends neither "kids" nor "name"
    // gets the kids refusal, not the error about the name.
    if (auto refused = kids_add_rule(current(*req.app).kids, req.args))
        co_return tl::unexpected(std::move(*refused));
    // An absent flag means an ordinary profile. On a kids profile this is true by now, since the
    // rule above has turned down everything else.
    const bool kids = bridge::value_bool(req.args, "kids").value_or(false);
    auto name = lib::required_text(req.args, "name");
    if (!name)
        co_return tl::unexpected(std::move(name.error()));
    co_return Json(add_profile(records(*req.app), *name, kids));
}

awaitable<Outcome> select(lib::Request req)
{
    auto id = lib::required_text(req.args, "id");
    if (!id)
        co_return tl::unexpected(std::move(id.error()));
    // The pin is passed on as an optional, so the check can tell a request without one from an
    // empty text.
    auto checked = check_select(records(*req.app), current(*req.app), *id, bridge::value_text(req.args, "pin"));
    if (!checked)
        co_return tl::unexpected(std::move(checked.error()));
    // Reached only after the check has passed, so a refused selection leaves the stored preference
    // as it was.
    set_preferred_profile(*req.app, *id);
    // The account states depend on the current profile; they follow with the accounts area.
    co_return Json(nullptr);
}

awaitable<Outcome> set_pin(lib::Request req)
{
    // One copy of the current profile serves both the kids rule and the change itself, so both
    // judge the same profile even if the preference changes in between.
    const auto now = current(*req.app);
    if (auto refused = kids_change_rule(now.kids))
        co_return tl::unexpected(std::move(*refused));
    auto id = lib::required_text(req.args, "id");
    if (!id)
        co_return tl::unexpected(std::move(id.error()));
    // A missing pin becomes empty text here, so leaving it out and sending "" have the same
    // effect.
    auto pin = bridge::value_text(req.args, "pin").value_or("");
    co_return done(set_profile_pin(records(*req.app), now, *id, pin));
}

awaitable<Outcome> remove(lib::Request req)
{
    if (auto refused = kids_change_rule(current(*req.app).kids))
        co_return tl::unexpected(std::move(*refused));
    auto id = lib::required_text(req.args, "id");
    if (!id)
        co_return tl::unexpected(std::move(id.error()));
    // The removal gets the stored preference, not the id of the profile worked out from it. The
    // preference is rewritten only when an id comes back; otherwise it stays.
    if (auto next = remove_profile(records(*req.app), *id, preferred_profile(*req.app)))
        set_preferred_profile(*req.app, *next);
    co_return Json(nullptr);
}

awaitable<Outcome> rename(lib::Request req)
{
    auto id = lib::required_text(req.args, "id");
    if (!id)
        co_return tl::unexpected(std::move(id.error()));
    auto name = lib::required_text(req.args, "name");
    if (!name)
        co_return tl::unexpected(std::move(name.error()));
    rename_profile(records(*req.app), *id, *name);
    co_return Json(nullptr);
}

awaitable<Outcome> kids(lib::Request req)
{
    const auto now = current(*req.app);
    if (auto refused = kids_change_rule(now.kids))
        co_return tl::unexpected(std::move(*refused));
    auto id = lib::required_text(req.args, "id");
    if (!id)
        co_return tl::unexpected(std::move(id.error()));
    // An absent "kids" counts as false, so a request with only an id asks for the kids setting to
    // be off.
    co_return done(set_kids(records(*req.app), now, *id, bridge::value_bool(req.args, "kids").value_or(false)));
}

} // namespace

void register_profile_commands(lib::CommandTable& table)
{
    table.add("profiles.add", add);
    table.add("profiles.select", select);
    table.add("profiles.setPin", set_pin);
    table.add("profiles.remove", remove);
    table.add("profiles.rename", rename);
    table.add("profiles.setKids", kids);
}

} // namespace vt::repos
