// The Trakt executor and the account's state.
#include "accounts/trakt.h"

#include "accounts/plenwick.h"
#include "http/renewal.h"
#include "runtime/lenient.h"
#include "runtime/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace vt::accounts::trakt {
namespace {

Outcome not_signed_in() {
    return tl::unexpected(std::string(kNotSignedIn));
}

std::string method_of(const std::string& text) {
    if (text == "POST" || text == "DELETE") return text;
    return "GET";
}

// Takes a renewal answer onto the stored account, unless that account was replaced or removed
// while the renewal ran (a newer sign-in, a disconnect): its tokens are not ours to overwrite.
bool take_renewal(Scrobblers& s, const std::string& profile, const std::string& spent,
                  const std::string& access, const std::optional<std::string>& refresh,
                  std::int64_t expires) {
    return update_account(s, Scrobbler::trakt, profile, [&](std::optional<Json>& entry) {
        if (!entry || !is_account(*entry)) return false;
        if (lenient::value_text(*entry, "refresh") != spent) return false;
        (*entry)["access"] = access;
        // A renewal that names no new refresh token leaves the one that still works.
        if (refresh) (*entry)["refresh"] = *refresh;
        (*entry)["expires"] = expires;
        return true;
    });
}

// Trakt refused the refresh token: the account goes, while it is still the one that held it.
void forget_refused(Scrobblers& s, const std::string& profile, const std::string& spent) {
    update_account(s, Scrobbler::trakt, profile, [&](std::optional<Json>& entry) {
        if (!entry || lenient::value_text(*entry, "refresh") != spent) return false;
        entry.reset();
        return true;
    });
    publish(s);
}

// Sent as JSON; the answer is read by the shared renewal rule.
awaitable<std::optional<http::RenewalAnswer>> post_renewal(const Scrobblers& s,
                                                           const std::string& spent) {
    Json body = Json::object();
    body["refresh_token"] = spent;
    body["client_id"] = s.settings.trakt_client_id;
    body["grant_type"] = "refresh_token";
    http::Request renewal = s.client.post(s.settings.trakt_api + "/oauth/token");
    renewal.with_json(body);
    return http::send_renewal(std::move(renewal));
}

// The token for a request whose account was due, under the refresh lock, or why there is none.
// A renewal that got no token is remembered: the requests queued behind it, and those that come
// while it rests, fail at once instead of each sending one more.
awaitable<tl::expected<std::string, std::string>> renewed_token(std::shared_ptr<Scrobblers> s,
                                                                std::string profile) {
    const auto signed_out = [] { return tl::unexpected(std::string(kNotSignedIn)); };
    ++s->renewal_attempts;
    auto guard = co_await s->refresh_lock.lock();
    auto account = load_account(*s, profile);
    if (!account) co_return signed_out();
    // Another request renewed it while this one waited.
    if (!token_due(*account, s->settings.now())) {
        if (auto access = lenient::value_text(*account, "access")) co_return std::move(*access);
        co_return signed_out();
    }
    auto spent = lenient::value_text(*account, "refresh");
    if (!spent) co_return signed_out();
    if (s->renewals_resting.resting(*spent, s->settings.now()))
        co_return tl::unexpected(http::not_answering("Trakt"));

    const auto answer = co_await post_renewal(*s, *spent);
    if (answer && (answer->status == 400 || answer->status == 401)) {
        forget_refused(*s, profile, *spent);
        co_return signed_out();
    }
    std::optional<std::string> access;
    std::optional<Json> json;
    if (answer && answer->status >= 200 && answer->status <= 299) {
        json = Json::parse(answer->body, nullptr, false);
        // A token answer without a token leaves the working tokens where they are.
        if (json->is_object()) access = lenient::value_text(*json, "access_token");
    }
    if (!access) {
        s->renewals_resting.rest(*spent, s->settings.now(), answer);
        co_return tl::unexpected(http::not_answering("Trakt"));
    }
    const auto life = lenient::arg_i64(*json, "expires_in").value_or(kDefaultTokenLife);
    if (take_renewal(*s, profile, *spent, *access, lenient::value_text(*json, "refresh_token"),
                     seconds_after(s->settings.now(), life)))
        publish(*s);
    co_return std::move(*access);
}

} // namespace

Json state_json(Scrobblers& s) {
    return accounts::state_json(s, Scrobbler::trakt);
}

std::optional<Json> load_account(Scrobblers& s, const std::string& profile) {
    return accounts::load_account(s, Scrobbler::trakt, profile);
}

void publish(Scrobblers& s) {
    publish_trakt(s);
}

bool token_due(const Json& account, std::int64_t now) {
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t limit = -kRenewAheadMs;
    if (auto expires = lenient::arg_i64(account, "expires"))
        if (__builtin_sub_overflow(*expires, kRenewAheadMs, &limit)) limit = lowest;
    return now >= limit;
}

awaitable<Outcome> request(std::shared_ptr<Scrobblers> s, std::string profile, std::string method,
                           std::string path, std::optional<Json> body) {
    auto account = load_account(*s, profile);
    if (!account) co_return not_signed_in();
    tl::expected<std::string, std::string> token = tl::unexpected(std::string(kNotSignedIn));
    if (token_due(*account, s->settings.now())) {
        token = co_await renewed_token(s, profile);
    } else if (auto access = lenient::value_text(*account, "access")) {
        token = std::move(*access);
    }
    if (!token) co_return tl::unexpected(std::move(token.error()));

    http::Request call = s->client.request(method_of(method), s->settings.trakt_api + path);
    call.header("trakt-api-version", "2");
    call.header("trakt-api-key", s->settings.trakt_client_id);
    call.header("Authorization", "Bearer " + *token);
    if (body) call.with_json(*body);
    auto answer = co_await http::send(std::move(call));
    if (!answer) co_return tl::unexpected(answer.error().text);
    if (answer->status < 200 || answer->status > 299)
        co_return tl::unexpected(fmt::format("Trakt answered {}", answer->status));
    co_return answer->json.value_or(Json(nullptr));
}

awaitable<void> post_items_task(std::string profile, std::vector<Item> items,
                                std::shared_ptr<Scrobblers> s, std::string path) {
    co_await request(s, std::move(profile), "POST", std::move(path), items_body(items));
}

awaitable<void> scrobble_task(std::string profile, Json body, std::shared_ptr<Scrobblers> s,
                              std::string action) {
    co_await request(s, std::move(profile), "POST", "/scrobble/" + action, std::move(body));
}

} // namespace vt::accounts::trakt
