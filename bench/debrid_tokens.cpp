// Token renewal against its floor. 1,000 concurrent debrid::fresh_token callers for a Real-Debrid
// account that is due, the fake token endpoint answering after 20 ms, against one bare
// http::send of the same POST; then a call for an account that isn't due.
#include "debrid/requests.h"
#include "debrid/sign_in.h"
#include "store/prefs_store.h"
#include "support/fake_debrid.h"
#include "support/scratch.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace vt;

constexpr int kCallers = 1000;
constexpr int kRounds = 7;
constexpr int kNotDueCalls = 200000;
// One string serves both to script the reply and to count the POSTs, so the two can't drift apart.
constexpr const char* kTokenRoute = "POST /oauth/v2/token";

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Carries the same client id, secret and refresh token that bare_send posts, so the floor and the
// renewal ask for the same thing.
debrid::Credential due_account() {
    return {"OLD", "RDCLIENT", "RDSECRET", "OLDREFRESH", 0, "ada", true, 0};
}

// The request is built before the clock starts, so only the send and its reply are timed. A
// failure is reported on stderr and the time is still returned.
double bare_send(const debrid::DebridService& s) {
    auto request = debrid::requests::realdebrid_token(s, "RDCLIENT", "RDSECRET", "OLDREFRESH");
    const auto start = Clock::now();
    auto reply = async::block_on(http::send(std::move(request)));
    const double took = ms_since(start);
    if (!reply || reply->status != 200) std::fprintf(stderr, "the floor's POST failed\n");
    return took;
}

// Runs detached, so it takes its shared pointers by value: the coroutine's own copies keep the
// service, the counter and the signal alive until it ends.
awaitable<void> call(std::shared_ptr<debrid::DebridService> s,
                     std::shared_ptr<std::atomic<int>> left,
                     std::shared_ptr<async::Oneshot<bool>> done) {
    auto token = co_await debrid::fresh_token(s, debrid::Provider::RealDebrid);
    if (token != "NEW") std::fprintf(stderr, "a caller got another token\n");
    // fetch_sub returns the value before the subtraction, so just the last caller to finish sees
    // 1, and done is set once per burst.
    if (left->fetch_sub(1) == 1) done->set(true);
}

double burst(const std::shared_ptr<debrid::DebridService>& s) {
    // Puts the old token back before each burst; after the previous round's renewal the account
    // would no longer be due and no POST would be needed.
    s->store_credential(debrid::Provider::RealDebrid, due_account());
    // Starts at the full number before any caller is spawned, so callers that finish while the
    // loop still runs can't bring it to zero early.
    auto left = std::make_shared<std::atomic<int>>(kCallers);
    auto done = std::make_shared<async::Oneshot<bool>>();
    const auto start = Clock::now();
    for (int i = 0; i < kCallers; ++i)
        asio::co_spawn(async::executor(), call(s, left, done), asio::detached);
    async::block_on(done->wait());
    // The time covers spawning all callers as well as the wait for the slowest one.
    return ms_since(start);
}

// Per-call times of fresh_token for an account that isn't due, awaited one after another.
awaitable<std::vector<double>> not_due_calls(std::shared_ptr<debrid::DebridService> s) {
    std::vector<double> ns;
    ns.reserve(kNotDueCalls);
    for (int i = 0; i < kNotDueCalls; ++i) {
        const auto start = Clock::now();
        auto token = co_await debrid::fresh_token(s, debrid::Provider::AllDebrid);
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        if (!token) std::fprintf(stderr, "no token\n");
    }
    co_return ns;
}

} // namespace

int main() {
    test::FakeDebrid fake;
    fake.script(kTokenRoute, {{200, R"({"access_token":"NEW","expires_in":3600})",
                               std::chrono::milliseconds(20)}});
    ::setenv("VANTREL_ENDPOINT_REALDEBRID", fake.base().c_str(), 1);
    test::ScratchDir dir;
    auto service = debrid::load_accounts(store::load_prefs(dir / "prefs.json"), http::Client());
    const debrid::Credential key{"ADKEY", {}, {}, {}, 0, "ada", true, 0};
    service->store_credential(debrid::Provider::AllDebrid, key);

    bare_send(*service); // the connection is open for both from here on
    std::vector<double> floors, bursts;
    std::vector<std::size_t> posts;
    for (int r = 0; r < kRounds; ++r) {
        floors.push_back(bare_send(*service));
        // Taken after bare_send, whose POST goes to the same route and would otherwise be counted
        // as the burst's.
        const std::size_t before = fake.count(kTokenRoute);
        bursts.push_back(burst(service));
        posts.push_back(fake.count(kTokenRoute) - before);
    }
    const double floor = median(floors), took = median(bursts);
    const bool one_post = std::all_of(posts.begin(), posts.end(), [](auto n) { return n == 1; });
    // The margin has a proportional part and a fixed 5 ms for running the callers: a floor of 21
    // ms gives a limit of 30.2 ms.
    const double limit = 1.2 * floor + 5;
    std::printf("burst of %d callers: %.2f ms (median of %d), floor one POST: %.2f ms, "
                "limit %.2f ms: %s\n",
                kCallers, took, kRounds, floor, limit, took <= limit ? "met" : "MISSED");
    std::printf("POSTs per burst: %s\n", one_post ? "1 in every round" : "MORE THAN ONE");

    auto ns = async::block_on(not_due_calls(service));
    const double not_due = median(ns);
    // median sorted only its own copy, so the samples are sorted here before the p99 is read, at
    // index 198,000 of 200,000.
    std::sort(ns.begin(), ns.end());
    std::printf("not due: median %.0f ns, p99 %.0f ns (%d calls), limit 2000 ns: %s\n", not_due,
                ns[ns.size() * 99 / 100], kNotDueCalls, not_due < 2000 ? "met" : "MISSED");
    // The p99 is printed for information; the exit code rests on the burst time, the POST count
    // and the median.
    return took <= limit && one_post && not_due < 2000 ? 0 : 1;
}
