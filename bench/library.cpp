// A profile with 5,000 library items and 20,000 progress records: "progress.save" end to end
// (reply received, wall and process CPU time) and one pass that republishes the profile's
// states, against the floor of serialising the same library and progress JSON once.
#include "library/library.h"
#include "library/progress.h"
#include "library/state.h"
#include "support/core_rig.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

using namespace vt;
using Clock = std::chrono::steady_clock;

namespace {

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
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

} // namespace

int main() {
    test::Core core;
    fill(core.records());

    int n = 0;
    const Json save_args =
        Json::parse(R"({"meta":{"id":"tt0000001","name":"Series 1","type":"series"},
        "videoId":"tt0000001:1:1","durationMs":2400000})");
    auto save = median(200, [&] {
        Json args = save_args;
        args["positionMs"] = 1000 + ++n;
        if (!core.call("progress.save", std::move(args))) std::abort();
    });

    auto pass = median(20, [&] { library::publish_profile_states(core.records(), core.prefs()); });

    auto floor = median(20, [&] {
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
    auto dump_only = median(20, [&] {
        if (json::dump(lib).empty() || json::dump(all).empty()) std::abort();
    });

    fmt::print(
        "progress.save end to end: median {:.3f} ms wall, {:.3f} ms core CPU (target < 2 ms CPU)\n",
        save.wall, save.cpu);
    fmt::print("republishing pass: median {:.1f} ms wall, {:.1f} ms CPU\n", pass.wall, pass.cpu);
    fmt::print(
        "floor, read + serialise library and progress: {:.1f} ms; serialise only: {:.1f} ms\n",
        floor.wall, dump_only.wall);
    fmt::print("pass / serialise floor = {:.2f} (target <= 2)\n", pass.wall / dump_only.wall);
    return 0;
}
