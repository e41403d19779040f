// The calendar of a big library: 500 series (20 episodes in the window over two seasons) and
// 100 films, the add-on and Trakt answering every request after 20 ms.
// (a) A cold "calendar.load" to its final body, against its floor measured in the same run: the
//     same per-title request sequences (the series' meta, then its seasons one after another;
//     a film's releases), six titles at a time, by a bare loop on the shared client.
// (b) A warm "calendar.load" to the posted event, against one dump() of the same body.
#include "episodes/calendar.h"
#include "addons/installed.h"
#include "addons/lookup.h"
#include "addons/manifest_cache.h"
#include "dispatch/bridge.h"
#include "episodes/upcoming.h"
#include "http/endpoints.h"
#include "library/library.h"
#include "runtime/time.h"
#include "runtime/wall_clock.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/core_rig.h"
#include "support/fake_lists.h"
#include "support/scratch.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace vt;

// With three requests a series and one a film, the 20 ms answers add up to 500 × 60 + 100 × 20 =
// 32,000 ms. Spread over six titles at a time, that is about 5.3 s, the least the floor can come
// to.
constexpr int kSeries = 500;
constexpr int kFilms = 100;
constexpr int kRuns = 5;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes its own copy, so sorting leaves the caller's runs in their order. The vector must not be
// empty; of the five runs it returns the third smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string day(int from_today) {
    using namespace std::chrono;
    // The sum goes through sys_days so that an offset crosses month and year ends correctly.
    auto today = time::local_day(wall_ms()).value();
    return time::format_day(time::Day(sys_days(today) + days(from_today)));
}

// The final body, signalled by the poster.
struct Finals {
    std::mutex m;
    std::condition_variable cv;
    // A running count and not a flag: main notes it before a load and waits for one more, so the
    // final event of an earlier load can't end a later wait.
    int finals = 0;
    std::size_t entries = 0;
};
// At namespace scope because the poster is handed over as a plain function pointer, which can
// carry no state of its own.
Finals finals;

// Reads only the event's head and counts the entries, so that the measure holds the
// core's work and not a parse of the whole body here.
bool poster(std::int64_t, const vt_message* message) {
    const std::string_view text = message->text;
    // Compares the serialised bytes, so it relies on the key order, on "loading" coming first in
    // "v" and on there being no spaces. If that form changes, no event counts as final and
    // await_final never returns.
    if (!text.starts_with(R"({"t":"e","n":"calendar","v":{"loading":false)")) return true;
    std::size_t entries = 0;
    // The quotes and colon belong to the pattern: inside a JSON string the quotes would be
    // escaped, so a title holding this text isn't counted.
    for (auto at = text.find(R"("airsAt":)"); at != std::string_view::npos;
         at = text.find(R"("airsAt":)", at + 1))
        ++entries;
    // The scan is done before the lock is taken; only the two assignments and the wake-up happen
    // under it.
    std::lock_guard guard(finals.m);
    ++finals.finals;
    finals.entries = entries;
    finals.cv.notify_all();
    return true;
}

// Here n is the total since the program started. The predicate is checked before sleeping, so a
// final posted before this call isn't missed. There is no time-out.
void await_final(int n) {
    std::unique_lock lock(finals.m);
    finals.cv.wait(lock, [&] { return finals.finals >= n; });
}

// Series run from tt1000000 and films from tt2000000, so the two ranges don't meet at these
// counts.
std::string series_id(int i) {
    return fmt::format("tt{:07}", 1000000 + i);
}
std::string film_id(int i) {
    return fmt::format("tt{:07}", 2000000 + i);
}

void serve(test::FakeLists& addon, test::FakeLists& trakt) {
    for (int i = 0; i < kSeries; ++i) {
        const std::string id = series_id(i);
        Json videos = Json::array();
        for (int season = 1; season <= 2; ++season) {
            Json aired = Json::array();
            for (int e = 1; e <= 10; ++e) {
                // Season 1 falls on days -9 to 0 and season 2 on days 21 to 30 from today: for
                // season 2, episode 1, -40 + 60 + 1 = 21.
                const std::string d = day(-40 + season * 30 + e);
                videos.push_back({{"id", fmt::format("{}:{}:{}", id, season, e)},
                                  {"season", season},
                                  {"episode", e},
                                  {"title", fmt::format("Episode {}", e)},
                                  {"released", d + "T00:00:00.000Z"}});
                // The same episode on the same day as in the add-on's list, but at 20:00 UTC
                // instead of midnight, and numbered under "number" instead of "episode".
                aired.push_back({{"season", season},
                                 {"number", e},
                                 {"title", fmt::format("Episode {}", e)},
                                 {"first_aired", d + "T20:00:00.000Z"}});
            }
            trakt.answer(fmt::format("/shows/{}/seasons/{}?extended=full", id, season),
                         aired.dump());
        }
        addon.answer(
            "/meta/series/" + id + ".json",
            Json{{"meta",
                  {{"id", id}, {"type", "series"}, {"name", "Series " + id}, {"videos", videos}}}}
                .dump());
    }
    // The country in this path has to agree with the "us" that main's services return.
    for (int i = 0; i < kFilms; ++i)
        trakt.answer(fmt::format("/movies/{}/releases/us", film_id(i)),
                     Json::array({{{"release_date", day(5)}, {"release_type", "digital"}},
                                  {{"release_date", day(9)}, {"release_type", "physical"}}})
                         .dump());
}

// The parameters are taken by value so that the coroutine owns them across its suspensions.
awaitable<void> bare_title(http::Client client, std::string addon, std::string trakt, int title) {
    auto get = [&](std::string url) {
        auto r = client.get(std::move(url));
        r.header("trakt-api-version", "2");
        r.header("trakt-api-key", "bench");
        return r;
    };
    // Titles 0 to 499 are series and 500 to 599 films, so title 500 asks for film_id(0).
    if (title < kSeries) {
        const std::string id = series_id(title);
        co_await http::send(client.get(addon + "/meta/series/" + id + ".json"));
        for (int season = 1; season <= 2; ++season)
            co_await http::send(
                get(fmt::format("{}/shows/{}/seasons/{}?extended=full", trakt, id, season)));
    } else {
        co_await http::send(
            get(fmt::format("{}/movies/{}/releases/us", trakt, film_id(title - kSeries))));
    }
}

awaitable<void> bare_worker(http::Client client, std::string addon, std::string trakt,
                            std::shared_ptr<std::atomic<int>> next) {
    // Each fetch-and-increment claims one title, so no two workers take the same one and a worker
    // done with a short film moves straight on. Every worker overshoots once to stop, leaving the
    // counter at 606.
    for (int t; (t = (*next)++) < kSeries + kFilms;)
        co_await bare_title(client, addon, trakt, t);
}

awaitable<void> bare_loop(http::Client client, std::string addon, std::string trakt) {
    auto next = std::make_shared<std::atomic<int>>(0);
    std::vector<async::TaskHandle<void>> workers;
    // All six are spawned before the first join; joining inside this loop would run them one after
    // another. The copies of next keep the counter alive for as long as a worker needs it.
    for (int i = 0; i < 6; ++i)
        workers.push_back(async::spawn(
            [=](async::CancelToken) { return bare_worker(client, addon, trakt, next); }));
    for (auto& w : workers)
        co_await w.join();
}

} // namespace

int main() {
    test::FakeLists addon;
    test::FakeLists trakt;
    test::keep_web_local(test::UpdateFeed::closed, {{"TRAKT", trakt.base()}});
    serve(addon, trakt);
    const Json manifest = {{"id", "org.bench.meta"},   {"version", "1.0.0"},
                           {"name", "Meta"},           {"resources", {"meta"}},
                           {"types", {"series"}},      {"idPrefixes", {"tt"}},
                           {"catalogs", Json::array()}};
    addon.answer("/manifest.json", manifest.dump());
    test::ScratchDir dir;
    auto prefs = store::load_prefs(dir / "prefs.json");
    auto records = store::open(dir / "records.json");
    addons::save_list(*records, "default",
                      {Json{{"url", addon.base() + "/manifest.json"}, {"manifest", manifest}}});
    for (int i = 0; i < kSeries; ++i)
        library::add_to_library(
            *records, "default",
            {.id = series_id(i), .type = "series", .name = "Series " + series_id(i)});
    for (int i = 0; i < kFilms; ++i)
        library::add_to_library(*records, "default",
                                {.id = film_id(i), .type = "movie", .name = "Film " + film_id(i)});
    // Set before the first load, since await_final can only be woken through this function.
    bridge::set_poster(&poster);
    bridge::set_port(1);
    auto client = http::build_client();
    auto manifests = std::make_shared<addons::ManifestCache>(client);
    // Each call makes a new SeriesCache, Upcoming and CalendarStore, so a run doesn't start with
    // the objects the run before filled. The records, preferences, manifests and client are shared
    // by all runs.
    const auto services = [&] {
        return episodes::Services{records,
                                  prefs,
                                  manifests,
                                  std::make_shared<addons::SeriesCache>(),
                                  client,
                                  std::make_shared<episodes::Upcoming>(episodes::UpcomingState{}),
                                  std::make_shared<episodes::CalendarStore>(dir / "calendar.json"),
                                  [] { return wall_ms(); },
                                  [] { return std::string("us"); },
                                  [](std::string_view) {},
                                  [] { return std::string("bench"); },
                                  [] { return true; }};
    };
    // A warm-up opens the client's connections; then every request waits 20 ms.
    async::block_on(bare_loop(client, addon.base(), trakt.base()));
    addon.delay_ms = 20;
    trakt.delay_ms = 20;

    std::vector<double> colds, floors, warms, dumps;
    for (int run = 0; run < kRuns; ++run) {
        auto s = services();
        // Read before the load starts: read afterwards, it might already include this load's
        // final, and the wait would be for one that never comes.
        int seen = finals.finals;
        auto start = Clock::now();
        episodes::load_calendar(s, false);
        await_final(seen + 1);
        colds.push_back(ms_since(start));

        start = Clock::now();
        async::block_on(bare_loop(client, addon.base(), trakt.base()));
        floors.push_back(ms_since(start));

        seen = finals.finals;
        start = Clock::now();
        // Uses the same s as the cold load, whose caches and calendar store are now filled; that
        // is what makes this one warm.
        episodes::load_calendar(s, false);
        await_final(seen + 1);
        warms.push_back(ms_since(start));

        // Fetched before the clock restarts, so that only the serialising is timed.
        auto body = episodes::completed_calendar(*s.calendar).value();
        start = Clock::now();
        // Compact output, with invalid UTF-8 replaced instead of throwing.
        auto text = body.dump(-1, ' ', false, Json::error_handler_t::replace);
        dumps.push_back(ms_since(start));
        std::printf("run %d: cold %.1f ms, floor %.1f ms, warm %.2f ms, dump %.2f ms (%zu bytes)\n",
                    run + 1, colds.back(), floors.back(), warms.back(), dumps.back(), text.size());
    }
    // The ratios below divide one median by another, so the two values may come from different
    // runs.
    const double cold = median(colds), floor = median(floors);
    const double warm = median(warms), dump = median(dumps);
    std::printf("calendar of %d series and %d films, %zu entries, answers after 20 ms\n", kSeries,
                kFilms, finals.entries);
    std::printf("  (a) cold  median %8.1f ms, floor %8.1f ms, ratio %.2f (target <= 1.20)\n", cold,
                floor, cold / floor);
    std::printf("  (b) warm  median %8.2f ms, dump  %8.2f ms, ratio %.2f (target <= 3.00)\n", warm,
                dump, warm / dump);
    // Both targets must hold for exit code 0, and a value exactly on the limit passes: with a
    // floor of 5,500 ms, a cold load may take up to 6,600 ms.
    return cold <= 1.2 * floor && warm <= 3 * dump ? 0 : 1;
}
