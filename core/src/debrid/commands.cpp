// Each row's arguments are read (after the household guard), then it waits for the sign-in step;
// a sign-in failure is the command's failure sentence.
#include "debrid/commands.h"
#include "names/debrid.h"

#include "debrid/cloud.h"
#include "debrid/sign_in.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "dispatch/outcome.h"

namespace vt::debrid {
namespace {

awaitable<Outcome> start_code(Services s, dispatch::Request, dispatch::Args a) {
    auto code = co_await start_device_sign_in(s.debrid, a.provider());
    if (!code) co_return dispatch::failure(error_text(code.error()));
    co_return accounts::write_device_code(*code);
}

// Reads the whole request instead of declared arguments, because "code" is the object start_code
// returned. A missing one is read as null. A code that can't be read fails the command, while a
// pending, expired or refused sign-in is a normal answer with a status.
awaitable<Outcome> poll_code(Services s, dispatch::Request req) {
    const Json* value = lenient::member(req.args, "code");
    auto code = accounts::read_device_code(value ? *value : Json(nullptr));
    if (!code) co_return dispatch::failure(code.error());
    auto outcome = co_await poll_device_sign_in(s.debrid, std::move(*code));
    co_return write_poll_outcome(outcome);
}

awaitable<Outcome> connect_key(Services s, dispatch::Request, dispatch::Args a) {
    auto connected = co_await connect_with_key(s.debrid, a.provider(), a.take_text("key"));
    co_return dispatch::checked(connected);
}

// Storing no credential is what removes the account; there is no wait and no failure to report.
awaitable<Outcome> remove(Services s, dispatch::Request, dispatch::Args a) {
    s.debrid->store_credential(a.provider(), std::nullopt);
    co_return dispatch::nothing();
}

// A service that fails is listed under "problems" in the answer, so the command itself still
// succeeds.
awaitable<Outcome> cloud_list(Services s, dispatch::Request) {
    co_return co_await cloud::list_files(s.resolver);
}

awaitable<Outcome> cloud_play(Services s, dispatch::Request, dispatch::Args a) {
    co_return co_await cloud::play_file(s.resolver, a.take_text("key"));
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    namespace arg = dispatch::arg;
    // The four debrid rows carry the household guard because they belong to changing accounts; the
    // two cloud rows below only read from them and go without it.
    table.add(names::cmd::debrid_startCode, {arg::provider()}, dispatch::with(services, start_code),
              services.household);
    // This row declares no arguments, so the guard is wrapped around the handler instead of being
    // passed beside it. Polling needs it as much as starting does, because an approved poll stores
    // the account.
    table.add(names::cmd::debrid_pollCode,
              dispatch::guarded(services.household, dispatch::with(services, poll_code)));
    // The key defaults to empty text, so leaving it out gets as far as connect_with_key instead of
    // failing while the arguments are read.
    table.add(names::cmd::debrid_connectKey, {arg::provider(), arg::text("key", "")},
              dispatch::with(services, connect_key), services.household);
    table.add(names::cmd::debrid_remove, {arg::provider()}, dispatch::with(services, remove),
              services.household);
    table.add(names::cmd::cloud_list, dispatch::with(services, cloud_list));
    table.add(names::cmd::cloud_play, {arg::text("key")}, dispatch::with(services, cloud_play));
}

void publish(const DebridService& debrid) {
    // Read under the event's own lock: a start-up publish that read the accounts before a
    // sign-in can't post after the sign-in's publish.
    debrid.published.change([&debrid](Json& state) { state = debrid.providers_json(); });
}

} // namespace vt::debrid
