// The current token of a service, renewed at Real-Debrid once it is about to expire. One
// refresh lock for every service lets a burst of callers renew once: each re-reads the account
// after the lock and finds it fresh.
#include "debrid/requests.h"
#include "debrid/sign_in.h"
#include "debrid/time.h"
#include "runtime/lenient.h"

namespace vt::debrid {
namespace {

constexpr std::int64_t margin_ms = 60000;
constexpr std::int64_t token_life_ms = 3600000;

bool due(const Credential& c, std::int64_t now) {
    return c.refreshToken && c.expiresAt <= now + margin_ms;
}

// The renewed credential, or none when the answer doesn't give one.
std::optional<Credential> renewed(const http::HttpResult<http::HttpReply>& reply, Credential c,
                                  std::int64_t now) {
    if (!reply || reply->status < 200 || reply->status > 299 || !reply->json) return std::nullopt;
    auto access = lenient::value_text(*reply->json, "access_token");
    if (!access) return std::nullopt;
    c.token = std::move(*access);
    if (auto refresh = lenient::value_text(*reply->json, "refresh_token"))
        c.refreshToken = std::move(refresh);
    auto seconds = lenient::arg_i64(*reply->json, "expires_in");
    c.expiresAt = seconds ? seconds_after(now, *seconds) : now + token_life_ms;
    return c;
}

} // namespace

awaitable<std::optional<std::string>> fresh_token(Service s, Provider provider,
                                                  async::CancelToken cancel) {
    auto first = s->credential(provider);
    if (!first) co_return std::nullopt;
    if (!due(*first, s->now())) co_return std::move(first->token);

    // The guard frees the lock on every way out, an abort while waiting for the reply included.
    auto guard = co_await s->refresh_lock().lock(cancel);
    if (!guard) co_return std::move(first->token);
    auto current = s->credential(provider);
    if (!current) co_return std::nullopt;
    if (!due(*current, s->now())) co_return std::move(current->token);

    auto request = requests::realdebrid_token(*s, current->clientId.value_or(""),
                                              current->clientSecret.value_or(""),
                                              current->refreshToken.value_or(""));
    request.cancel_with(cancel);
    auto reply = co_await http::send(std::move(request));
    auto next = renewed(reply, *current, s->now());
    if (!next) co_return std::move(current->token);
    std::string token = next->token;
    // The account may have been removed or signed in anew while the request was out.
    if (!s->store_renewal(provider, *current, std::move(*next))) {
        auto now_stored = s->credential(provider);
        co_return now_stored ? std::optional(std::move(now_stored->token)) : std::nullopt;
    }
    co_return token;
}

} // namespace vt::debrid
