// The device-code link: the account hands out a code, the user confirms it on the account page,
// and the poll that follows gets the session token.
#include "accounts/plenwick.h"
#include "accounts/plenwick_steps.h"

#include "runtime/clock.h"
#include "runtime/lenient.h"

#include <algorithm>

namespace vt::accounts {
namespace {

constexpr std::string_view kNoCode = "The account service did not return a code.";
constexpr std::string_view kNoSession = "Linking finished but no session was returned.";
constexpr std::string_view kExpired = "That code expired. Start again for a new one.";
constexpr std::int64_t kCodeLife = 600;   // seconds, when the service names none
constexpr std::int64_t kPollDefault = 5;  // seconds, when the service names no interval
constexpr std::int64_t kPollShortest = 2; // seconds

// The whole link is replaced, so an error left by an earlier code goes with it.
void show_link_code(PlenwickSync& sync, std::string user_code, std::string url,
                    std::int64_t expires_at) {
    steps::change_state(sync, [&](PlenwickState& s) {
        s.link = LinkState{std::move(user_code), std::move(url), expires_at, std::nullopt};
        s.error.reset();
    });
}

void expire_link_code(PlenwickSync& sync) {
    steps::change_state(sync, [](PlenwickState& s) {
        // The code stays in the state beside the error. When the link has been removed meanwhile,
        // nothing is created for the message.
        if (s.link) s.link->error = std::string(kExpired);
    });
}

// A failure before the code is shown may find no link to carry its text. One is then made with an
// empty code, the account page and expiry 0. The text goes into the link's error and leaves the
// state's own error alone.
void link_failed(PlenwickSync& sync, std::string text) {
    steps::change_state(sync, [&](PlenwickState& s) {
        if (s.link)
            s.link->error = std::move(text);
        else
            s.link = LinkState{"", sync.settings.page, 0, std::move(text)};
    });
}

// One change sets the session and removes the link, so no published state shows a signed-in
// account with its code still waiting.
void signed_in(PlenwickSync& sync, std::optional<std::string> name,
               std::optional<std::string> email) {
    steps::change_state(sync, [&](PlenwickState& s) {
        s.signedIn = true;
        s.name = std::move(name);
        s.email = std::move(email);
        s.link.reset();
        s.error.reset();
    });
}

// This is no coroutine: the URL is built from route before the call returns, so the view need not
// outlive it.
awaitable<http::HttpResult<Json>> post_route(std::shared_ptr<PlenwickSync> sync,
                                             std::string_view route, Json body,
                                             async::CancelToken cancel) {
    http::Request request = sync->client.post(steps::route_url(*sync, route));
    request.with_json(body).cancel_with(std::move(cancel));
    return http::send_json(std::move(request));
}

// The poll interval the service asks for: at least 2 s, 5 s when it names none.
async::Duration poll_interval(const Json& answer) {
    const auto asked = lenient::arg_i64(answer, "interval");
    // seconds_after is used here for its clamp only, with the result turned back into seconds. An
    // interval of 1, 0 or -5 gives 2 s, 30 gives 30 s, and a huge one stops at ten years.
    const std::int64_t at = seconds_after(0, asked.value_or(kPollDefault)) / 1000;
    return std::chrono::seconds(std::max(at, kPollShortest));
}

enum class Poll { again, stop, token };

// One poll answer: go on, stop (the failure is shown), or the token in `token`.
Poll judge_poll(PlenwickSync& sync, const http::HttpResult<Json>& answer,
                std::optional<std::string>& token) {
    using Kind = http::HttpError::Kind;
    if (!answer) {
        const auto& e = answer.error();
        // A lost connection or a 5xx answer may pass, so the poll goes on; the deadline in
        // link_task ends it if it does not. Any other failure, such as a 404, ends the link at
        // once.
        if (e.kind == Kind::Network ||
            (e.kind == Kind::Status && e.status >= 500 && e.status <= 599))
            return Poll::again;
        link_failed(sync, e.text);
        return Poll::stop;
    }
    // This is tested before the error and the token, so an answer that says it is pending is
    // polled again whatever else it holds.
    if (lenient::value_bool(*answer, "pending") == true) return Poll::again;
    // A request that succeeded can still carry a refusal in its body; that text is shown as it
    // came.
    if (auto error = lenient::value_text(*answer, "error")) {
        link_failed(sync, std::move(*error));
        return Poll::stop;
    }
    token = session_token(*answer);
    if (!token) {
        link_failed(sync, std::string(kNoSession));
        return Poll::stop;
    }
    return Poll::token;
}

// With the token the account is linked: from here the task finishes even when aborted, so the
// stored session and the state never disagree.
awaitable<void> finish_link(std::shared_ptr<PlenwickSync> sync, std::string token) {
    // The token is stored before anything else is asked, so a failed "/auth/me" does not cost the
    // session. It also marks the first pull that the sync at the end carries out.
    steps::store_token(*sync, token);
    auto me = co_await http::get_json(sync->client, steps::route_url(*sync, "/auth/me"),
                                      steps::bearer(token));
    std::optional<std::string> name, email;
    // A failure here is not a failed link: name and email stay empty and the computer is signed in
    // all the same.
    if (me) {
        const Json* user = lenient::member(*me, "user");
        // The account may be described in a "user" object or at the top level; both forms are
        // read. who refers into me, which must stay alive until the texts are copied out.
        const Json& who = user && user->is_object() ? *user : *me;
        name = lenient::value_text(who, "name");
        email = lenient::value_text(who, "email");
    }
    steps::store_user(*sync, name, email);
    signed_in(*sync, std::move(name), std::move(email));
    co_await run_plenwick_sync(sync);
}

awaitable<void> link_task(std::shared_ptr<PlenwickSync> sync, async::CancelToken cancel) {
    Json start = Json::object();
    start["name"] = device_name(sync->settings.computer_name());
    auto started = co_await post_route(sync, "/devices/start", std::move(start), cancel);
    // Tested before the result, so a task already aborted does not put a failure into a state that
    // a cancel has cleared or a newer link is using.
    if (cancel.cancelled()) co_return;
    if (!started) co_return link_failed(*sync, started.error().text);
    auto device_code = lenient::value_text(*started, "deviceCode");
    auto user_code = lenient::value_text(*started, "userCode");
    if (!device_code || !user_code) co_return link_failed(*sync, std::string(kNoCode));

    const std::int64_t life = lenient::arg_i64(*started, "expiresIn").value_or(kCodeLife);
    // Wall-clock time, for the published state only; the loop below goes by deadline. A life of 0
    // or less makes the code expire on the first pass, before any poll.
    const std::int64_t expires_at = seconds_after(sync->settings.now(), life);
    // Counted on the toolkit's clock, so a changed system time neither ends the code early nor
    // keeps it alive.
    const async::TimePoint deadline =
        async::now() + std::chrono::milliseconds(seconds_after(0, life));
    const async::Duration interval = poll_interval(*started);
    show_link_code(*sync, std::move(*user_code),
                   lenient::value_text(*started, "url").value_or(sync->settings.page), expires_at);

    for (;;) {
        // The deadline is tested before the wait, so the last poll can fall after it. With a life
        // of 12 s and an interval of 5 s, leaving out request time, polls go out at 5, 10 and 15
        // s, and the code expires after the third.
        if (async::now() >= deadline) co_return expire_link_code(*sync);
        if (!co_await async::sleep_for(interval, cancel)) co_return;
        Json poll = Json::object();
        poll["deviceCode"] = *device_code;
        auto answer = co_await post_route(sync, "/devices/poll", std::move(poll), cancel);
        // An answer that comes in after the abort is dropped, even one that holds a token.
        if (cancel.cancelled()) co_return;
        std::optional<std::string> token;
        switch (judge_poll(*sync, answer, token)) {
        case Poll::again:
            continue;
        case Poll::stop:
            co_return;
        case Poll::token:
            // The cancel token is not handed on: from here an abort no longer stops the work.
            co_return co_await finish_link(sync, std::move(*token));
        }
    }
}

struct LinkTask {
    std::shared_ptr<PlenwickSync> sync;
    // Both arguments are passed by value, so the coroutine holds its own share of sync and does
    // not depend on this object staying alive.
    awaitable<void> operator()(async::CancelToken cancel) const { return link_task(sync, cancel); }
};

std::optional<async::TaskHandle<void>> take_link_task(PlenwickSync& sync) {
    std::lock_guard guard(sync.link_lock);
    auto task = std::move(sync.link_task);
    // A moved-from optional still counts as filled, so it has to be emptied by hand. The handle is
    // returned so that the caller aborts it after the lock is released.
    sync.link_task.reset();
    return task;
}

} // namespace

void start_plenwick_link(std::shared_ptr<PlenwickSync> sync) {
    if (auto running = take_link_task(*sync)) running->abort();
    auto task = async::spawn(LinkTask{sync});
    std::optional<async::TaskHandle<void>> displaced;
    {
        std::lock_guard guard(sync->link_lock);
        // Another start may have stored its task since the take above. It is swapped out here and
        // aborted below, outside the lock, so the task stored last is the one that stays.
        displaced = std::move(sync->link_task);
        sync->link_task = std::move(task);
    }
    if (displaced) displaced->abort();
}

void cancel_plenwick_link(PlenwickSync& sync) {
    if (auto running = take_link_task(sync)) running->abort();
    // The link is removed even when no task was running, which also clears away the error of a
    // link that has failed.
    steps::change_state(sync, [](PlenwickState& s) { s.link.reset(); });
}

} // namespace vt::accounts
