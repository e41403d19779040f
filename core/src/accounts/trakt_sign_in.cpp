// The Trakt device sign-in: a code from "/oauth/device/code" under a PKCE challenge, shown in
// the "trakt" state while a poll of "/oauth/device/token" waits for the user, then the account
// stored for the profile that was current when the code came, its user name and a first sync.
#include "accounts/trakt.h"

#include "accounts/plenwick.h"
#include "accounts/trakt_simkl_sync.h"
#include "runtime/clock.h"
#include "runtime/digest.h"
#include "runtime/ids.h"
#include "runtime/lenient.h"

#include <algorithm>

namespace vt::accounts::trakt {
namespace {

constexpr std::int64_t kCodeLife = 600;  // seconds, when the answer names none
constexpr std::int64_t kPollDefault = 5; // seconds, when the answer names no interval
constexpr std::int64_t kPollShortest = 1;

std::string base64url(const unsigned char* bytes, std::size_t size) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < size; ++i) {
        bits = (bits << 8) | bytes[i];
        held += 8;
        while (held >= 6) {
            held -= 6;
            out += alphabet[(bits >> held) & 0x3f];
        }
    }
    if (held > 0) out += alphabet[(bits << (6 - held)) & 0x3f];
    return out;
}

std::string hex_uuid() {
    std::string id = ids::uuid4();
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    return id;
}

awaitable<http::HttpResult<http::HttpReply>> post_oauth(std::shared_ptr<Scrobblers> s,
                                                        std::string path, Json body) {
    http::Request request = s->client.post(s->settings.trakt_api + path);
    request.with_json(body);
    return http::send(std::move(request));
}

struct PollTask {
    std::string verifier;
    std::string profile;
    Json device;
    std::shared_ptr<Scrobblers> s;
    std::uint64_t generation;
    async::CancelToken wake;
    awaitable<void> operator()(async::CancelToken) const {
        return poll_token(verifier, profile, device, s, generation, wake);
    }
};

void ran_out(Scrobblers& s, std::uint64_t generation) {
    code_ran_out(s, Scrobbler::trakt, generation, kCodeExpired);
    publish(s);
}

// Whether the sleep ended with the poll still current.
bool still_current(Scrobblers& s, std::uint64_t generation) {
    if (s.stop.cancelled()) return false;
    return change_runtime(s.trakt,
                          [&](const ScrobblerRuntime& r) { return r.generation == generation; });
}

// Trakt granted the code: the account, its user name, the state, then the first sync.
awaitable<void> signed_in(std::shared_ptr<Scrobblers> s, std::string profile,
                          std::uint64_t generation, Json answer) {
    // A grant without a token is no sign-in; whatever the profile had stays.
    auto access = lenient::value_text(answer, "access_token");
    if (!access) co_return ran_out(*s, generation);
    Json account = Json::object();
    account["access"] = *access;
    account["refresh"] = json::or_null(lenient::value_text(answer, "refresh_token"));
    const auto life = lenient::arg_i64(answer, "expires_in").value_or(kDefaultTokenLife);
    account["expires"] = seconds_after(s->settings.now(), life);
    // Until the first sync's pushes go through, whichever run that turns out to be.
    account[kInitialPending] = true;
    store_account(*s, Scrobbler::trakt, profile, std::move(account));

    auto settings = co_await request(s, profile, "GET", "/users/settings", std::nullopt);
    if (settings) {
        const Json* user = lenient::member(*settings, "user");
        const Json* name = user ? lenient::member(*user, "username") : nullptr;
        const Json username = name ? *name : Json(nullptr);
        // Onto the account as stored now: a renewal may have rotated its tokens meanwhile.
        update_account(*s, Scrobbler::trakt, profile, [&](std::optional<Json>& entry) {
            if (!entry || !is_account(*entry)) return false;
            (*entry)["user"] = username;
            return true;
        });
    }
    code_used(*s, Scrobbler::trakt);
    publish(*s);
    if (s->settings.trakt_sync) co_await s->settings.trakt_sync(s, true);
}

// A poll is counted from its spawn (so that no one sees it missing before it runs) to its end.
struct Ending {
    std::atomic<int>& count;
    ~Ending() { --count; }
};

} // namespace

std::string pkce_challenge(std::string_view verifier) {
    const auto hash = digest::sha256(verifier);
    return base64url(hash.data(), hash.size());
}

Pkce make_pkce() {
    // Boost's generator draws from the system's random source (getrandom).
    std::string verifier = hex_uuid() + hex_uuid();
    std::string challenge = pkce_challenge(verifier);
    return {std::move(verifier), std::move(challenge)};
}

awaitable<Outcome> connect(std::shared_ptr<Scrobblers> s) {
    Pkce pkce = make_pkce();
    Json body = Json::object();
    body["client_id"] = s->settings.trakt_client_id;
    body["code_challenge"] = pkce.challenge;
    body["code_challenge_method"] = "S256";
    auto answer = co_await post_oauth(s, "/oauth/device/code", std::move(body));
    if (!answer) co_return tl::unexpected(answer.error().text);
    if (answer->status < 200 || answer->status > 299 || !answer->json || !answer->json->is_object())
        co_return tl::unexpected(std::string(kNoCode));
    Json device = std::move(*answer->json);

    PendingCode code;
    if (const Json* user_code = lenient::member(device, "user_code")) code.userCode = *user_code;
    if (const Json* url = lenient::member(device, "verification_url")) code.url = *url;
    const auto life = lenient::arg_i64(device, "expires_in").value_or(kCodeLife);
    code.expiresAt = seconds_after(s->settings.now(), life);
    auto [generation, wake] = show_code(*s, Scrobbler::trakt, std::move(code));
    publish(*s);
    // The account goes to the profile that was current when the code came, whatever happens
    // to be current when the user enters it.
    std::string profile = s->settings.current_profile();
    ++s->polls;
    async::spawn(PollTask{std::move(pkce.verifier), std::move(profile), std::move(device), s,
                          generation, std::move(wake)});
    co_return Json(nullptr);
}

awaitable<void> poll_token(std::string verifier, std::string profile, Json device,
                           std::shared_ptr<Scrobblers> s, std::uint64_t generation,
                           async::CancelToken wake) {
    Ending ending{s->polls};
    const async::Duration interval = poll_interval(device, kPollShortest, kPollDefault);
    const async::TimePoint deadline = async::now() + code_life(device, kCodeLife);
    Json body = Json::object();
    const Json* device_code = lenient::member(device, "device_code");
    body["code"] = device_code ? *device_code : Json(nullptr);
    body["client_id"] = s->settings.trakt_client_id;
    body["code_verifier"] = std::move(verifier);

    for (;;) {
        if (async::now() >= deadline) co_return ran_out(*s, generation);
        co_await async::sleep_for(interval, wake);
        if (!still_current(*s, generation)) co_return;
        auto answer = co_await post_oauth(s, "/oauth/device/token", body);
        if (!answer || answer->status == 400 || answer->status == 429) continue;
        if (answer->status != 200) co_return ran_out(*s, generation);
        co_return co_await signed_in(s, profile, generation, answer->json.value_or(Json(nullptr)));
    }
}

void cancel(Scrobblers& s) {
    withdraw_code(s, Scrobbler::trakt);
    publish(s);
}

awaitable<void> disconnect(std::shared_ptr<Scrobblers> s) {
    const std::string profile = s->settings.current_profile();
    if (auto account = load_account(*s, profile)) {
        Json body = Json::object();
        body["token"] = *lenient::value_text(*account, "access");
        body["client_id"] = s->settings.trakt_client_id;
        co_await post_oauth(s, "/oauth/revoke", std::move(body));
    }
    store_account(*s, Scrobbler::trakt, profile, std::nullopt);
    publish(*s);
}

} // namespace vt::accounts::trakt
