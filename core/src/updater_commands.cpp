// "update.check" answers at once and checks on a task of its own; "update.install" starts the
// verified installer and answers with the outcome.
#include "updater.h"

#include "app.h"
#include "lib.h"

namespace vt::updater {
namespace {

awaitable<Outcome> check_command(lib::Request req)
{
    if (req.app && req.app->updater)
        handle_check(req.app->updater);
    co_return Json(nullptr);
}

awaitable<Outcome> install_command(lib::Request req)
{
    if (!req.app || !req.app->updater)
        co_return tl::unexpected(std::string("No update"));
    auto started = handle_install(req.app->updater);
    if (!started)
        co_return tl::unexpected(started.error());
    co_return Json(nullptr);
}

} // namespace

void register_commands(lib::CommandTable& table)
{
    table.add("update.check", check_command);
    table.add("update.install", install_command);
}

} // namespace vt::updater
