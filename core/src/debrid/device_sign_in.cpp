// The device sign-in: a code the user enters on the service's page, polled until approved.
#include "debrid/replies.h"
#include "debrid/requests.h"
#include "debrid/sign_in.h"
#include "debrid/sign_in_steps.h"
#include "debrid/time.h"
#include "runtime/lenient.h"
#include "runtime/text.h"

#include <fmt/format.h>

#include <algorithm>

namespace vt::debrid {
namespace {

using lenient::value_text;
using steps::message;

// Used when a service gives no end time: ten minutes for a code and, below, one hour for a
// Real-Debrid token.
constexpr std::int64_t code_life_ms = 600000;
constexpr std::int64_t token_life_ms = 3600000;

// The answer to both starting and polling when the service has no code sign-in.
std::string key_sign_in_text(Provider p) {
    return fmt::format("{} signs in with an API key.", info(p).display_name);
}

// What the user sees of an address: without "https://", however often it leads.
std::string shown_address(std::string address) {
    while (address.starts_with("https://"))
        address.erase(0, 8);
    return address;
}

// The poll interval the service asks for, at least 2 s; 5 s when it gives none.
std::int64_t poll_interval(const Json& obj) {
    auto interval = lenient::arg_i64(obj, "interval");
    if (!interval) return 5;
    return *interval >= 3 ? *interval : 2;
}

// Turns a lifetime in seconds into a point in time on the service clock, in milliseconds. With now
// at 1000000 and no "expires_in" the code ends at 1600000.
std::int64_t ends_after(const Json& obj, std::int64_t now) {
    auto seconds = lenient::arg_i64(obj, "expires_in");
    return seconds ? seconds_after(now, *seconds) : now + code_life_ms;
}

tl::unexpected<SignInFailure> fails(std::string text) {
    return tl::unexpected(message(std::move(text)));
}

awaitable<SignInResult<DeviceCode>> start_realdebrid(Service s) {
    http::Request request = requests::realdebrid_device_code(*s);
    auto reply = co_await steps::ask(std::move(request));
    if (!reply) co_return tl::unexpected(reply.error());
    auto body = check_reply(*reply, Provider::RealDebrid);
    if (!body) co_return fails(body.error());
    // One address serves twice: shortened for the user to read, and whole as the link to open when
    // the service gives no direct one.
    const std::string verification = value_text(*body, "verification_url")
                                         .value_or(site_address(Provider::RealDebrid) + "/device");
    auto user_code = value_text(*body, "user_code");
    auto device_code = value_text(*body, "device_code");
    // Both are needed: the user types the first, and polling sends the second.
    if (!user_code || !device_code) co_return fails("No code");
    // The values are set by position and must keep DeviceCode's field order. The id at the front
    // is what poll_device_sign_in later looks the service up by.
    co_return DeviceCode{"realdebrid",
                         std::move(*user_code),
                         shown_address(verification),
                         value_text(*body, "direct_verification_url").value_or(verification),
                         std::move(*device_code),
                         std::nullopt,
                         poll_interval(*body),
                         ends_after(*body, s->now())};
}

// The PIN is both the code the user types and the device code sent back when polling, so it is
// copied twice. "check" must come back with it, which is why it travels in the DeviceCode and why
// a missing one fails the start.
awaitable<SignInResult<DeviceCode>> start_alldebrid(Service s) {
    http::Request request = requests::alldebrid_pin(*s);
    auto reply = co_await steps::ask(std::move(request));
    if (!reply) co_return tl::unexpected(reply.error());
    auto data = check_alldebrid_reply(*reply, Provider::AllDebrid);
    if (!data) co_return fails(data.error());
    auto pin = value_text(*data, "pin");
    auto check = value_text(*data, "check");
    if (!pin || !check) co_return fails("No PIN");
    const std::string base =
        value_text(*data, "base_url").value_or(site_address(Provider::AllDebrid) + "/pin/");
    co_return DeviceCode{"alldebrid",
                         *pin,
                         shown_address(base),
                         value_text(*data, "user_url").value_or(base),
                         *pin,
                         std::move(*check),
                         5,
                         ends_after(*data, s->now())};
}

awaitable<SignInResult<DeviceCode>> start_torbox(Service s) {
    http::Request request = requests::torbox_device_start(*s);
    auto reply = co_await steps::ask(std::move(request));
    if (!reply) co_return tl::unexpected(reply.error());
    auto body = check_reply(*reply, Provider::TorBox);
    if (!body) co_return fails(body.error());
    // A reference, so body has to stay alive until the DeviceCode is built.
    const Json& data = steps::object_at(*body, "data");
    if (!data.is_object()) co_return fails("No code");
    const std::string verification =
        value_text(data, "verification_url").value_or(site_address(Provider::TorBox) + "/link");
    // TorBox gives the end as a time, not a number of seconds, so ends_after doesn't fit. A result
    // below 1 counts as no usable time and gives the code ten minutes from now.
    std::int64_t expires = parse_time_ms(value_text(data, "expires_at"));
    if (expires < 1) expires = s->now() + code_life_ms;
    auto user_code = value_text(data, "code");
    auto device_code = value_text(data, "device_code");
    if (!user_code || !device_code) co_return fails("No code");
    co_return DeviceCode{"torbox",
                         std::move(*user_code),
                         shown_address(verification),
                         value_text(data, "friendly_verification_url").value_or(verification),
                         std::move(*device_code),
                         std::nullopt,
                         poll_interval(data),
                         expires};
}

// What a service said of a code: still pending, expired, failed, or the new sign-in.
struct Answer {
    PollOutcome outcome;
    // Set only together with the outcome done. poll_device_sign_in decides by this field: without
    // a credential it returns the outcome as it is.
    std::optional<Credential> credential;
};

// Relies on a default PollOutcome meaning pending, as does the bare PollOutcome in
// poll_device_sign_in; changing that default would change both.
Answer pending() {
    return {};
}
Answer expired() {
    return {{PollOutcome::Kind::expired, {}}, std::nullopt};
}
Answer failed(std::string text) {
    return {{PollOutcome::Kind::failed, std::move(text)}, std::nullopt};
}
Answer signed_in(Credential c) {
    return {{PollOutcome::Kind::done, {}}, std::move(c)};
}

// Only the token and what comes with it; the account check fills in the rest.
Credential new_credential(std::string token) {
    Credential c;
    c.token = std::move(token);
    c.premium = false;
    return c;
}

// Trades the device code for a client id and secret, then those for the tokens. Until the first
// trade works each answer counts as pending, even an error status, so waiting ends only through
// the expiry check in poll_device_sign_in.
awaitable<Answer> ask_realdebrid(Service s, DeviceCode code) {
    http::Request asked = requests::realdebrid_credentials(*s, code.deviceCode);
    auto app = co_await steps::ask(std::move(asked));
    if (!app || !steps::success(*app)) co_return pending();
    const Json& body = steps::body_of(*app);
    auto client_id = value_text(body, "client_id");
    auto client_secret = value_text(body, "client_secret");
    if (!client_id || !client_secret) co_return pending();
    http::Request request =
        requests::realdebrid_token(*s, *client_id, *client_secret, code.deviceCode);
    auto reply = co_await steps::ask(std::move(request));
    if (!reply) co_return pending();
    auto tokens = check_reply(*reply, Provider::RealDebrid);
    // The user has approved by this point, so a refusal here is final. No reply at all, just
    // above, is still only pending.
    if (!tokens) co_return failed(tokens.error());
    auto access = value_text(*tokens, "access_token");
    if (!access) co_return pending();
    Credential c = new_credential(std::move(*access));
    // Moved only now, because the token request above still reads both. They are stored with the
    // refresh token, as the access token has an end time.
    c.clientId = std::move(client_id);
    c.clientSecret = std::move(client_secret);
    c.refreshToken = value_text(*tokens, "refresh_token");
    auto seconds = lenient::arg_i64(*tokens, "expires_in");
    c.expiresAt = seconds ? seconds_after(s->now(), *seconds) : s->now() + token_life_ms;
    co_return signed_in(std::move(c));
}

awaitable<Answer> ask_alldebrid(Service s, DeviceCode code) {
    http::Request request =
        requests::alldebrid_pin_check(*s, code.deviceCode, code.check.value_or(""));
    auto reply = co_await steps::ask(std::move(request));
    if (!reply) co_return pending();
    const Json& body = steps::body_of(*reply);
    if (value_text(body, "status") == "error") {
        const Json& error = steps::object_at(body, "error");
        // Matches part of the code, so "PIN_EXPIRED" counts as expired; other error codes end the
        // sign-in with the service's message.
        if (value_text(error, "code").value_or("").find("EXPIRED") != std::string::npos)
            co_return expired();
        co_return failed(alldebrid_sign_in_error(value_text(error, "message")));
    }
    const Json& data = steps::object_at(body, "data");
    auto apikey = value_text(data, "apikey");
    // Both are required: a missing "activated" isn't true, and an activation without a key gives
    // nothing to store, so polling goes on.
    if (lenient::value_bool(data, "activated") != true || !apikey) co_return pending();
    co_return signed_in(new_credential(std::move(*apikey)));
}

// Without a token in the answer, the state has to be worked out from the wording and the status.
// The checks run from success through expired and pending to failed, and the first that fits wins.
awaitable<Answer> ask_torbox(Service s, DeviceCode code) {
    http::Request request = requests::torbox_device_token(*s, code.deviceCode);
    auto reply = co_await steps::ask(std::move(request));
    if (!reply) co_return pending();
    const Json& body = steps::body_of(*reply);
    auto access = value_text(steps::object_at(body, "data"), "access_token");
    if (steps::success(*reply) && steps::not_false(body, "success") && access)
        co_return signed_in(new_credential(std::move(*access)));

    auto error = value_text(body, "error");
    auto detail = value_text(body, "detail");
    // Joins both texts in lower case, with a space only when both are there so that their words
    // don't run together: "AUTH_ERROR" and "Code expired" become "auth_error code expired".
    const std::string said = vt::text::ascii_lower(
        error.value_or("") + (error && detail ? " " : "") + detail.value_or(""));
    const auto mentions = [&said](std::string_view word) {
        return said.find(word) != std::string::npos;
    };
    const std::uint16_t status = reply->status;
    // Must come before the pending test: status 400 with "code expired" is expired, while the same
    // status without that word is pending. Status 500 with none of the words is a failure.
    if (mentions("expired") || status == 410) co_return expired();
    if (mentions("pending") || mentions("not authorized") || mentions("not been used") ||
        mentions("not used") || status == 400 || status == 404 || status == 409 || status == 425)
        co_return pending();
    co_return failed(torbox_sign_in_error(detail));
}

awaitable<Answer> ask_service(Service s, Provider provider, DeviceCode code) {
    using Ask = awaitable<Answer> (*)(Service, DeviceCode);
    // Indexed by the provider's numeric value, so the order must follow the enum, and each service
    // with a code sign-in needs an entry here and in the table of starts. The check below has to
    // come before the lookup, because the table has no entries for the other services.
    static constexpr Ask asks[] = {ask_realdebrid, ask_alldebrid, ask_torbox};
    if (!info(provider).code_sign_in) co_return failed(key_sign_in_text(provider));
    Answer answer =
        co_await asks[static_cast<std::size_t>(provider)](std::move(s), std::move(code));
    co_return answer;
}

} // namespace

// An unreachable service gets the one shared sentence, and its own text isn't used.
std::string error_text(const SignInFailure& failure) {
    return failure.kind == SignInFailure::Kind::unreachable ? std::string(unreachable_text)
                                                            : failure.text;
}

Json write_poll_outcome(const PollOutcome& outcome) {
    // Indexed by the outcome's kind, so the names must stay in the order of PollOutcome::Kind.
    static constexpr std::string_view names[] = {"pending", "done", "expired", "failed"};
    Json out{{"status", names[static_cast<std::size_t>(outcome.kind)]}};
    // Only a failure carries a message; the other states are told by "status" alone.
    if (outcome.kind == PollOutcome::Kind::failed) out["message"] = outcome.message;
    return out;
}

// Refuses a service without a code sign-in before the table is indexed, as ask_service does. The
// result carries all that polling needs, so nothing is stored here between the two.
awaitable<SignInResult<DeviceCode>> start_device_sign_in(Service s, Provider provider) {
    using Start = awaitable<SignInResult<DeviceCode>> (*)(Service);
    static constexpr Start starts[] = {start_realdebrid, start_alldebrid, start_torbox};
    if (!info(provider).code_sign_in) co_return fails(key_sign_in_text(provider));
    auto started = co_await starts[static_cast<std::size_t>(provider)](std::move(s));
    co_return started;
}

// One poll: checks the time, asks the service, then checks the account and stores it. Nothing is
// stored on any path but the last, so the caller can go on polling with the same code while the
// answer is pending.
awaitable<PollOutcome> poll_device_sign_in(Service s, DeviceCode code) {
    // Compared first, so a code past its end costs no request; at exactly its end time it is still
    // asked about.
    if (s->now() > code.expiresAt) co_return PollOutcome{PollOutcome::Kind::expired, {}};
    auto provider = service_from_id(code.provider);
    if (!provider) co_return PollOutcome{PollOutcome::Kind::failed, "Unknown service."};
    // The code is moved away here, so its provider and end time have to be read before this line.
    Answer answer = co_await ask_service(s, *provider, std::move(code));
    if (!answer.credential) co_return answer.outcome;
    auto account = co_await check_account(s, *provider, std::move(*answer.credential));
    if (!account) {
        // The service approved but the account couldn't be checked, so this is reported as pending
        // rather than failed, and the next poll asks the service again.
        if (account.error().kind == SignInFailure::Kind::unreachable) co_return PollOutcome{};
        co_return PollOutcome{PollOutcome::Kind::failed, account.error().text};
    }
    // What is stored is the credential check_account returned, not the bare one from the poll, and
    // done is reported only after it is stored.
    s->store_credential(*provider, std::move(*account));
    co_return PollOutcome{PollOutcome::Kind::done, {}};
}

} // namespace vt::debrid
