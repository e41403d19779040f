// The account check that every sign-in ends in, and connecting with an API key.
#include "debrid/replies.h"
#include "debrid/requests.h"
#include "debrid/sign_in.h"
#include "debrid/sign_in_steps.h"
#include "debrid/time.h"
#include "runtime/lenient.h"
#include "runtime/text.h"
#include "runtime/utf8.h"

#include <fmt/format.h>

namespace vt::debrid {
namespace {

using lenient::arg_i64;
using lenient::value_text;

using Account = AccountAnswer;
using Read = tl::expected<Account, std::string>;

// The error for a reply whose body reports a failure or lacks the account object. Errors from the
// reply checks themselves are passed on unchanged by the readers.
tl::unexpected<std::string> not_accepted(Provider p) {
    return tl::unexpected(fmt::format("{} didn't accept that key.", info(p).display_name));
}

Read read_realdebrid(const http::HttpReply& reply, std::int64_t) {
    auto body = check_reply(reply, Provider::RealDebrid);
    if (!body) return tl::unexpected(body.error());
    // Only the exact type "premium" counts; a missing or different type gives an account without
    // premium.
    return Account{value_text(*body, "username"), value_text(*body, "type") == "premium",
                   parse_time_ms(value_text(*body, "expiration"))};
}

Read read_alldebrid(const http::HttpReply& reply, std::int64_t) {
    auto data = check_alldebrid_reply(reply, Provider::AllDebrid);
    if (!data) return tl::unexpected(data.error());
    const Json& user = steps::object_at(*data, "user");
    if (!user.is_object()) return not_accepted(Provider::AllDebrid);
    // premiumUntil comes in seconds and is kept in milliseconds; when it is missing, 0 seconds is
    // used.
    return Account{value_text(user, "username"), steps::not_false(user, "isPremium"),
                   seconds_ms(arg_i64(user, "premiumUntil").value_or(0))};
}

Read read_torbox(const http::HttpReply& reply, std::int64_t) {
    auto body = check_reply(reply, Provider::TorBox);
    if (!body) return tl::unexpected(body.error());
    if (!steps::not_false(*body, "success")) return not_accepted(Provider::TorBox);
    const Json& data = steps::object_at(*body, "data");
    if (!data.is_object()) return not_accepted(Provider::TorBox);
    // The email is preferred as the display name; the username serves only when there is no email.
    auto name = value_text(data, "email");
    if (!name) name = value_text(data, "username");
    auto plan = arg_i64(data, "plan");
    // A missing plan counts as premium, since only a number can rule it out: plan 0 is not
    // premium, plan 1 is.
    return Account{std::move(name), !plan || *plan > 0,
                   parse_time_ms(value_text(data, "premium_expires_at"))};
}

Read read_premiumize(const http::HttpReply& reply, std::int64_t now) {
    auto body = check_reply(reply, Provider::Premiumize);
    if (!body) return tl::unexpected(body.error());
    if (value_text(*body, "status") != "success") return not_accepted(Provider::Premiumize);
    // Premium has no flag of its own here and follows from the end time, so a missing
    // premium_until, taken as 0, means no premium. With now at 1700000000000 ms, an end of
    // 1700000060 s becomes 1700000060000 ms and counts; an end equal to now does not.
    const std::int64_t until = seconds_ms(arg_i64(*body, "premium_until").value_or(0));
    return Account{customer_label(value_text(*body, "customer_id")), until > now, until};
}

Read read_debridlink(const http::HttpReply& reply, std::int64_t now) {
    auto body = check_reply(reply, Provider::DebridLink);
    if (!body) return tl::unexpected(body.error());
    if (!steps::not_false(*body, "success")) return not_accepted(Provider::DebridLink);
    const Json& value = steps::object_at(*body, "value");
    if (!value.is_object()) return not_accepted(Provider::DebridLink);
    // Starts without premium and with end time 0, so each branch below sets only what the reply
    // supports.
    Account account{value_text(value, "pseudo"), false, 0};
    auto left = arg_i64(value, "premiumLeft");
    // The reply gives the seconds left, not a date, so the end is counted from now. With nothing
    // left or no such field, accountType decides alone and the end stays 0: accountType 1 with
    // premiumLeft 0 is premium without a known end.
    if (left && *left > 0) {
        account.premium = true;
        account.premium_until = seconds_after(now, *left);
    } else {
        account.premium = arg_i64(value, "accountType").value_or(0) > 0;
    }
    return account;
}

// The longest display name an account keeps; longer ones are cut.
constexpr std::size_t name_chars = 200;

} // namespace

// Turns one service's account reply into the common AccountAnswer. Only the Premiumize and
// Debrid-Link readers use now, which must be in milliseconds.
tl::expected<AccountAnswer, std::string>
read_account(Provider provider, const http::HttpReply& reply, std::int64_t now) {
    switch (provider) {
    case Provider::RealDebrid:
        return read_realdebrid(reply, now);
    case Provider::AllDebrid:
        return read_alldebrid(reply, now);
    case Provider::TorBox:
        return read_torbox(reply, now);
    case Provider::Premiumize:
        return read_premiumize(reply, now);
    // Leaves the switch for the return after it, so the function returns a value on every path.
    case Provider::DebridLink:
        break;
    }
    return read_debridlink(reply, now);
}

// Asks the service about the credential's token and returns the credential with name, premium and
// end time filled in. Nothing is stored here: the caller stores the result, and on failure its
// copy of the credential is simply gone.
awaitable<SignInResult<Credential>> check_account(Service s, Provider provider,
                                                  Credential credential) {
    http::Request request = requests::account(*s, provider, credential.token);
    auto reply = co_await steps::ask(std::move(request));
    // A failure to get a reply keeps its own SignInFailure; a reply that was read and refused has
    // only a text, which is wrapped below.
    if (!reply) co_return tl::unexpected(reply.error());
    auto account = read_account(provider, *reply, s->now());
    if (!account) co_return tl::unexpected(steps::message(std::move(account.error())));
    if (account->username)
        account->username = std::string(utf8::first_chars(*account->username, name_chars));
    credential.username = std::move(account->username);
    credential.premium = account->premium;
    credential.premiumUntil = account->premium_until;
    co_return credential;
}

awaitable<SignInResult<void>> connect_with_key(Service s, Provider provider, std::string key) {
    // A view into key, which is a by-value parameter so that the coroutine owns the text; the
    // token below gets its own copy.
    const std::string_view trimmed = text::trim(key);
    // A key of nothing but blanks is refused here without a request.
    if (trimmed.empty()) co_return tl::unexpected(steps::message("Enter your API key."));
    Credential credential;
    credential.token = std::string(trimmed);
    credential.premium = false;
    auto checked = co_await check_account(s, provider, std::move(credential));
    if (!checked) co_return tl::unexpected(checked.error());
    // Reached only after the service accepted the key, so a failed attempt leaves an earlier
    // account of this provider in place.
    s->store_credential(provider, std::move(*checked));
    co_return tl::expected<void, SignInFailure>{};
}

} // namespace vt::debrid
