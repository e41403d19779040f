// A profile with 5,000 library items and 20,000 progress records: "progress.save" end to end
// (reply received, wall and process CPU time) and the passes that republish the profile's
// states (a whole one, and one after a single progress save), against the floor of serialising
// the same library and progress JSON once. A posting function that accepts every message stands
// in for the interface, so that the states are written and posted as in the program; the pass
// after a save is measured again with one that copies each message as the interface's does,
// beside the cost of that one copy alone.
//
// "library import": a whole core started on scratch folders takes 50,000 "library.add" (256 in
// flight), and the time from the last reply until the core is idle (under 5 % of one core for a
// whole second) is set against the floor of serialising the same 50,000 records once.
#include "library/library.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "library/progress.h"
#include "library/state.h"
#include "media/records.h"
#include "names/library.h"
#include "support/core_rig.h"
#include "support/reply_ids.h"
#include "support/scratch.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace vt;
using Clock = std::chrono::steady_clock;

namespace {

double cpu_ms(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The CPU time of the calling thread alone: the store's writer thread saves meanwhile.
double thread_cpu_ms() {
    return cpu_ms(CLOCK_THREAD_CPUTIME_ID);
}

struct Times {
    double wall;
    double cpu;
};

Times median(int runs, const std::function<void()>& fn) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        auto t = Clock::now();
        double c = cpu_ms();
        fn();
        cpu.push_back(cpu_ms() - c);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

// The interface's posting function copies each text it accepts (a NUL-terminated string read
// once to find its end, then copied).
std::size_t copied_bytes = 0;
bool copy_post(std::int64_t, const vt_message* message) {
    std::string copy(message->text);
    copied_bytes += copy.size();
    return true;
}

// The largest message of one whole pass: the "progress" state.
std::string largest_message;
bool keep_largest(std::int64_t, const vt_message* message) {
    if (std::strlen(message->text) > largest_message.size()) largest_message = message->text;
    return true;
}

// Apart, so that a profiler can count this pass alone (callgrind --toggle-collect=*republish*).
[[gnu::noinline]] void republish(test::Core& core, library::StateCache& cache) {
    library::publish_profile_states(core.records(), core.prefs(), cache);
}

// Each run saves one progress record (not counted), then measures the republishing pass.
Times after_save(test::Core& core, library::StateCache& cache, int runs, std::int64_t& position) {
    std::vector<double> wall, cpu;
    for (int i = 0; i <= runs; ++i) {
        library::ProgressInput in;
        in.title = {"tt0000001", "series", "Series 1"};
        in.video_id = "tt0000001:1:1";
        in.position_ms = ++position;
        in.duration_ms = 2400000;
        library::save_progress(core.records(), "default", in);
        store::flush_all();
        auto t = Clock::now();
        double c = thread_cpu_ms();
        republish(core, cache);
        cpu.push_back(thread_cpu_ms() - c);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[runs / 2], cpu[runs / 2]};
}

void fill(store::RecordStore& records) {
    std::vector<store::Change> changes;
    for (int i = 0; i < 5000; ++i) {
        media::MetaPreview m{fmt::format("tt{:07}", i), i % 3 ? "movie" : "series",
                             fmt::format("Title {}", i)};
        m.poster = fmt::format("https://images.example/{}.jpg", i);
        m.genres = std::vector<std::string>{"Drama", "Comedy"};
        changes.push_back(library::import_library_item("default", m, 1'700'000'000'000 + i));
    }
    for (int i = 0; i < 20000; ++i) {
        library::ProgressInput in;
        in.title = {fmt::format("tt{:07}", i / 4), "series", fmt::format("Series {}", i / 4)};
        in.title.poster = fmt::format("https://images.example/{}.jpg", i / 4);
        in.video_id = fmt::format("tt{:07}:1:{}", i / 4, i % 4 + 1);
        in.position_ms = 600'000 + i;
        in.duration_ms = 2'400'000;
        in.episode_label = fmt::format("S1 E{}", i % 4 + 1);
        changes.push_back(library::import_progress("default", in, 1'700'000'000'000 + i));
    }
    sync::put_records(records, std::move(changes));
}

void await_reply(std::int64_t id) {
    if (!test::ReplyIds::await(id, std::chrono::seconds(120))) std::abort();
}

media::MetaPreview imported(int i) {
    return {fmt::format("import:{}", i), "movie", fmt::format("Title {}", i)};
}

// From the last reply, the time until the process used under 5 % of one core over a whole
// second (at most a minute), read on the samples every 10 ms and, as this bench first did, on
// every fifth of them: a tail of a few tens of milliseconds against a floor of 13-25 ms reads
// only as 0, 50 or 100 ms on the coarser steps.
struct Idle {
    double fine = 60;   // s, read in 10 ms steps
    double coarse = 60; // s, read in 50 ms steps
};
Idle seconds_to_idle(Clock::time_point from) {
    constexpr auto step = std::chrono::milliseconds(10);
    constexpr std::size_t window = 100; // one second
    std::vector<double> cpu{cpu_ms()};
    std::vector<Clock::time_point> at{Clock::now()};
    Idle idle;
    bool fine = false, coarse = false;
    while (!(fine && coarse) && Clock::now() - from < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(step);
        cpu.push_back(cpu_ms());
        at.push_back(Clock::now());
        if (cpu.size() <= window) continue;
        const std::size_t start = cpu.size() - 1 - window;
        const double wall_ms =
            std::chrono::duration<double, std::milli>(at.back() - at[start]).count();
        if ((cpu.back() - cpu[start]) / wall_ms >= 0.05) continue;
        const double seconds = std::chrono::duration<double>(at[start] - from).count();
        if (!fine) idle.fine = seconds;
        fine = true;
        if (!coarse && start % 5 == 0) idle.coarse = seconds;
        coarse = coarse || start % 5 == 0;
    }
    return idle;
}

int import_bench() {
    ::setenv("VANTREL_MDNS", "off", 1);
    test::ScratchDir dir;
    bridge::set_poster(&test::ReplyIds::post);
    bridge::set_port(1);
    test::start_core(dir / "data", dir / "cache", "0.3.12");
    const double settled = seconds_to_idle(Clock::now()).fine;

    constexpr int kTitles = 50'000, kInFlight = 256;
    std::int64_t id = 1;
    const auto began = Clock::now();
    for (int i = 0; i < kTitles; ++i) {
        const Json args = {{"meta", media::write_meta_preview(imported(i))}};
        dispatch::submit(id++, names::cmd::library_add, json::dump(args).c_str());
        if (i >= kInFlight) await_reply(id - 1 - kInFlight);
    }
    for (std::int64_t last = id - kInFlight; last < id; ++last)
        await_reply(last);
    const auto added = Clock::now();
    if (std::getenv("VT_BENCH_MARK"))
        fmt::print(stderr, "last reply at {:.6f}\n",
                   std::chrono::duration<double>(added.time_since_epoch()).count());
    const Idle idle = seconds_to_idle(added);

    // The floor: the same records serialised once, as the library's state carries them.
    std::vector<media::MetaPreview> titles;
    for (int i = 0; i < kTitles; ++i)
        titles.push_back(imported(i));
    const Json value = media::metas_to_value(titles);
    const auto floor = median(5, [&] {
        if (json::dump(value).empty()) std::abort();
    });
    fmt::print("start-up until idle: {:.2f} s\n", settled);
    fmt::print("{} library.add ({} in flight): {:.2f} s\n", kTitles, kInFlight,
               std::chrono::duration<double>(added - began).count());
    fmt::print("last reply until idle (< 5 % of a core for 1 s): {:.0f} ms (read in 50 ms steps: "
               "{:.0f} ms)\n",
               idle.fine * 1000, idle.coarse * 1000);
    fmt::print("floor, serialising the {} records once: {:.1f} ms\n", kTitles, floor.wall);
    const bool met = idle.fine * 1000 / floor.wall <= 3;
    fmt::print("idle / floor = {:.2f} (target <= 3; in 50 ms steps {:.2f}) {}\n",
               idle.fine * 1000 / floor.wall, idle.coarse * 1000 / floor.wall,
               met ? "met" : "MISSED");
    std::fflush(stdout);
    std::_Exit(met ? 0 : 2); // the started core's threads are not ours to wind down
}

} // namespace

// An argument sets the number of runs of each figure (20; 200 for progress.save), for profiling;
// "import" runs the import to idle instead.
int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "import") return import_bench();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    test::Core core;
    fill(core.records());

    int n = 0;
    const Json save_args =
        Json::parse(R"({"meta":{"id":"tt0000001","name":"Series 1","type":"series"},
        "videoId":"tt0000001:1:1","durationMs":2400000})");
    auto save = median(10 * runs, [&] {
        Json args = save_args;
        args["positionMs"] = 1000 + ++n;
        if (!core.call("progress.save", std::move(args))) std::abort();
    });

    bridge::set_poster([](std::int64_t, const vt_message*) { return true; });
    bridge::set_port(1);
    // A whole pass: nothing kept from before, every state posted.
    auto whole = median(runs, [&] {
        bridge::clear_last_events();
        library::publish_profile_states(core.records(), core.prefs());
    });
    library::StateCache cache;
    library::publish_profile_states(core.records(), core.prefs(), cache);
    auto unchanged =
        median(runs, [&] { library::publish_profile_states(core.records(), core.prefs(), cache); });
    std::int64_t position = 2000;
    const Times saved = after_save(core, cache, runs, position);
    bridge::set_poster(&copy_post);
    const Times saved_copied = after_save(core, cache, runs, position);
    if (copied_bytes == 0) std::abort();

    bridge::set_poster(&keep_largest);
    bridge::clear_last_events();
    library::publish_profile_states(core.records(), core.prefs(), cache);
    const vt_message largest{VT_MESSAGE_STRING, largest_message.c_str()};
    auto one_copy = median(10 * runs, [&] { copy_post(1, &largest); });

    auto floor = median(runs, [&] {
        auto& rs = core.records();
        std::string a = json::dump(media::metas_to_value(library::library(rs, "default")));
        Json all = Json::array();
        for (const auto& p : library::progress_list(rs, "default"))
            all.push_back(media::write_watch_progress(p));
        std::string b = json::dump(all);
        if (a.empty() || b.empty()) std::abort();
    });
    // The floor above reads the records too; the serialising alone:
    auto& rs = core.records();
    const Json lib = media::metas_to_value(library::library(rs, "default"));
    Json all = Json::array();
    for (const auto& p : library::progress_list(rs, "default"))
        all.push_back(media::write_watch_progress(p));
    auto dump_only = median(runs, [&] {
        if (json::dump(lib).empty() || json::dump(all).empty()) std::abort();
    });

    fmt::print(
        "progress.save end to end: median {:.3f} ms wall, {:.3f} ms core CPU (target < 2 ms CPU)\n",
        save.wall, save.cpu);
    fmt::print("whole pass: median {:.1f} ms wall, {:.1f} ms CPU\n", whole.wall, whole.cpu);
    fmt::print("pass with nothing changed: median {:.2f} ms wall, {:.2f} ms CPU\n", unchanged.wall,
               unchanged.cpu);
    fmt::print("pass after one progress save: median {:.2f} ms wall, {:.2f} ms CPU of its thread "
               "(target <= 1 ms)\n",
               saved.wall, saved.cpu);
    fmt::print("the same with a posting function that copies the message as the interface's "
               "does: {:.2f} ms wall, {:.2f} ms CPU; that one copy of the {:.1f} MB \"progress\" "
               "message alone: {:.2f} ms CPU\n",
               saved_copied.wall, saved_copied.cpu, largest_message.size() / 1e6, one_copy.cpu);
    fmt::print(
        "floor, read + serialise library and progress: {:.1f} ms; serialise only: {:.1f} ms\n",
        floor.wall, dump_only.wall);
    const bool met = save.cpu < 2 && saved.cpu <= 1 && whole.wall / dump_only.wall <= 2;
    fmt::print("whole pass / serialise floor = {:.2f} (target <= 2)\n",
               whole.wall / dump_only.wall);
    fmt::print("targets: {}\n", met ? "met" : "MISSED");
    return met ? 0 : 2;
}
