// The Trakt library sync on a large account: watched lists of 10,000 episodes (500 shows) and
// 2,000 films plus 1,000 watchlist titles, served by the library fake. Floor, in the same run:
// the same four answers fetched at once by bare http::send calls, which parse each body. Targets: a
// first run (everything imported, one put_records) median ≤ 3 × the floor; an unchanged second run
// ≤ 1.5 ×. Also printed: the parse alone.
// Under `valgrind --tool=callgrind` each phase of the last iteration is dumped apart (floor,
// first, second), so that instruction counts stand beside the wall times on a loaded machine.
#include "accounts/trakt.h"
#include "accounts/trakt_simkl_sync.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/fake_scrobbler_library.h"
#include "support/scratch.h"

#include <fmt/format.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VT_PHASE(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define VT_PHASE(name)
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace vt;

constexpr int kRuns = 5;
constexpr const char* kPaths[] = {"/sync/watched/movies", "/sync/watched/shows",
                                  "/sync/watchlist/movies", "/sync/watchlist/shows"};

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

struct Setup {
    test::ScratchDir dir;
    std::shared_ptr<store::RecordStore> records;
    std::shared_ptr<accounts::Scrobblers> s;
    std::string access;
};

std::unique_ptr<Setup> setup(test::TraktLibrary& fake) {
    auto out = std::make_unique<Setup>();
    out->records = store::open(out->dir / "records.json");
    accounts::ScrobblerSettings settings;
    settings.trakt_api = fake.base();
    settings.simkl_api = fake.base();
    settings.trakt_client_id = test::FakeTrakt::kClientId;
    settings.now = now_ms;
    settings.current_profile = [] { return std::string("default"); };
    settings.records = out->records;
    settings.artwork = "https://art.example";
    out->s = accounts::new_scrobblers(http::Client(), store::load_prefs(out->dir / "prefs.json"),
                                      std::move(settings));
    auto [access, refresh] = fake.issue();
    out->access = access;
    accounts::store_account(
        *out->s, accounts::Scrobbler::trakt, "default",
        Json{{"access", access}, {"refresh", refresh}, {"expires", now_ms() + 30LL * 86'400'000}});
    return out;
}

awaitable<std::string> fetch(std::shared_ptr<accounts::Scrobblers> s, std::string access,
                             std::string path) {
    http::Request call = s->client.get(s->settings.trakt_api + path);
    call.header("trakt-api-version", "2");
    call.header("trakt-api-key", s->settings.trakt_client_id);
    call.header("Authorization", "Bearer " + access);
    auto answer = co_await http::send(std::move(call));
    co_return answer ? answer->text : std::string();
}

// The four answers at once, as text.
std::vector<std::string> fetch_all(const Setup& at) {
    std::vector<async::TaskHandle<std::string>> tasks;
    for (const char* path : kPaths)
        tasks.push_back(async::spawn([s = at.s, access = at.access, path](async::CancelToken) {
            return fetch(s, access, path);
        }));
    std::vector<std::string> out;
    for (auto& task : tasks)
        out.push_back(async::block_on(task.join()).value_or(""));
    return out;
}

std::size_t parse_all(const std::vector<std::string>& bodies) {
    std::size_t n = 0;
    for (const auto& body : bodies)
        n += Json::parse(body).size();
    return n;
}

} // namespace

int main() {
    test::TraktLibrary fake;
    for (int show = 0; show < 500; ++show)
        for (int e = 1; e <= 20; ++e)
            fake.watch_episode(fmt::format("tt{:07}", 1'000'000 + show), "Show", 1 + (e - 1) / 10,
                               1 + (e - 1) % 10, "2026-06-01T12:00:00.000Z");
    for (int film = 0; film < 2000; ++film)
        fake.watch_movie(fmt::format("tt{:07}", 2'000'000 + film), "Film", 2001,
                         "2026-06-01T12:00:00.000Z");
    for (int i = 0; i < 500; ++i) {
        fake.list("movie", fmt::format("tt{:07}", 3'000'000 + i), "Listed film");
        fake.list("show", fmt::format("tt{:07}", 4'000'000 + i), "Listed show");
    }

    std::vector<double> floors, parses, firsts, seconds;
    bool complete = true;
    for (int r = 0; r < kRuns; ++r) {
        auto at = setup(fake);
        VT_PHASE("setup");
        // The floor: the same four answers fetched at once (http::send parses each body).
        auto start = Clock::now();
        const auto bodies = fetch_all(*at);
        floors.push_back(ms_since(start));
        VT_PHASE("floor");
        start = Clock::now();
        const std::size_t elements = parse_all(bodies);
        parses.push_back(ms_since(start));
        complete &= elements == 2000 + 500 + 1000;
        VT_PHASE("parse");

        start = Clock::now();
        async::block_on(accounts::trakt::sync(at->s, false));
        firsts.push_back(ms_since(start));
        VT_PHASE("first");
        const auto imported =
            store::list_by_prefix(*at->records, "profiles/default/", "profiles/default/").size();
        complete &= imported == 10'000 + 2'000 + 1'000;

        // The first run's save of records.json (its own thread) is not the second run's work.
        store::flush_all();
        VT_PHASE("save");
        start = Clock::now();
        async::block_on(accounts::trakt::sync(at->s, false));
        seconds.push_back(ms_since(start));
        VT_PHASE("second");
        store::flush_all();
    }
    const double floor = median(floors), first = median(firsts), second = median(seconds);
    std::printf(
        "trakt_sync: floor (four bare http::send, each parsing) %.1f ms, parse alone %.1f ms\n",
        floor, median(parses));
    std::printf("  first run  %.1f ms = %.2f x floor (target <= 3)\n", first, first / floor);
    std::printf("  second run %.1f ms = %.2f x floor (target <= 1.5)\n", second, second / floor);
    std::printf("  everything imported: %s\n", complete ? "yes" : "NO");
    const bool met = complete && first <= 3 * floor && second <= 1.5 * floor;
    std::printf("%s\n", met ? "targets met" : "targets MISSED");
    return met ? 0 : 1;
}
