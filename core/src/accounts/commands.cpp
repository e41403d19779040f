/*
 * Answers the Plenwick and Stremio account commands by handing each to its service and replying
 * null. register_commands ties each command name to a handler, which takes Services by value so
 * that its coroutine frame holds its own copy. No handler awaits the work, so the reply tells
 * nothing of the outcome: with an empty service pointer nothing is started and the reply is the
 * same.
 */
#include "accounts/commands.h"
#include "names/accounts.h"

namespace vt::accounts {
namespace {

// Holds a share of the sync object, keeping it alive after the sync_now call that spawned the task
// has ended.
struct SyncTask {
    std::shared_ptr<PlenwickSync> sync;
    awaitable<void> operator()(async::CancelToken) const { return run_plenwick_sync(sync); }
};

awaitable<Outcome> start_link(Services s, dispatch::Request) {
    if (s.plenwick) start_plenwick_link(s.plenwick);
    co_return Json(nullptr);
}

awaitable<Outcome> cancel_link(Services s, dispatch::Request) {
    if (s.plenwick) cancel_plenwick_link(*s.plenwick);
    co_return Json(nullptr);
}

awaitable<Outcome> sync_now(Services s, dispatch::Request) {
    // Spawned rather than awaited, so the reply doesn't wait for the sync to finish.
    if (s.plenwick) async::spawn(SyncTask{s.plenwick});
    co_return Json(nullptr);
}

awaitable<Outcome> sign_out(Services s, dispatch::Request) {
    if (s.plenwick) sign_out_plenwick(s.plenwick);
    co_return Json(nullptr);
}

awaitable<Outcome> stremio_login(Services s, dispatch::Request, dispatch::Args args) {
    if (s.stremio)
        start_stremio_login(s.stremio, args.take_text("email"), args.take_text("password"));
    co_return Json(nullptr);
}

awaitable<Outcome> stremio_sync(Services s, dispatch::Request) {
    if (s.stremio) start_stremio_sync(s.stremio);
    co_return Json(nullptr);
}

awaitable<Outcome> stremio_disconnect(Services s, dispatch::Request) {
    if (s.stremio) disconnect_stremio(s.stremio);
    co_return Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add(names::cmd::plenwick_startLink, dispatch::with(services, start_link));
    table.add(names::cmd::plenwick_cancelLink, dispatch::with(services, cancel_link));
    table.add(names::cmd::plenwick_sync, dispatch::with(services, sync_now));
    table.add(names::cmd::plenwick_signOut, dispatch::with(services, sign_out));
    // The password defaults to empty text, so a call giving only an email still reaches
    // stremio_login.
    table.add(names::cmd::stremio_login,
              {dispatch::arg::text("email"), dispatch::arg::text("password", "")},
              dispatch::with(services, stremio_login));
    table.add(names::cmd::stremio_sync, dispatch::with(services, stremio_sync));
    table.add(names::cmd::stremio_disconnect, dispatch::with(services, stremio_disconnect));
}

} // namespace vt::accounts
