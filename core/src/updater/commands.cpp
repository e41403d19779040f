// "update.check" answers at once and checks on a task of its own; "update.install" starts the
// verified installer and answers with the outcome.
#include "names/updater.h"
#include "updater/updater.h"

#include "dispatch/command_table.h"

namespace vt::updater {
namespace {

awaitable<Outcome> check_command(Services s, dispatch::Request) {
    if (s.updater) handle_check(s.updater);
    co_return Json(nullptr);
}

awaitable<Outcome> install_command(Services s, dispatch::Request) {
    if (!s.updater) co_return tl::unexpected(std::string("No update"));
    auto started = handle_install(s.updater);
    if (!started) co_return tl::unexpected(started.error());
    co_return Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add(names::cmd::update_check, dispatch::with(services, check_command));
    table.add(names::cmd::update_install, dispatch::with(services, install_command));
}

} // namespace vt::updater
