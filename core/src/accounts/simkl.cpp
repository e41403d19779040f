#include "accounts/simkl.h"

#include "accounts/plenwick.h"
#include "accounts/trakt_simkl_sync.h"
#include "runtime/clock.h"
#include "runtime/lenient.h"

#include <fmt/format.h>

namespace vt::accounts::simkl {
namespace {

constexpr std::int64_t kCodeLife = 900;  // seconds, when the answer names none
constexpr std::int64_t kPollDefault = 5; // seconds, when the answer names no interval
constexpr std::int64_t kPollShortest = 2;

struct PollTask {
    std::string user_code;
    std::string profile;
    Json pin;
    std::shared_ptr<Scrobblers> s;
    std::uint64_t generation;
    async::CancelToken wake;
    awaitable<void> operator()(async::CancelToken) const {
        return poll_pin(user_code, profile, pin, s, generation, wake);
    }
};

// A poll is counted from its spawn (so that no one sees it missing before it runs) to its end.
struct Ending {
    std::atomic<int>& count;
    ~Ending() { --count; }
};

// The code as one path segment: encoded, and never a dot segment that curl would resolve.
std::string path_segment(const std::string& code) {
    std::string segment = http::encode_path(code);
    if (segment == "." || segment == "..") segment = segment == "." ? "%2E" : "%2E%2E";
    return segment;
}

bool still_current(Scrobblers& s, std::uint64_t generation) {
    if (s.stop.cancelled()) return false;
    return change_runtime(s.simkl,
                          [&](const ScrobblerRuntime& r) { return r.generation == generation; });
}

// The token of a poll answer that confirms the code.
std::optional<std::string> granted_token(const http::HttpResult<http::HttpReply>& answer) {
    if (!answer || !answer->json || !answer->json->is_object()) return std::nullopt;
    if (lenient::value_text(*answer->json, "result") != "OK") return std::nullopt;
    return lenient::value_text(*answer->json, "access_token");
}

awaitable<void> signed_in(std::shared_ptr<Scrobblers> s, std::string profile, std::string token) {
    Json account = Json::object();
    account["access"] = token;
    // Until the first sync's pushes go through, whichever run that turns out to be.
    account[kInitialPending] = true;
    store_account(*s, Scrobbler::simkl, profile, std::move(account));
    auto settings = co_await request(s, profile, "POST", "/users/settings", std::nullopt);
    if (settings) {
        const Json* user = lenient::member(*settings, "user");
        const Json* name = user ? lenient::member(*user, "name") : nullptr;
        const Json user_name = name ? *name : Json(nullptr);
        update_account(*s, Scrobbler::simkl, profile, [&](std::optional<Json>& entry) {
            if (!entry || !is_account(*entry)) return false;
            (*entry)["user"] = user_name;
            return true;
        });
    }
    code_used(*s, Scrobbler::simkl);
    publish(*s);
    if (s->settings.simkl_sync) co_await s->settings.simkl_sync(s, true);
}

} // namespace

Json state_json(Scrobblers& s) {
    return accounts::state_json(s, Scrobbler::simkl);
}

std::optional<Json> load_account(Scrobblers& s, const std::string& profile) {
    return accounts::load_account(s, Scrobbler::simkl, profile);
}

void publish(Scrobblers& s) {
    publish_simkl(s);
}

awaitable<Outcome> request(std::shared_ptr<Scrobblers> s, std::string profile, std::string method,
                           std::string path, std::optional<Json> body) {
    auto account = load_account(*s, profile);
    if (!account) co_return tl::unexpected(std::string(kNotSignedIn));
    const std::string access = *lenient::value_text(*account, "access");
    http::Request call =
        s->client.request(method == "POST" ? "POST" : "GET", s->settings.simkl_api + path);
    call.header("simkl-api-key", s->settings.simkl_client_id);
    call.header("Authorization", "Bearer " + access);
    if (body) call.with_json(*body);
    auto answer = co_await http::send(std::move(call));
    if (!answer) co_return tl::unexpected(answer.error().text);
    if (answer->status == 401) {
        // Only the account that sent the refused token goes: one signed in since stays.
        update_account(*s, Scrobbler::simkl, profile, [&](std::optional<Json>& entry) {
            if (!entry || lenient::value_text(*entry, "access") != access) return false;
            entry.reset();
            return true;
        });
        publish(*s);
    }
    if (answer->status < 200 || answer->status > 299)
        co_return tl::unexpected(fmt::format("SIMKL answered {}", answer->status));
    // Moved out: a library list is megabytes, and a copy costs a good part of its parse.
    co_return std::move(answer->json).value_or(Json(nullptr));
}

awaitable<void> post_task(std::string profile, Json body, std::shared_ptr<Scrobblers> s,
                          std::string path) {
    co_await request(s, std::move(profile), "POST", std::move(path), std::move(body));
}

awaitable<Outcome> connect(std::shared_ptr<Scrobblers> s) {
    const std::string& id = s->settings.simkl_client_id;
    if (id.empty()) co_return tl::unexpected(std::string(kNotSetUp));
    // SIMKL's PIN request: GET /oauth/pin with the client id (an id is letters, digits, "-"
    // and "_", so it goes as it is).
    auto answer =
        co_await http::send(s->client.get(s->settings.simkl_api + "/oauth/pin?client_id=" + id));
    if (!answer) co_return tl::unexpected(answer.error().text);
    const bool object = answer->json && answer->json->is_object();
    auto user_code = object ? lenient::value_text(*answer->json, "user_code") : std::nullopt;
    if (answer->status < 200 || answer->status > 299 || !user_code)
        co_return tl::unexpected(std::string(kNoCode));
    Json pin = std::move(*answer->json);

    PendingCode code;
    code.userCode = *user_code;
    code.url = lenient::value_text(pin, "verification_url").value_or(s->settings.simkl_pin_page);
    const auto life = lenient::arg_i64(pin, "expires_in").value_or(kCodeLife);
    code.expiresAt = seconds_after(s->settings.now(), life);
    auto [generation, wake] = show_code(*s, Scrobbler::simkl, std::move(code));
    publish(*s);
    std::string profile = s->settings.current_profile();
    ++s->polls;
    async::spawn(PollTask{std::move(*user_code), std::move(profile), std::move(pin), s, generation,
                          std::move(wake)});
    co_return Json(nullptr);
}

awaitable<void> poll_pin(std::string user_code, std::string profile, Json pin,
                         std::shared_ptr<Scrobblers> s, std::uint64_t generation,
                         async::CancelToken wake) {
    Ending ending{s->polls};
    const async::Duration interval = poll_interval(pin, kPollShortest, kPollDefault);
    const async::TimePoint deadline = async::now() + code_life(pin, kCodeLife);
    // The code is the service's text: encoded as a path segment so that no answer can steer the
    // request elsewhere on the API.
    const std::string url = s->settings.simkl_api + "/oauth/pin/" + path_segment(user_code) +
                            "?client_id=" + s->settings.simkl_client_id;
    for (;;) {
        if (async::now() >= deadline) {
            code_ran_out(*s, Scrobbler::simkl, generation, kCodeExpired);
            co_return publish(*s);
        }
        co_await async::sleep_for(interval, wake);
        if (!still_current(*s, generation)) co_return;
        auto answer = co_await http::send(s->client.get(url));
        if (auto token = granted_token(answer))
            co_return co_await signed_in(s, profile, std::move(*token));
    }
}

void cancel(Scrobblers& s) {
    withdraw_code(s, Scrobbler::simkl);
    publish(s);
}

void disconnect(Scrobblers& s) {
    store_account(s, Scrobbler::simkl, s.settings.current_profile(), std::nullopt);
    publish(s);
}

} // namespace vt::accounts::simkl
