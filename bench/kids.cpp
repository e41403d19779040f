// The kids filter against its floors. One kids::filter_items over 560 new titles (half films,
// half series), the fake TMDB answering each request after 20 ms, against the same 1,120
// requests sent 8 at a time by a bare loop on the shared client. Then the filter over the same
// titles again, every certification remembered, against reading those 560 entries of
// "kids_ratings" with kids::cached_rating.
#include "catalog/kids.h"
#include "catalog/tmdb.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/fake_tmdb.h"
#include "support/scratch.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace vt;

constexpr int kTitles = 560;
constexpr int kParallel = 8;
constexpr int kCachedRounds = 50;
// Picked by i % 6. The length is even, so even entries go only to films and odd ones only to
// series. Title 7, a series, gets entry 1.
const char* const kRatings[] = {"G", "PG-13", "TV-Y", "R", "TV-PG", ""};

// Adding 1000000 already gives seven digits, so the ids run from tt1000000 to tt1000559 without
// padding.
std::string imdb_id(int i) {
    return fmt::format("tt{:07}", 1000000 + i);
}
bool is_series(int i) {
    return i % 2 == 1;
}

// Every title known to the fake: its "/find" match and its US certification.
void answer_all(test::FakeTmdb& tmdb) {
    for (int i = 0; i < kTitles; ++i) {
        // bare_worker computes the same 5000 + i instead of reading it from the "/find" reply, so
        // the two must change together.
        const int id = 5000 + i;
        const std::string rating = kRatings[i % std::size(kRatings)];
        if (is_series(i)) {
            tmdb.answer("/find/" + imdb_id(i),
                        fmt::format(R"({{"tv_results":[{{"id":{}}}]}})", id));
            tmdb.answer(
                fmt::format("/tv/{}/content_ratings", id),
                fmt::format(R"({{"results":[{{"iso_3166_1":"US","rating":"{}"}}]}})", rating));
        } else {
            tmdb.answer("/find/" + imdb_id(i),
                        fmt::format(R"({{"movie_results":[{{"id":{}}}]}})", id));
            // A film's certification sits one array deeper than a series' rating, inside
            // "release_dates". The doubled braces are fmt's escape for a single one.
            tmdb.answer(fmt::format("/movie/{}/release_dates", id),
                        fmt::format(R"({{"results":[{{"iso_3166_1":"US","release_dates":)"
                                    R"([{{"certification":"{}"}}]}}]}})",
                                    rating));
        }
    }
}

std::vector<media::MetaPreview> titles() {
    std::vector<media::MetaPreview> out;
    for (int i = 0; i < kTitles; ++i) {
        media::MetaPreview m;
        m.id = imdb_id(i);
        m.type = is_series(i) ? "series" : "movie";
        m.name = fmt::format("Title {}", i);
        m.poster = fmt::format("https://images.example/{}.jpg", i);
        // Every third title, from 0 on, is "Drama" and the other two "Animation": 187 against 373.
        m.genres = std::vector<std::string>{i % 3 ? "Animation" : "Drama", "Comedy"};
        out.push_back(std::move(m));
    }
    return out;
}

// The floor of the first pass: each title's two requests in turn, 8 titles at a time.
awaitable<void> bare_worker(http::Client client, std::string api,
                            std::shared_ptr<std::atomic<int>> next,
                            std::shared_ptr<std::atomic<int>> failures) {
    // The workers share one counter and each increment hands out an index once, so no title is
    // fetched twice. Each worker stops at its first index past the end.
    for (int i = (*next)++; i < kTitles; i = (*next)++) {
        const int id = 5000 + i;
        // The second request waits for this one, so a worker has one request open at a time and
        // eight workers have at most eight. At 20 ms each, 1,120 requests take at least 1120 / 8 *
        // 20 ms = 2.8 s.
        auto find = co_await http::get_json(
            client, fmt::format("{}/find/{}?external_source=imdb_id&api_key=k", api, imdb_id(i)),
            {});
        const auto path = is_series(i) ? fmt::format("/tv/{}/content_ratings", id)
                                       : fmt::format("/movie/{}/release_dates", id);
        auto rating = co_await http::get_json(client, api + path + "?api_key=k", {});
        // Counts titles, not requests: a title whose two requests both fail adds one.
        if (!find || !rating) ++*failures;
    }
}

awaitable<int> bare_loop(http::Client client, std::string api) {
    auto next = std::make_shared<std::atomic<int>>(0);
    auto failures = std::make_shared<std::atomic<int>>(0);
    std::vector<async::TaskHandle<void>> tasks;
    for (int i = 0; i < kParallel; ++i)
        tasks.push_back(async::spawn(
            [=](async::CancelToken) { return bare_worker(client, api, next, failures); }));
    // Joining in order costs no extra time, as the workers run side by side. The failure count is
    // complete only once all have ended.
    for (auto& t : tasks)
        co_await t.join();
    co_return failures->load();
}

// Times only what f waits for, so asynchronous work has to be wrapped in block_on.
template <class F> double seconds(F f) {
    const auto began = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - began).count();
}

// Sorts its own copy, leaving the caller's samples in order. Needs at least one sample; with 50 it
// takes index 25, the upper of the two middle ones.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    test::FakeTmdb tmdb;
    tmdb.use_in_environment();
    answer_all(tmdb);
    tmdb.set_delay(std::chrono::milliseconds(20));
    test::ScratchDir dir;
    auto records = store::open(dir / "records.json");
    // The same key that bare_worker puts in its query.
    store::put(*records, std::string(tmdb::kKeyRecord), Json("k"));
    const http::Client client = http::build_client();
    const auto items = titles();

    // The bare loop first, so both find the connections open.
    int failures = 0;
    const double floor_first =
        seconds([&] { failures = async::block_on(bare_loop(client, tmdb.api())); });
    // Drops the bare loop's 1,120 requests, so that the count below is the filter's alone.
    tmdb.clear_log();

    auto prefs = store::load_prefs(dir / "prefs.json");
    const kids::Services services{*records, *prefs, client};
    std::size_t kept_first = 0;
    const double first =
        seconds([&] { kept_first = async::block_on(kids::filter_items(services, items)).size(); });
    const std::size_t requests = tmdb.seen().size();
    const int in_flight = tmdb.max_in_flight();

    std::vector<double> cached, reads;
    std::size_t kept_cached = 0, read_entries = 0;
    // Both figures are taken in each round, so a drift in the machine's speed falls on both.
    for (int round = 0; round < kCachedRounds; ++round) {
        cached.push_back(seconds(
            [&] { kept_cached = async::block_on(kids::filter_items(services, items)).size(); }));
        reads.push_back(seconds([&] {
            // Without this reset the count would add up over the rounds to 50 * 560 = 28,000 and
            // the final check would fail.
            read_entries = 0;
            for (const auto& m : items)
                read_entries += kids::cached_rating(*prefs, m.id).has_value();
        }));
    }
    // The log still holds the first pass, hence the subtraction.
    const std::size_t cached_requests = tmdb.seen().size() - requests;

    std::printf("first pass:  filter %.3f s, bare loop %.3f s  ratio %.2fx (target <= 1.2x)\n",
                first, floor_first, first / floor_first);
    std::printf("             %zu requests (bare loop 1120, %d failed), at most %d in flight, "
                "%zu of %d kept\n",
                requests, failures, in_flight, kept_first, kTitles);
    const double c = median(cached), r = median(reads);
    std::printf("cached pass: filter %.1f us, reading %zu entries %.1f us  ratio %.2fx "
                "(target <= 2x; medians of %d)\n",
                c * 1e6, read_entries, r * 1e6, c / r, kCachedRounds);
    std::printf("             %zu requests, %zu kept\n", cached_requests, kept_cached);
    // Only the counts decide the exit code; a ratio over its target is printed but still exits 0.
    // kept_cached is the last round's count.
    const bool ok = failures == 0 && requests == 2 * kTitles && cached_requests == 0 &&
                    kept_cached == kept_first && read_entries == kTitles;
    return ok ? 0 : 1;
}
