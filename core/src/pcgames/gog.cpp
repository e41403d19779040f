/*
 * Gets gogdl's sign-in and spends its bearer token on GET requests to GOG's web services. The
 * account's name runs through all of it: the "auth" answer gives the user id and the access token,
 * the id builds the address, and the shared fetch reads the reply. Only the credentials step tells
 * its caller why it failed; the fetch and the name just come back empty.
 */
#include "pcgames/gog.h"

#include "http/client.h"
#include "http/endpoints.h"
#include "pcgames/runner.h"
#include "runtime/lenient.h"
#include "runtime/text.h"

namespace vt::pcgames {
namespace {

// A member's text (a number as its digits), trimmed; none when blank.
std::optional<std::string> trimmed_member(const Json& object, std::string_view key) {
    auto value = lenient::value_text(object, key);
    if (!value) return std::nullopt;
    return std::string(text::trim(*value));
}

} // namespace

awaitable<tl::expected<Json, std::string>> gog_credentials(StatePtr state) {
    std::vector<std::string> auth{"auth"};
    auto run = co_await run_tool(state, "gog", std::move(auth));
    if (!run) co_return tl::unexpected(std::move(run.error()));
    // Its output holds the tokens: never a failure text or a log line, whatever it printed.
    auto answer = run_answer(*run);
    if (!answer) co_return tl::unexpected(std::string(kGogUnreadable));
    // An answer can be valid JSON and still hold no token. It is refused here, so a caller can
    // take "access_token" from any answer it is given.
    if (!json_string_field(*answer, "access_token"))
        co_return tl::unexpected(std::string("GOG sign-in expired. Sign in again."));
    co_return std::move(*answer);
}

awaitable<std::optional<Json>> gog_fetch_json(StatePtr state, std::string url,
                                              std::optional<std::string> token) {
    auto request = state->tools.client.get(std::move(url));
    // The games database lookup passes no token, and its request goes out without this header.
    if (token) request.header("Authorization", "Bearer " + *token);
    auto reply = co_await http::send(std::move(request));
    if (!reply || reply->status < 200 || reply->status > 299) co_return std::nullopt;
    auto value = json::parse_outside(reply->text);
    if (!value) co_return std::nullopt;
    co_return value;
}

awaitable<std::optional<std::string>> gog_account_name(StatePtr state) {
    auto credentials = co_await gog_credentials(state);
    if (!credentials) co_return std::nullopt;
    auto user = trimmed_member(*credentials, "user_id");
    if (!user) co_return std::nullopt;
    const auto url =
        endpoints::address(endpoints::Service::GogEmbed) + "/users/" + http::encode_path(*user);
    auto answer =
        co_await gog_fetch_json(state, url, json_string_field(*credentials, "access_token"));
    if (!answer) co_return std::nullopt;
    co_return json_string_field(*answer, "username");
}

} // namespace vt::pcgames
