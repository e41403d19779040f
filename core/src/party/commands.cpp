/*
 * Forwards a command's arguments as a JSON POST and returns the reply's JSON, or one error text
 * when sending, parsing or the status fails.
 */
#include "party/commands.h"
#include "names/party.h"

#include "dispatch/command_table.h"
#include "runtime/lenient.h"

namespace vt::party {
namespace {

std::string answered(std::uint16_t status) {
    return kAnsweredPrefix + std::to_string(status);
}

awaitable<Outcome> call_command(Services s, dispatch::Request req) {
    auto request = s.client.post(s.base + std::string(kPath));
    request.with_json(req.args).total_timeout(s.limit);
    auto reply = co_await http::send(std::move(request));
    if (!reply) co_return tl::unexpected(std::string(kNoAnswer));
    // Parsed before the status is looked at, because a failed reply may carry its own error text.
    auto body = http::parse_json(reply->text);
    // An empty or unparsable body is an error even with status 200.
    if (reply->text.find_first_not_of(" \t\r\n") == std::string::npos || !body)
        co_return tl::unexpected(answered(reply->status));
    if (reply->status < 200 || reply->status > 299) {
        // The server's own "error" text wins over the bare status.
        if (auto error = lenient::value_text(*body, "error"))
            co_return tl::unexpected(std::move(*error));
        co_return tl::unexpected(answered(reply->status));
    }
    co_return std::move(*body);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add(names::cmd::party_call, dispatch::with(std::move(services), call_command));
}

} // namespace vt::party
