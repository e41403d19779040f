// One sync of the record store with the account, the two loops that run it, and the sign-out.
#include "accounts/plenwick.h"
#include "accounts/plenwick_steps.h"
#include "accounts/sync_reply.h"

#include "http/endpoints.h"
#include "runtime/clock.h"
#include "store/record_store.h"

#include <fmt/format.h>

namespace vt::accounts {
namespace {

using Pulled = http::HttpResult<std::vector<store::SyncRecord>>;

constexpr std::string_view kSessionEnded =
    "Your session ended. Link this computer again to keep syncing.";

// "profiles/<id>/progress/…": a watch made here before a link must survive the first pull.
bool is_progress_key(std::string_view key) {
    constexpr std::string_view profiles = "profiles/";
    if (!key.starts_with(profiles)) return false;
    const auto slash = key.find('/', profiles.size());
    return slash != std::string_view::npos && slash > profiles.size() &&
           key.substr(slash).starts_with("/progress/");
}

// The first pull takes the account's record of every key, except a newer local watch.
bool first_pull_replaces(std::string_view key) {
    return !is_progress_key(key);
}

// GET without changes, else POST {"changes": [...]}; the answer's "records" read as they are
// parsed, off the runtime's threads.
awaitable<Pulled> exchange_records(std::shared_ptr<PlenwickSync> sync, std::string token,
                                   std::vector<store::SyncRecord> changes) {
    const std::string url = steps::route_url(*sync, "/sync");
    http::Request request = changes.empty() ? sync->client.get(url) : sync->client.post(url);
    if (!changes.empty()) request.with_json(changes_body(changes));
    // A first pull brings every record of the account: take it in large reads.
    request.settings.receive_buffer = 512u << 10;
    for (auto& h : steps::bearer(token))
        request.headers.push_back(std::move(h));
    auto records = std::make_shared<std::vector<store::SyncRecord>>();
    auto answer = co_await http::send_json(std::move(request), pulled_records_reader(records));
    if (!answer) co_return tl::unexpected(std::move(answer.error()));
    co_return std::move(*records);
}

awaitable<void> merge(std::shared_ptr<PlenwickSync> sync, std::vector<store::SyncRecord> pulled,
                      std::vector<store::SyncRecord> pushed, bool first) {
    co_await async::run_blocking([&] {
        sync::merge_pulled_records(*sync->records, std::move(pulled), pushed,
                                   first ? sync::ForcePull(first_pull_replaces)
                                         : sync::ForcePull());
    });
}

void sync_started(PlenwickSync& sync) {
    steps::change_state(sync, [](PlenwickState& s) {
        s.syncing = true;
        s.error.reset();
    });
}

void sync_finished(PlenwickSync& sync, std::int64_t when) {
    steps::change_state(sync, [when](PlenwickState& s) {
        s.lastSync = when;
        s.syncing = false;
    });
}

void sync_failed(PlenwickSync& sync, std::optional<std::string> error) {
    steps::change_state(sync, [&](PlenwickState& s) {
        s.syncing = false;
        s.error = std::move(error);
    });
}

void session_ended(PlenwickSync& sync) {
    steps::change_state(sync, [](PlenwickState& s) {
        s.signedIn = false;
        s.name.reset();
        s.email.reset();
        s.syncing = false;
        s.error = std::string(kSessionEnded);
    });
}

void report_failure(PlenwickSync& sync, const std::string& token, const http::HttpError& error) {
    using Kind = http::HttpError::Kind;
    if (error.kind == Kind::Status && error.status == 401) {
        // Only the session that was refused ends: a sign-out and a new link made while this sync
        // ran leave a newer token, which stays.
        if (steps::forget_session(sync, token))
            session_ended(sync);
        else
            sync_failed(sync, std::nullopt);
        return;
    }
    if (error.kind == Kind::Network) {
        sync_failed(sync, fmt::format("Can't reach {}. Check the connection.",
                                      endpoints::host_of(sync.settings.api)));
        return;
    }
    sync_failed(sync, error.text);
}

awaitable<void> sync_under_lock(std::shared_ptr<PlenwickSync> sync, std::string token) {
    sync_started(*sync);
    if (steps::first_sync_pending(*sync)) {
        auto pulled = co_await exchange_records(sync, token, {});
        if (!pulled) {
            report_failure(*sync, token, pulled.error());
            co_return;
        }
        co_await merge(sync, std::move(*pulled), {}, true);
        steps::clear_first_sync(*sync, token);
    }
    auto pushed = sync::dirty_records(*sync->records);
    auto pulled = co_await exchange_records(sync, token, pushed);
    if (!pulled) {
        report_failure(*sync, token, pulled.error());
        co_return;
    }
    co_await merge(sync, std::move(*pulled), std::move(pushed), false);
    const std::int64_t now = sync->settings.now();
    steps::save_last_sync(*sync, now);
    sync_finished(*sync, now);
}

awaitable<void> periodic_sync_loop(std::shared_ptr<PlenwickSync> sync, async::CancelToken stop) {
    bool more = true;
    while (more) {
        co_await run_plenwick_sync(sync);
        more = co_await async::sleep_for(kSyncPeriod, stop);
    }
}

// Whether the signal came within d (false too when stop was cancelled).
awaitable<bool> signal_within(std::shared_ptr<async::Notify> wake, async::Duration d,
                              async::CancelToken stop) {
    async::CancelToken window = stop.child();
    auto timer = async::start_limit(d, window);
    const bool signalled = co_await wake->wait(window);
    timer.abort();
    co_return signalled;
}

awaitable<void> change_sync_loop(std::shared_ptr<PlenwickSync> sync, async::CancelToken stop) {
    std::shared_ptr<async::Notify> wake = sync->records->sync_wake;
    bool woken = co_await wake->wait(stop);
    while (woken) {
        // Each signal within the settling time starts it again.
        bool again = true;
        while (again)
            again = co_await signal_within(wake, kChangeSettle, stop);
        if (stop.cancelled()) break;
        co_await run_plenwick_sync(sync);
        woken = co_await wake->wait(stop);
    }
}

struct PeriodicLoop {
    std::shared_ptr<PlenwickSync> sync;
    async::CancelToken stop;
    awaitable<void> operator()(async::CancelToken) const { return periodic_sync_loop(sync, stop); }
};

struct ChangeLoop {
    std::shared_ptr<PlenwickSync> sync;
    async::CancelToken stop;
    awaitable<void> operator()(async::CancelToken) const { return change_sync_loop(sync, stop); }
};

awaitable<void> send_logout(http::Client client, std::string url, std::string token) {
    (void)co_await http::post_json(std::move(client), std::move(url), Json::object(),
                                   steps::bearer(token));
}

struct Logout {
    http::Client client;
    std::string url;
    std::string token;
    awaitable<void> operator()(async::CancelToken) const { return send_logout(client, url, token); }
};

} // namespace

awaitable<void> run_plenwick_sync(std::shared_ptr<PlenwickSync> sync) {
    if (!steps::stored_token(*sync)) co_return;
    auto held = co_await sync->sync_lock.lock();
    // Read again now that it is this sync's turn: a sign-out or a new link may have come while it
    // queued, and a token copied before would speak for a session that is gone.
    auto token = steps::stored_token(*sync);
    if (!token) co_return;
    co_await sync_under_lock(sync, std::move(*token));
}

void start_plenwick_loops(std::shared_ptr<PlenwickSync> sync, async::CancelToken stop) {
    async::spawn(PeriodicLoop{sync, stop});
    async::spawn(ChangeLoop{std::move(sync), std::move(stop)});
}

void sign_out_plenwick(std::shared_ptr<PlenwickSync> sync) {
    if (auto token = steps::stored_token(*sync))
        async::spawn(Logout{sync->client, steps::route_url(*sync, "/auth/logout"), *token});
    steps::forget_session(*sync, std::nullopt);
    steps::change_state(*sync, [](PlenwickState& s) {
        s.signedIn = false;
        s.name.reset();
        s.email.reset();
        s.error.reset();
        s.link.reset();
        s.lastSync = 0;
        s.syncing = false;
    });
}

} // namespace vt::accounts
