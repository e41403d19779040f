// The record store against its floor: a records.json of 50,000 records (library, progress and
// add-on lists of 20 profiles). Measures open, one put + save, and the put call alone. Open's floor
// is nlohmann's parse of the same text; put + save's is the work a save can't skip: the changed
// record's text (the store keeps every other record's text of its last save) and the file's bytes
// written, synced and renamed into place as the store does it, with the folder synced after.
#include "store/record_store.h"
#include "store/save.h"
#include "store/store_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vt::Json;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Sorts the timings and takes the element at index runs / 2: for 5 runs the third smallest, for an
// even count the upper of the middle two. `runs` must be at least 1, since an empty vector has no
// element to return. Side effects of `fn` carry over from one run to the next.
double median_ms(int runs, const std::function<void()>& fn) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto t = Clock::now();
        fn();
        times.push_back(ms_since(t));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The kernel keeps this as a high-water mark that never falls, so a reading also covers everything
// the process did earlier. Linux gives it in kilobytes.
long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

Json preview(int p, int i) {
    Json m = Json::object();
    m["id"] = fmt::format("tt{:07}", i);
    m["type"] = i % 3 ? "movie" : "series";
    m["name"] = fmt::format("Title number {} of profile {}", i, p);
    m["poster"] = fmt::format("https://images.example/t/p/w500/{:07}.jpg", i);
    m["background"] = fmt::format("https://images.example/t/p/original/{:07}.jpg", i);
    m["releaseInfo"] = std::to_string(1970 + i % 55);
    m["imdbRating"] = fmt::format("{}.{}", i % 10, i % 7);
    m["genres"] = Json::array({"Drama", "Comedy"});
    return m;
}

// Each profile adds 1,500 library entries, 999 progress entries and one add-on list, 2,500
// records, so 20 profiles make 50,000. `main` prints that total as a literal, so a change to these
// loops must be carried over there.
vt::store::StoreFile build_document() {
    vt::store::StoreFile file;
    for (int p = 0; p < 20; ++p) {
        std::string base = p == 0 ? "profiles/default/" : fmt::format("profiles/p{}/", p);
        for (int i = 0; i < 1500; ++i) {
            Json entry = preview(p, i);
            entry["added"] = 1700000000000LL + i;
            entry["removed"] = false;
            entry["temp"] = false;
            file.records.push_back({base + "library/" + entry["id"].get<std::string>(), entry,
                                    1700000000000LL + i, false});
        }
        for (int i = 0; i < 999; ++i) {
            Json progress = Json::object();
            progress["id"] = fmt::format("tt{:07}", i);
            progress["videoId"] = fmt::format("tt{:07}:1:{}", i, i % 20);
            progress["type"] = "series";
            progress["position"] = i * 1000;
            progress["duration"] = 2400000;
            progress["updated"] = 1700000000000LL + i;
            progress["media"] = preview(p, i);
            // The key joins with underscores what `videoId` joins with colons: i = 25 gives the
            // key ending tt0000025_1_5 and the videoId tt0000025:1:5.
            file.records.push_back({base + fmt::format("progress/tt{:07}_1_{}", i, i % 20),
                                    progress, 1700000000000LL + i, false});
        }
        Json addons = Json::array();
        for (int a = 0; a < 12; ++a)
            addons.push_back({{"url", fmt::format("https://addon{}.example/manifest.json", a)},
                              {"enabled", true}});
        file.records.push_back({base + "data/addons", addons, 1700000000000LL, false});
        file.dirty.push_back(base + "data/addons");
    }
    return file;
}

void raw_write(const fs::path& path, const std::string& bytes, bool sync) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    if (::write(fd, bytes.data(), bytes.size()) < 0) std::perror("write");
    if (sync) ::fsync(fd);
    ::close(fd);
}

// The same bytes put in place of `path` as a save does: a temporary file written and synced,
// renamed over the target, the folder synced.
void raw_replace(const fs::path& path, const std::string& bytes) {
    // Appending to the full name keeps the temporary file in the target's folder, and so on one
    // filesystem, which rename needs to swap it in atomically.
    const fs::path temp = fs::path(path).concat(".floor");
    // Synced before the rename, so that after a crash the target's name can't lead to bytes that
    // never reached the disk.
    raw_write(temp, bytes, true);
    if (::rename(temp.c_str(), path.c_str()) != 0) std::perror("rename");
    // The rename changes the folder's entry, which the file's own fsync doesn't cover.
    const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The verdict uses the unrounded ratio, so with a bound of 1.5 a ratio of 1.504 prints as 1.50 and
// still counts as MISSED.
bool report(const char* what, double ours, const char* floor_name, double floor, double bound) {
    const double ratio = ours / floor;
    fmt::print("{:<15} {:8.1f} ms   {:<18} {:8.1f} ms   ratio {:.2f} (target <= {:.1f}) {}\n", what,
               ours, floor_name, floor, ratio, bound, ratio <= bound ? "met" : "MISSED");
    return ratio <= bound;
}

} // namespace

int main() {
    // The process id keeps benches running at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / fmt::format("vt-bench-stores-{}", ::getpid());
    fs::create_directories(dir);
    const fs::path path = dir / "records.json";
    const std::string text = vt::store::write_store_file(build_document());
    vt::save::write_file(path, text, vt::save::records_variant);
    fmt::print("document: {} records, {:.1f} MB\n", 50000, text.size() / 1e6);
    const int runs = 5;

    // The store.
    double open = median_ms(runs, [&] { auto s = vt::store::open(path); });
    // This store stays open for the puts below. Those of the timed runs went out of scope inside
    // the timed call, so letting them go counts towards the open figure.
    auto store = vt::store::open(path);
    double put_call = 0;
    int n = 0;
    double put_save = median_ms(runs, [&] {
        auto t = Clock::now();
        // The counter gives each put a new value, [0] to [4], so no run saves the record
        // unchanged.
        vt::store::put(*store, "profiles/default/data/addons", Json::array({n++}));
        // Read before the flush, so it covers the put alone, while the median around it covers
        // both. The longest put is kept, not the median.
        put_call = std::max(put_call, ms_since(t));
        store->writer->flush();
    });
    // Taken before the floors run, as their memory would raise the peak for good.
    long store_rss = peak_rss_kb();

    // The floors.
    double parse = median_ms(runs, [&] { auto v = Json::parse(text); });
    // What the last save wrote: the bytes the floor writes too.
    const std::string saved = read_all(path);
    const fs::path raw = dir / "raw.json";
    // Creates the target up front, so the first timed replace also renames over an existing file.
    raw_write(raw, saved, true);
    // `n` is 5 by now, so this is a one-number array like those the puts stored.
    const Json changed = Json::array({n});
    double record_write_sync = median_ms(runs, [&] {
        // The text goes nowhere: only the cost of making it belongs to the floor, as `saved`
        // already holds a whole file.
        std::string record = changed.dump();
        raw_replace(raw, saved);
    });
    double record_write = median_ms(runs, [&] {
        std::string record = changed.dump();
        raw_write(raw, saved, false);
    });

    bool met = report("open", open, "parse floor", parse, 1.5);
    // `&=` evaluates its right side even when `met` is already false, so this row is printed after
    // a missed open target too; `&&` would skip it.
    met &= report("put + save", put_save, "record+write+sync", record_write_sync, 1.5);
    fmt::print("                             record+write (no sync) {:6.1f} ms   ratio {:.2f}\n",
               record_write, put_save / record_write);
    fmt::print("put call alone  {:8.3f} ms (longest of {} puts; the disk work runs on the store's "
               "writer)\n",
               put_call, runs);
    fmt::print("peak memory after the store runs: {:.1f} MB; after the floor too: {:.1f} MB\n",
               store_rss / 1024.0, peak_rss_kb() / 1024.0);
    // The store is let go before the folder holding its file is deleted.
    store.reset();
    fs::remove_all(dir);
    // Only the two bounded ratios decide the exit code; the unsynced ratio, the put time and the
    // memory are just printed.
    return met ? 0 : 2;
}
