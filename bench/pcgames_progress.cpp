// Install progress at the rate a store tool can print it: apply_install_progress over 100,000
// legendary lines (progress with time left, downloaded, speed, and noise) for a queue of 50
// entries, the throttle on a simulated clock advancing 20 ms a line, each post building and
// posting the whole state; against the floor of the same four patterns searched in the same
// lines with no state work. Also the posts per simulated second, and apart: the same lines with
// the clock standing still (the handler's work without posts) and one post on its own.
#include "dispatch/bridge.h"
#include "pcgames/progress.h"
#include "pcgames/state.h"
#include "runtime/regex.h"
#include "support/scratch.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace pc = vt::pcgames;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLines = 100'000;
constexpr int kRuns = 10;
constexpr std::int64_t kMsPerLine = 20;

std::atomic<std::int64_t> simulated{0};
std::int64_t simulated_clock() {
    return simulated.load(std::memory_order_relaxed);
}

std::atomic<long> posted{0};
bool count_post(std::int64_t, const vt_message*) {
    posted.fetch_add(1, std::memory_order_relaxed);
    return true;
}

std::vector<std::string> legendary_lines() {
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int i = 0; lines.size() < kLines; ++i) {
        const int s = i % 3600;
        lines.push_back(fmt::format("[DLManager] INFO: = Progress: {:.2f}% ({}/{}), Running for "
                                    "00:{:02}:{:02}, ETA: 00:{:02}:{:02}",
                                    i * 0.005, i, kLines, s / 60 % 60, s % 60, 59 - s / 60 % 60,
                                    59 - s % 60));
        lines.push_back(fmt::format("[DLManager] INFO:  - Downloaded: {}.{:02} MiB, Written: "
                                    "{}.00 MiB",
                                    i / 10, i % 100, i / 9));
        lines.push_back(fmt::format("[DLManager] INFO:  + Download\t- {}.{:02} MiB/s (raw) / "
                                    "{}.00 MiB/s (decompressed)",
                                    10 + i % 5, i % 100, 20 + i % 7));
        lines.push_back(fmt::format("[DLManager] DEBUG: Writing chunk {} of file "
                                    "Content/Paks/pakchunk{}-WindowsNoEditor.pak",
                                    i, i % 40));
        lines.push_back(fmt::format("[DLManager] INFO:  * Cache usage: {}.0 MiB, active tasks: {}",
                                    i % 1024, i % 16));
    }
    lines.resize(kLines);
    return lines;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    vt::test::ScratchDir dir;
    auto state = pc::load_state(dir.path());
    const char* stores[] = {"epic", "gog", "amazon", "steam"};
    auto& queue = state->saved.queue.edit();
    for (int i = 0; i < 50; ++i) {
        pc::Download d;
        d.store = stores[i % 4];
        d.id = fmt::format("{:032x}", i * 2654435761u);
        d.title = fmt::format("A Game With A Fairly Long Title, Part {}", i);
        d.art = fmt::format("https://images.example/square/{}.jpg", d.id);
        d.action = "install";
        d.status = i % 3 ? "done" : "queued";
        d.added = 1'700'000'000'000 + i;
        queue.push_back(std::move(d));
    }
    // The running job is the last entry, so every line looks through the whole queue.
    auto& job = queue.back();
    job.store = "epic";
    job.status = "running";
    const std::string job_store = job.store, job_id = job.id;

    vt::bridge::set_poster(&count_post);
    vt::bridge::set_port(1);

    const auto lines = legendary_lines();
    std::vector<double> runs, floors;
    double posts_per_second = 0;
    long posts = 0;
    for (int round = 0; round < kRuns; ++round) {
        pc::InstallProgress progress(state, job_store, job_id, simulated_clock);
        simulated = 1'000'000;
        posted = 0;
        auto t = Clock::now();
        for (const auto& line : lines) {
            simulated.fetch_add(kMsPerLine, std::memory_order_relaxed);
            pc::apply_install_progress(progress, line);
        }
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        posts = posted.load();
        posts_per_second = posts / (double(kLines) * kMsPerLine / 1000.0);
    }

    // The same lines with the clock standing still: only the first posts, so this is the
    // handler's own work per line.
    std::vector<double> quiet;
    for (int round = 0; round < kRuns; ++round) {
        pc::InstallProgress progress(state, job_store, job_id, simulated_clock);
        simulated = 1'000'000;
        auto t = Clock::now();
        for (const auto& line : lines)
            pc::apply_install_progress(progress, line);
        quiet.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    // One post on its own: the whole state built and posted.
    std::vector<double> one_post;
    for (int round = 0; round < kRuns; ++round) {
        auto t = Clock::now();
        for (int i = 0; i < 1000; ++i)
            pc::post_state(*state);
        one_post.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count() /
                           1000);
    }

    const char* sources[] = {R"(Progress: (\d+(?:\.\d+)?))", R"(ETA: (\d\d:\d\d:\d\d))",
                             R"(Downloaded: (\S+) MiB)", R"(Download\s+- (\S+) MiB)"};
    std::vector<vt::regex::Pattern> patterns;
    for (auto s : sources)
        patterns.push_back(*vt::regex::Pattern::compile(s));
    long matched = 0;
    for (int round = 0; round < kRuns; ++round) {
        matched = 0;
        auto t = Clock::now();
        for (const auto& line : lines) {
            const auto subject = *vt::regex::Subject::checked(line);
            for (const auto& p : patterns)
                if (auto m = p.search(subject)) matched += long(m->group(1)->size() > 0);
        }
        floors.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }

    const double run = median(runs), floor = median(floors);
    fmt::print("{} lines, {} pattern matches, queue of {} entries; median of {}\n", kLines, matched,
               state->saved.queue.size(), kRuns);
    fmt::print("apply_install_progress {:8.2f} ms   patterns floor {:8.2f} ms   ratio {:.2f} "
               "(target <= 2)\n",
               run, floor, run / floor);
    fmt::print(
        "  of which: the lines without posts {:8.2f} ms (ratio {:.2f}); one post {:.1f} us\n",
        median(quiet), median(quiet) / floor, median(one_post));
    fmt::print("posts per simulated second {:.2f} (target <= 2.5), {} posts over {:.0f} s\n",
               posts_per_second, posts, double(kLines) * kMsPerLine / 1000.0);
}
