// "collections.list" of the 24 built-in folders against its floor. The fake TMDB answers every
// request after 20 ms; each round starts with empty caches, so every cover is looked up. The
// floor, measured in the same run: the slowest single folder's cover lookup alone.
#include "addons/manifest_cache.h"
#include "catalog/tmdb.h"
#include "collections/file.h"
#include "collections/folders.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/core_rig.h"
#include "support/fake_tmdb.h"
#include "support/scratch.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace vt;

// An odd count gives median() a true middle: with 7 rounds it returns index 3, with three values
// on either side.
constexpr int kRounds = 7;

// The ids tie the answers together: the person search gives 40, which is in the path of the
// credits answer, and movies 5 and 6, from discover and credits, have their own external_ids
// answers. Change an id in one place and its follow-up path has to change too.
void answer_builtins(test::FakeTmdb& tmdb) {
    tmdb.answer("/search/collection",
                R"({"results":[{"id":10,"name":"Any","backdrop_path":"/b.jpg"}]})");
    tmdb.answer("/search/company", R"({"results":[{"id":20,"name":"Any"}]})");
    tmdb.answer("/search/keyword", R"({"results":[{"id":30,"name":"Any"}]})");
    tmdb.answer("/search/person", R"({"results":[{"id":40,"name":"Any"}]})");
    tmdb.answer("/discover/movie",
                R"({"results":[{"id":5,"title":"Found","backdrop_path":"/d5.jpg"}]})");
    tmdb.answer("/person/40/movie_credits",
                R"({"crew":[{"id":6,"title":"Made","job":"Director","release_date":"2001-01-01",
                             "backdrop_path":"/d6.jpg"}]})");
    tmdb.answer("/movie/5/external_ids", R"({"imdb_id":"tt0000005"})");
    tmdb.answer("/movie/6/external_ids", R"({"imdb_id":"tt0000006"})");
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's vector keeps its order. It needs at least one value; with an
// even count it takes the upper middle, index 2 of 4.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Only references, so passing it by value is cheap and every round shares the same stores and
// manifests. Their owners in main must outlive it.
struct Rig {
    store::RecordStore& records;
    store::PrefsStore& prefs;
    addons::ManifestCache& manifests;
};

// One measurement on fresh caches.
template <class F> double timed(Rig rig, F run) {
    tmdb::Caches tmdb_caches;
    collections::Caches caches;
    collections::Services s{rig.records,   rig.prefs,   http::build_client(),
                            rig.manifests, tmdb_caches, caches};
    // The clock starts once the caches and the HTTP client exist, so their construction isn't
    // counted.
    const auto start = Clock::now();
    run(s);
    return ms_since(start);
}

} // namespace

int main() {
    test::FakeTmdb tmdb;
    tmdb.use_in_environment();
    test::keep_web_local(test::UpdateFeed::closed, {{"TMDB", tmdb.api()}});
    answer_builtins(tmdb);
    test::ScratchDir dir;
    auto prefs = store::load_prefs(dir / "prefs.json");
    auto records = store::open(dir / "records.json");
    store::put(*records, "settings/tmdbKey", Json("k"));
    addons::ManifestCache manifests;
    Rig rig{*records, *prefs, manifests};

    // A warm-up round opens the client's connections before anything is timed.
    timed(rig, [](collections::Services s) { async::block_on(collections::handle_list(s)); });
    // Set after the warm-up, so only the lists and lookups from here on pay the delay.
    tmdb.set_delay(std::chrono::milliseconds(20));

    tmdb.clear_log();
    // This list's time is thrown away. It runs only for the in-flight count, which is read before
    // the lone cover lookups begin.
    timed(rig, [](collections::Services s) { async::block_on(collections::handle_list(s)); });
    const int at_once = tmdb.max_in_flight();
    std::vector<double> lists, floors;
    std::size_t covers = 0;
    // Each round measures both the list and the floor, so a change in the machine's load over the
    // run touches both.
    for (int round = 0; round < kRounds; ++round) {
        lists.push_back(timed(rig, [&covers](collections::Services s) {
            auto reply = async::block_on(collections::handle_list(s));
            // Reset in each round, so the printed figure is the last round's count and not a sum
            // over seven.
            covers = 0;
            for (const auto& rail : reply["rails"])
                for (const auto& folder : rail["folders"])
                    covers += folder["cover"].is_string();
        }));
        // Each folder gets its own timed() call and so its own empty caches; no lookup gains from
        // one before it. The slowest is what a list would take if all its lookups ran fully side
        // by side.
        double slowest = 0;
        for (const auto& rail : collections::builtin_packs())
            for (const auto& folder : rail.folders)
                slowest = std::max(slowest, timed(rig, [&folder](collections::Services s) {
                                       async::block_on(collections::folder_cover(s, folder));
                                   }));
        floors.push_back(slowest);
    }
    // The two medians are taken separately, so the ratio compares medians and isn't the median of
    // per-round ratios.
    const double list = median(lists);
    const double floor = median(floors);
    std::printf("collections.list, 24 built-in folders (%zu covers), TMDB answering after 20 ms\n",
                covers);
    std::printf("  list        median %7.1f ms over %d rounds\n", list, kRounds);
    std::printf("  floor       median %7.1f ms (slowest single cover lookup alone)\n", floor);
    std::printf("  TMDB requests in flight at once during a list: %d\n", at_once);
    std::printf("  ratio       %.2f (target <= 1.30)\n", list / floor);
    // The exit status carries the verdict for scripts: with a floor of 40 ms, a list of up to 52
    // ms returns 0.
    return list <= 1.3 * floor ? 0 : 1;
}
