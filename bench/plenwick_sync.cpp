// The plenwick record sync against the fake account: a first pull of 50,000 records (about
// 20 MB) into an empty store, then a push of 5,000 changed records, each until "records.json" is
// written. The floor of each, in the same run: a bare nlohmann parse of the same answer text plus
// one save of a "records.json" of the same size. Then, in a started core, "progress.save" every
// 10 ms: its latency on the idle core against its latency while a link's first pull of the same
// 50,000 records is under way.
#include "accounts/plenwick.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "startup/core_app.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "store/save.h"
#include "support/core_rig.h"
#include "support/fake_account.h"
#include "support/scratch.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>
#include <vector>

using namespace vt;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kProfiles = 20;
constexpr int kLibrary = 1500;
constexpr int kProgress = 1000;
constexpr int kPushed = 5000;
constexpr int kRuns = 5;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double pct(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

std::string profile_of(int p) {
    return p == 0 ? "default" : fmt::format("p{}", p);
}

Json title(int p, int i) {
    Json m = Json::object();
    m["_id"] = fmt::format("tt{:07}", i);
    m["id"] = m["_id"];
    m["type"] = i % 3 ? "movie" : "series";
    m["name"] = fmt::format("Title number {} of profile {}", i, p);
    m["poster"] = fmt::format("https://images.example/t/p/w500/{:07}.jpg", i);
    m["background"] = fmt::format("https://images.example/t/p/original/{:07}.jpg", i);
    m["logo"] = fmt::format("https://images.example/t/p/w300/{:07}.png", i);
    m["description"] = "A teacher turns to making what he shouldn't, and the family pays for it.";
    m["releaseInfo"] = std::to_string(1970 + i % 55);
    m["imdbRating"] = fmt::format("{}.{}", i % 10, i % 7);
    m["genres"] = Json::array({"Drama", "Crime"});
    m["added"] = 1700000000000LL + i;
    m["removed"] = false;
    m["temp"] = false;
    return m;
}

Json watch(int i, std::int64_t position) {
    Json w = Json::object();
    w["id"] = fmt::format("tt{:07}", i);
    w["videoId"] = fmt::format("tt{:07}:1:{}", i, i % 20);
    w["type"] = "series";
    w["position"] = position;
    w["duration"] = 2400000;
    w["updated"] = 1700000000000LL + i;
    w["media"] = {{"id", w["id"]},
                  {"type", "series"},
                  {"name", fmt::format("Series number {}", i)},
                  {"poster", fmt::format("https://images.example/t/p/w500/{:07}.jpg", i)},
                  {"background", fmt::format("https://images.example/t/p/original/{:07}.jpg", i)},
                  {"episodeLabel", fmt::format("S1E{}", i % 20)}};
    return w;
}

// The account's 50,000 records.
void fill_account(test::FakeAccount& account) {
    for (int p = 0; p < kProfiles; ++p) {
        const std::string base = "profiles/" + profile_of(p) + "/";
        for (int i = 0; i < kLibrary; ++i)
            account.put_record(base + fmt::format("library/tt{:07}", i), title(p, i).dump(),
                               1700000000000LL + i);
        for (int i = 0; i < kProgress; ++i)
            account.put_record(base + fmt::format("progress/tt{:07}:1:{}", i, i % 20),
                               watch(i, i * 1000).dump(), 1700000000000LL + i);
    }
}

// A PlenwickSync on fresh stores in dir, signed in as token with the first pull to come.
std::shared_ptr<accounts::PlenwickSync> fresh_sync(const test::FakeAccount& account,
                                                   const fs::path& dir, const std::string& token) {
    auto prefs = store::load_prefs(dir / "prefs.json");
    store::update_prefs(*prefs, [&](store::PrefsData& d) {
        d.plenwick_token = token;
        d.plenwick_first_sync = true;
    });
    auto records = store::open(dir / "records.json");
    accounts::PlenwickSettings settings{account.api(), account.base() + "/account/",
                                        [] { return std::int64_t{1900000000000}; },
                                        [] { return std::optional<std::string>("BENCH"); }};
    return accounts::new_plenwick_sync(http::Client(), records, prefs, settings);
}

// One sync until its save is written.
double timed_sync(const std::shared_ptr<accounts::PlenwickSync>& sync) {
    const auto t = Clock::now();
    async::block_on(accounts::run_plenwick_sync(sync));
    store::flush_all();
    const double ms = ms_since(t);
    if (auto error = accounts::plenwick_state(*sync).error)
        std::fprintf(stderr, "the sync failed: %s\n", error->c_str());
    return ms;
}

// The floor: a bare parse of the answer and one save of a store file of the store's size.
double floor_ms(const std::string& answer, store::RecordStore& records, const fs::path& target) {
    store::StoreFile file;
    {
        std::lock_guard guard(records.content_lock);
        for (const auto& [key, r] : records.content.records)
            file.records.push_back(*r);
    }
    const auto t = Clock::now();
    const Json parsed = Json::parse(answer);
    const std::string text = store::write_store_file(file);
    save::write_file(target, text, save::records_variant);
    const double ms = ms_since(t);
    if (parsed.is_discarded()) std::fprintf(stderr, "?\n");
    return ms;
}

// Changes 5,000 of the store's records, as the user would over a while.
void change_records(store::RecordStore& records, int round) {
    std::vector<store::Change> changes;
    for (int n = 0; n < kPushed; ++n) {
        const int p = n % kProfiles, i = n / kProfiles;
        changes.emplace_back("profiles/" + profile_of(p) + "/" +
                                 fmt::format("progress/tt{:07}:1:{}", i, i % 20),
                             watch(i, 100000 * (round + 2)));
    }
    sync::put_records(records, std::move(changes));
}

void report(const char* what, const std::vector<double>& ours, const std::vector<double>& floor) {
    const double o = pct(ours, 0.5), f = pct(floor, 0.5);
    std::printf("%-24s ours median %7.1f ms, floor median %7.1f ms, ratio %.2f (target <= 2): %s\n",
                what, o, f, o / f, o <= 2 * f ? "met" : "MISSED");
    for (std::size_t i = 0; i < ours.size(); ++i)
        std::printf("    run %zu: ours %7.1f ms, floor %7.1f ms, ratio %.2f\n", i + 1, ours[i],
                    floor[i], ours[i] / floor[i]);
}

void sync_figures(test::FakeAccount& account) {
    std::vector<double> pull_ours, pull_floor, push_ours, push_floor;
    for (int run = 0; run < kRuns; ++run) {
        test::ScratchDir dir;
        const std::string token = fmt::format("BENCH-{}", run);
        account.accept(token, {"Bench", "bench@example.org"});
        auto sync = fresh_sync(account, dir.path(), token);
        account.clear_log();
        pull_ours.push_back(timed_sync(sync));
        // The first pull's answer; the push of nothing that followed it got an empty one.
        const std::string pulled = account.sync_answers().front();
        pull_floor.push_back(floor_ms(pulled, *sync->records, dir / "floor.json"));
        change_records(*sync->records, run);
        store::flush_all(); // the changes' own save is not the sync's
        account.clear_log();
        push_ours.push_back(timed_sync(sync));
        const std::string echoed = account.sync_answers().front();
        push_floor.push_back(floor_ms(echoed, *sync->records, dir / "floor.json"));
        if (run == 0)
            std::printf("first pull: %zu records, answer %.1f MB; push answer %.1f MB\n",
                        sync->records->content.records.size(), double(pulled.size()) / 1e6,
                        double(echoed.size()) / 1e6);
    }
    report("first pull (50,000)", pull_ours, pull_floor);
    report("push (5,000)", push_ours, push_floor);
}

// The interface's stand-in: it notes which requests were answered and drops everything else.
struct Replies {
    std::mutex m;
    std::condition_variable cv;
    std::set<std::int64_t> answered; // guarded by m
};
Replies replies;

bool note_reply(std::int64_t, const vt_message* message) {
    constexpr std::string_view head = R"({"t":"r","id":)";
    const std::string_view text = message->text;
    if (!text.starts_with(head)) return true;
    const std::int64_t id = std::atoll(text.data() + head.size());
    {
        std::lock_guard lock(replies.m);
        replies.answered.insert(id);
    }
    replies.cv.notify_all();
    return true;
}

// Milliseconds from submit to reply of one "progress.save".
double save_latency(int n) {
    static std::int64_t id = 1000;
    const Json args = {{"meta", {{"id", "tt9999999"}, {"type", "movie"}, {"name", "Bench"}}},
                       {"videoId", "tt9999999"},
                       {"positionMs", 1000 + n},
                       {"durationMs", 7200000}};
    const auto t = Clock::now();
    dispatch::submit(++id, "progress.save", args.dump().c_str());
    std::unique_lock lock(replies.m);
    if (!replies.cv.wait_for(lock, 10s, [&] { return replies.answered.erase(id) > 0; }))
        std::fprintf(stderr, "progress.save had no reply\n");
    return ms_since(t);
}

void latency_figures(test::FakeAccount& account, const fs::path& dir) {
    account.accept("BENCH-CORE", {"Bench", "bench@example.org"});
    account.script("/devices/poll", {test::FakeAccount::granted("BENCH-CORE")});
    bridge::set_poster(&note_reply);
    bridge::set_port(1);
    test::start_core(dir / "data", dir / "cache", "0.3.12", {{"PLENWICK_ACCOUNT", account.base()}});
    auto app = startup::current();
    std::this_thread::sleep_for(500ms); // the start-up's own work settles

    std::vector<double> idle;
    for (int n = 0; n < 300; ++n) {
        const auto next = Clock::now() + 10ms;
        idle.push_back(save_latency(n));
        std::this_thread::sleep_until(next);
    }
    // The link's first pull; the saves go on every 10 ms until it has ended.
    dispatch::submit(1, "plenwick.startLink", "{}");
    std::vector<double> during;
    const auto limit = Clock::now() + 120s;
    bool started = false;
    for (int n = 0; Clock::now() < limit; ++n) {
        const auto next = Clock::now() + 10ms;
        const auto state = accounts::plenwick_state(*app->plenwick);
        if (state.syncing) started = true;
        const double ms = save_latency(n);
        if (started && state.syncing) during.push_back(ms);
        if (started && !state.syncing && state.lastSync != 0) break;
        std::this_thread::sleep_until(next);
    }
    // Idle again, now that the store holds the 50,000 records.
    std::vector<double> after;
    for (int n = 0; n < 300; ++n) {
        const auto next = Clock::now() + 10ms;
        after.push_back(save_latency(n));
        std::this_thread::sleep_until(next);
    }
    const double p95_idle = pct(idle, 0.95), p95_during = pct(during, 0.95);
    std::printf("progress.save every 10 ms, p50 / p95:\n");
    std::printf("    idle, empty store        %.2f / %.2f ms (%zu calls)\n", pct(idle, 0.5),
                p95_idle, idle.size());
    std::printf("    during the first pull    %.2f / %.2f ms (%zu calls)\n", pct(during, 0.5),
                p95_during, during.size());
    std::printf("    idle, 50,000 records     %.2f / %.2f ms (%zu calls)\n", pct(after, 0.5),
                pct(after, 0.95), after.size());
    std::printf(
        "    during / idle p95 ratio %.2f (target <= 2): %s; during / idle with the records "
        "%.2f\n",
        p95_during / p95_idle, p95_during <= 2 * p95_idle ? "met" : "MISSED",
        p95_during / pct(after, 0.95));
    test::first_update_check_ended();
}

} // namespace

int main() {
    test::FakeAccount account;
    fill_account(account);
    sync_figures(account);
    // The started core keeps writing into its folder until the process ends.
    const fs::path folder = test::private_root() / fmt::format("plenwick-bench-{}", ::getpid());
    fs::create_directories(folder);
    latency_figures(account, folder);
    store::flush_all();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    std::fflush(stdout);
    std::_Exit(0);
}
