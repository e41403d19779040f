// Each row reads its arguments, then waits for the sign-in step; a sign-in failure is the
// command's failure sentence.
#include "debrid/commands.h"

#include "debrid/cloud.h"
#include "debrid/sign_in.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "dispatch/outcome.h"

namespace vt::debrid {
namespace {

awaitable<Outcome> start_code(Services s, dispatch::Request req) {
    auto provider = dispatch::provider_arg(req.args);
    if (!provider) co_return dispatch::failure(provider.error());
    auto code = co_await start_device_sign_in(s.debrid, *provider);
    if (!code) co_return dispatch::failure(error_text(code.error()));
    co_return accounts::write_device_code(*code);
}

awaitable<Outcome> poll_code(Services s, dispatch::Request req) {
    const Json* value = lenient::member(req.args, "code");
    auto code = accounts::read_device_code(value ? *value : Json(nullptr));
    if (!code) co_return dispatch::failure(code.error());
    auto outcome = co_await poll_device_sign_in(s.debrid, std::move(*code));
    co_return write_poll_outcome(outcome);
}

awaitable<Outcome> connect_key(Services s, dispatch::Request req) {
    auto provider = dispatch::provider_arg(req.args);
    if (!provider) co_return dispatch::failure(provider.error());
    std::string key = lenient::value_text(req.args, "key").value_or("");
    auto connected = co_await connect_with_key(s.debrid, *provider, std::move(key));
    co_return dispatch::checked(connected);
}

awaitable<Outcome> remove(Services s, dispatch::Request req) {
    auto provider = dispatch::provider_arg(req.args);
    if (!provider) co_return dispatch::failure(provider.error());
    s.debrid->store_credential(*provider, std::nullopt);
    co_return dispatch::nothing();
}

awaitable<Outcome> cloud_list(Services s, dispatch::Request) {
    co_return co_await cloud::list_files(s.resolver);
}

awaitable<Outcome> cloud_play(Services s, dispatch::Request req) {
    auto key = dispatch::required_text(req.args, "key");
    if (!key) co_return dispatch::failure(key.error());
    co_return co_await cloud::play_file(s.resolver, std::move(*key));
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add("debrid.startCode",
              dispatch::guarded(services.household, dispatch::with(services, start_code)));
    table.add("debrid.pollCode",
              dispatch::guarded(services.household, dispatch::with(services, poll_code)));
    table.add("debrid.connectKey",
              dispatch::guarded(services.household, dispatch::with(services, connect_key)));
    table.add("debrid.remove",
              dispatch::guarded(services.household, dispatch::with(services, remove)));
    table.add("cloud.list", dispatch::with(services, cloud_list));
    table.add("cloud.play", dispatch::with(services, cloud_play));
}

void publish(const DebridService& debrid) {
    bridge::emit_state("debrid", debrid.providers_json());
}

} // namespace vt::debrid
