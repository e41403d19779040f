// The current token of a service, renewed at Real-Debrid once it is about to expire. One
// refresh lock for every service lets a burst of callers renew once: each re-reads the account
// after the lock and finds it fresh, or its renewal resting after one that got no token.
#include "debrid/requests.h"
#include "debrid/sign_in.h"
#include "debrid/time.h"
#include "http/renewal.h"
#include "runtime/lenient.h"

#include <fmt/format.h>

namespace vt::debrid {
namespace {

constexpr std::int64_t margin_ms = 60000;
constexpr std::int64_t token_life_ms = 3600000;

bool due(const Credential& c, std::int64_t now) {
    return c.refreshToken && c.expiresAt <= now + margin_ms;
}

// The renewed credential, or none when the answer doesn't give one.
std::optional<Credential> renewed(const std::optional<http::RenewalAnswer>& answer, Credential c,
                                  std::int64_t now) {
    if (!answer || answer->status < 200 || answer->status > 299) return std::nullopt;
    auto json = http::parse_json(answer->body);
    if (!json || !json->is_object()) return std::nullopt;
    auto access = lenient::value_text(*json, "access_token");
    if (!access) return std::nullopt;
    c.token = std::move(*access);
    if (auto refresh = lenient::value_text(*json, "refresh_token"))
        c.refreshToken = std::move(refresh);
    auto seconds = lenient::arg_i64(*json, "expires_in");
    c.expiresAt = seconds ? seconds_after(now, *seconds) : now + token_life_ms;
    return c;
}

// What a renewal that got no token says of the account, by its answer's status (0: none came).
NoToken why_none(std::uint16_t status) {
    return status == 400 || status == 401 ? NoToken::refused : NoToken::not_answering;
}

// A due token that got no renewal: the stored one while it still works.
TokenResult unrenewed(Credential c, std::int64_t now, NoToken why) {
    if (c.expiresAt > now) return std::move(c.token);
    return tl::unexpected(why);
}

} // namespace

std::string no_token_text(Provider provider, NoToken why) {
    const auto name = info(provider).display_name;
    if (why == NoToken::not_answering) return http::not_answering(name);
    return fmt::format("Sign in to {} again in Settings › Debrid.", name);
}

awaitable<TokenResult> fresh_token(Service s, Provider provider, async::CancelToken cancel) {
    const auto signed_out = [] { return tl::unexpected(NoToken::signed_out); };
    auto first = s->credential(provider);
    if (!first) co_return signed_out();
    if (!due(*first, s->now())) co_return std::move(first->token);

    // The guard frees the lock on every way out, an abort while waiting for the reply included.
    std::optional<async::Mutex::Guard> guard;
    while (!guard) {
        // The wait at the lock ends too once a renewal has stored its token: the burst queued
        // behind it reads the account at once rather than taking the lock in turn.
        const async::CancelToken stored = s->renewal_stored();
        async::CancelToken wait = cancel.child();
        const auto hook = stored.on_cancel([wait]() mutable { wait.cancel(); });
        guard = co_await s->refresh_lock().lock(wait);
        stored.forget(hook);
        if (guard) break;
        if (cancel.cancelled()) co_return std::move(first->token);
        auto now_stored = s->credential(provider);
        if (!now_stored) co_return signed_out();
        if (!due(*now_stored, s->now())) co_return std::move(now_stored->token);
        // Another account was renewed: this one waits its turn again.
    }
    auto current = s->credential(provider);
    if (!current) co_return signed_out();
    if (!due(*current, s->now())) co_return std::move(current->token);
    const std::string spent = current->refreshToken.value_or("");
    if (auto status = s->renewal_rests().resting(spent, s->now()))
        co_return unrenewed(std::move(*current), s->now(), why_none(*status));

    auto request = requests::realdebrid_token(*s, current->clientId.value_or(""),
                                              current->clientSecret.value_or(""), spent);
    request.cancel_with(cancel);
    const auto answer = co_await http::send_renewal(std::move(request));
    auto next = renewed(answer, *current, s->now());
    if (!next) {
        // A caller that went away says nothing of the service.
        if (!cancel.cancelled()) s->renewal_rests().rest(spent, s->now(), answer);
        co_return unrenewed(std::move(*current), s->now(), why_none(answer ? answer->status : 0));
    }
    std::string token = next->token;
    // The account may have been removed or signed in anew while the request was out.
    if (!s->store_renewal(provider, *current, std::move(*next))) {
        auto now_stored = s->credential(provider);
        if (!now_stored) co_return signed_out();
        co_return std::move(now_stored->token);
    }
    s->tell_renewal_stored();
    co_return token;
}

} // namespace vt::debrid
