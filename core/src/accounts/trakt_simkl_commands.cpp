// The rows of "trakt." and "simkl.". The sign-ins answer null once a code is showing; the code
// reaches the interface only through the state events, and a sync's outcome likewise.
#include "accounts/simkl.h"
#include "accounts/trakt.h"
#include "dispatch/command_table.h"
#include "names/accounts.h"

namespace vt::accounts {
namespace {

using Shared = std::shared_ptr<Scrobblers>;

// "trakt.sync" and "simkl.sync": the run goes on as a task of its own, holding its own reference
// to the accounts, and reports only through the states; the command answers null at once.
struct SyncTask {
    Shared s;
    LibrarySync sync;
    awaitable<void> operator()(async::CancelToken) const { return sync(s, false); }
};

void start_sync(const Shared& s, const LibrarySync& sync) {
    if (sync) async::spawn(SyncTask{s, sync});
}

awaitable<Outcome> trakt_state(Shared s, dispatch::Request) {
    co_return trakt::state_json(*s);
}

awaitable<Outcome> trakt_cancel(Shared s, dispatch::Request) {
    trakt::cancel(*s);
    co_return Json(nullptr);
}

awaitable<Outcome> trakt_connect(Shared s, dispatch::Request) {
    co_return co_await trakt::connect(s);
}

awaitable<Outcome> trakt_disconnect(Shared s, dispatch::Request) {
    co_await trakt::disconnect(s);
    co_return Json(nullptr);
}

awaitable<Outcome> trakt_sync(Shared s, dispatch::Request) {
    start_sync(s, s->settings.trakt_sync);
    co_return Json(nullptr);
}

awaitable<Outcome> simkl_state(Shared s, dispatch::Request) {
    co_return simkl::state_json(*s);
}

awaitable<Outcome> simkl_connect(Shared s, dispatch::Request) {
    co_return co_await simkl::connect(s);
}

awaitable<Outcome> simkl_cancel(Shared s, dispatch::Request) {
    simkl::cancel(*s);
    co_return Json(nullptr);
}

awaitable<Outcome> simkl_disconnect(Shared s, dispatch::Request) {
    simkl::disconnect(*s);
    co_return Json(nullptr);
}

awaitable<Outcome> simkl_sync(Shared s, dispatch::Request) {
    start_sync(s, s->settings.simkl_sync);
    co_return Json(nullptr);
}

} // namespace

void register_trakt_simkl_commands(dispatch::CommandTable& table, Shared s) {
    namespace cmd = names::cmd;
    table.add(cmd::trakt_state, dispatch::with(s, trakt_state));
    table.add(cmd::trakt_cancel, dispatch::with(s, trakt_cancel));
    table.add(cmd::trakt_connect, dispatch::with(s, trakt_connect));
    table.add(cmd::trakt_disconnect, dispatch::with(s, trakt_disconnect));
    table.add(cmd::trakt_sync, dispatch::with(s, trakt_sync));
    table.add(cmd::simkl_state, dispatch::with(s, simkl_state));
    table.add(cmd::simkl_connect, dispatch::with(s, simkl_connect));
    table.add(cmd::simkl_cancel, dispatch::with(s, simkl_cancel));
    table.add(cmd::simkl_disconnect, dispatch::with(s, simkl_disconnect));
    table.add(cmd::simkl_sync, dispatch::with(s, simkl_sync));
}

} // namespace vt::accounts
