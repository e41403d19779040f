/*
 * Connects the "pcgames." commands to the functions that do the work. A row takes its arguments by
 * name, passes them with the state from Services to a handler and shapes the reply: null when
 * there is nothing to report, dispatch::checked or checked_value when the handler can fail. The
 * names taken in a row must match those declared for it in register_commands. Rows use s.state()
 * without a null check, which is why the readiness test is registered last alongside them.
 */
#include "pcgames/commands.h"
#include "names/pcgames.h"

#include "dispatch/command_table.h"
#include "dispatch/outcome.h"
#include "pcgames/launch.h"
#include "pcgames/refresh.h"
#include "pcgames/signin.h"
#include "pcgames/signout.h"
#include "pcgames/state.h"
#include "pcgames/uninstall.h"

namespace vt::pcgames {
namespace {

// The reply is already JSON text, so this row returns a TextOutcome and is registered with
// add_written instead of add.
awaitable<dispatch::TextOutcome> state_row(Services s, dispatch::Request, dispatch::Args) {
    co_return dispatch::JsonText{build_state_text(*s.state())};
}

awaitable<Outcome> set_install_dir_row(Services s, dispatch::Request, dispatch::Args a) {
    handle_set_install_dir(*s.state(), a.take_text("path"));
    co_return Json(nullptr);
}

// Replies at once; the refresh posts as it goes. The user asks for it to see what is there now,
// so the sign-ins and tools are looked at again too.
awaitable<Outcome> refresh_row(Services s, dispatch::Request, dispatch::Args a) {
    // Has to come before the refresh starts, or the refresh could work from what was known
    // earlier.
    files_changed(*s.state());
    auto store = a.take_text("store");
    // Empty is also the declared default for "store", so a call without it refreshes the signed-in
    // stores and a named store refreshes alone.
    if (store.empty())
        refresh_signed_in_stores(s.state());
    else
        start_refresh(s.state(), std::move(store));
    co_return Json(nullptr);
}

// Waits for the sign-out to end, then replies null.
awaitable<Outcome> logout_row(Services s, dispatch::Request, dispatch::Args a) {
    co_await handle_logout(s.state(), a.take_text("store"));
    co_return Json(nullptr);
}

awaitable<Outcome> login_url_row(Services s, dispatch::Request, dispatch::Args a) {
    co_return dispatch::checked_value(co_await handle_login_url(s.state(), a.take_text("store")));
}

awaitable<Outcome> login_code_row(Services s, dispatch::Request, dispatch::Args a) {
    // C++ leaves the order of evaluating function arguments open; a statement of its own fixes the
    // order of the two takes.
    auto store = a.take_text("store");
    co_return dispatch::checked(
        co_await handle_login_code(s.state(), std::move(store), a.take_text("code")));
}

awaitable<Outcome> steam_login_row(Services s, dispatch::Request, dispatch::Args a) {
    SteamCredentials credentials;
    credentials.username = a.take_text("username");
    credentials.password = a.take_text("password");
    co_return dispatch::checked(co_await handle_steam_login(s.state(), std::move(credentials)));
}

// Uses the same handler as the password sign-in; passing no credentials is what selects the QR
// way.
awaitable<Outcome> steam_qr_row(Services s, dispatch::Request, dispatch::Args) {
    co_return dispatch::checked(co_await handle_steam_login(s.state(), std::nullopt));
}

// The handler's result is itself the reply, so there is no error outcome here.
awaitable<Outcome> steam_guard_row(Services s, dispatch::Request, dispatch::Args a) {
    co_return Json(co_await handle_steam_guard(s.state(), a.take_text("code")));
}

awaitable<Outcome> cancel_login_row(Services s, dispatch::Request, dispatch::Args) {
    co_await handle_cancel_login(s.state());
    co_return Json(nullptr);
}

// Replies once the launch task has started (or at once when the game already plays).
awaitable<Outcome> launch_row(Services s, dispatch::Request, dispatch::Args a) {
    auto store = a.take_text("store");
    // handle_launch is not awaited: the reply tells whether the launch could start, not how the
    // game ends.
    co_return dispatch::checked(handle_launch(s.state(), std::move(store), a.take_text("id")));
}

// Waits for the handler, then replies null; unlike launch and uninstall, it reports no failure.
awaitable<Outcome> stop_row(Services s, dispatch::Request, dispatch::Args a) {
    auto store = a.take_text("store");
    co_await handle_stop(s.state(), std::move(store), a.take_text("id"));
    co_return Json(nullptr);
}

awaitable<Outcome> uninstall_row(Services s, dispatch::Request, dispatch::Args a) {
    auto store = a.take_text("store");
    co_return dispatch::checked(
        co_await handle_uninstall(s.state(), std::move(store), a.take_text("id")));
}

} // namespace

// services is passed on without a move because each later row, and the readiness test at the end,
// still needs it.
void register_commands(dispatch::CommandTable& table, Services services) {
    using namespace dispatch;
    table.add_written(names::cmd::pcgames_state, {}, with(services, state_row));
    table.add(names::cmd::pcgames_setInstallDir, {arg::text("path")},
              with(services, set_install_dir_row));
    table.add(names::cmd::pcgames_refresh, {arg::text("store", "")}, with(services, refresh_row));
    table.add(names::cmd::pcgames_logout, {arg::text("store")}, with(services, logout_row));
    table.add(names::cmd::pcgames_cancelLogin, {}, with(services, cancel_login_row));
    table.add(names::cmd::pcgames_loginUrl, {arg::text("store")}, with(services, login_url_row));
    table.add(names::cmd::pcgames_loginCode, {arg::text("store"), arg::text("code")},
              with(services, login_code_row));
    table.add(names::cmd::pcgames_steamLogin, {arg::text("username"), arg::text("password")},
              with(services, steam_login_row));
    table.add(names::cmd::pcgames_steamQr, {}, with(services, steam_qr_row));
    table.add(names::cmd::pcgames_steamGuard, {arg::text("code")}, with(services, steam_guard_row));
    // The install commands are added to the same table with the same services.
    register_install_commands(table, services);
    table.add(names::cmd::pcgames_launch, {arg::text("store"), arg::text("id")},
              with(services, launch_row));
    table.add(names::cmd::pcgames_stop, {arg::text("store"), arg::text("id")},
              with(services, stop_row));
    table.add(names::cmd::pcgames_uninstall, {arg::text("store"), arg::text("id")},
              with(services, uninstall_row));
    // Keeps its own copy of the state getter. Both the getter and what it returns are tested,
    // since an empty getter can't be called and the rows dereference or pass on its result.
    table.set_ready("pcgames.", [get = services.state] { return get && get() != nullptr; });
}

} // namespace vt::pcgames
