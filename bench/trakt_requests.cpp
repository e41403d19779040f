// Trakt's executor with a due token against its floor. 500 concurrent trakt::request GETs for an
// account whose token is due (the fake answering everything after 10 ms): one renewal, then all
// 500 on the new token; against one "/oauth/token" round trip plus the same 500 GETs with a
// fresh token. Target: the median of 5 runs at most 1.2 × the floor's, exactly one renewal per
// run, and no fresh-token request going for the refresh lock. The fake answers on a thread for
// each request at once: with fewer, those past its threads would wait for a kept-alive
// connection to idle out, and both sides would measure that wait instead.
#include "accounts/trakt.h"
#include "store/prefs_store.h"
#include "support/fake_trakt_simkl.h"
#include "support/scratch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace vt;

constexpr int kRequests = 500;
constexpr int kRuns = 5;
constexpr std::int64_t kDayMs = 86'400'000;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void store_account(accounts::Scrobblers& s, test::FakeTrakt& fake, std::int64_t expires) {
    auto [access, refresh] = fake.issue();
    accounts::store_account(s, accounts::Scrobbler::trakt, "default",
                            Json{{"access", access}, {"refresh", refresh}, {"expires", expires}});
}

awaitable<void> one(std::shared_ptr<accounts::Scrobblers> s, std::shared_ptr<std::atomic<int>> left,
                    std::shared_ptr<std::atomic<int>> failed,
                    std::shared_ptr<async::Oneshot<bool>> done) {
    auto answer = co_await accounts::trakt::request(s, "default", "GET", "/ping", std::nullopt);
    if (!answer) ++*failed;
    if (left->fetch_sub(1) == 1) done->set(true);
}

// 500 requests at once; the time until the last answer.
double burst(const std::shared_ptr<accounts::Scrobblers>& s, int& failures) {
    auto left = std::make_shared<std::atomic<int>>(kRequests);
    auto failed = std::make_shared<std::atomic<int>>(0);
    auto done = std::make_shared<async::Oneshot<bool>>();
    const auto start = Clock::now();
    for (int i = 0; i < kRequests; ++i)
        asio::co_spawn(async::executor(), one(s, left, failed, done), asio::detached);
    async::block_on(done->wait());
    failures += failed->load();
    return ms_since(start);
}

// One renewal round trip as the executor sends it, outside the executor.
double renewal_round_trip(const std::shared_ptr<accounts::Scrobblers>& s, test::FakeTrakt& fake) {
    auto [access, refresh] = fake.issue();
    Json body{{"refresh_token", refresh},
              {"client_id", s->settings.trakt_client_id},
              {"grant_type", "refresh_token"}};
    http::Request request = s->client.post(s->settings.trakt_api + "/oauth/token");
    request.with_json(body);
    const auto start = Clock::now();
    auto reply = async::block_on(http::send(std::move(request)));
    const double took = ms_since(start);
    if (!reply || reply->status != 200) std::fprintf(stderr, "the floor's renewal failed\n");
    return took;
}

} // namespace

int main() {
    test::FakeTrakt fake(kRequests + 16);
    fake.canned("/ping", {200, R"({"ok":true})", {}});
    fake.delay(std::chrono::milliseconds(10));
    test::ScratchDir dir;
    accounts::ScrobblerSettings settings;
    settings.trakt_api = fake.base();
    settings.simkl_api = fake.base();
    settings.trakt_client_id = test::FakeTrakt::kClientId;
    settings.now = now_ms;
    settings.current_profile = [] { return std::string("default"); };
    auto s = accounts::new_scrobblers(http::Client(), store::load_prefs(dir / "prefs.json"),
                                      std::move(settings));

    int failures = 0;
    store_account(*s, fake, now_ms() + 30 * kDayMs);
    burst(s, failures); // the connections are open for both from here on

    std::vector<double> due_runs, floor_runs;
    bool one_renewal = true, fresh_untouched = true;
    for (int r = 0; r < kRuns; ++r) {
        store_account(*s, fake, now_ms() + 30 * kDayMs);
        const auto attempts = s->renewal_attempts.load();
        const double fresh = burst(s, failures);
        fresh_untouched &= s->renewal_attempts.load() == attempts;
        floor_runs.push_back(renewal_round_trip(s, fake) + fresh);

        store_account(*s, fake, now_ms());
        const std::size_t before = fake.count("/oauth/token");
        due_runs.push_back(burst(s, failures));
        one_renewal &= fake.count("/oauth/token") - before == 1;
    }
    const double due = median(due_runs), floor = median(floor_runs);
    const bool met = due <= 1.2 * floor;
    std::printf("%d GETs with a due token: %.1f ms (median of %d); floor (one renewal + %d fresh "
                "GETs): %.1f ms; ratio %.2f, target 1.20: %s\n",
                kRequests, due, kRuns, kRequests, floor, due / floor, met ? "met" : "MISSED");
    std::printf("renewals per run: %s; fresh-token requests at the refresh lock: %s; failed "
                "requests: %d\n",
                one_renewal ? "1 in every run" : "NOT ONE", fresh_untouched ? "none" : "SOME",
                failures);
    return met && one_renewal && fresh_untouched && failures == 0 ? 0 : 1;
}
