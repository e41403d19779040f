// The mini window's open: from "pipwin.open" (MiniWindows::open, the row's body, with the
// process's libmpv, the two files in a private folder and a detached event thread) to the first
// "pipWindow" report that carries a position. The floor, in the same run: a bare libmpv program
// linked against libmpv, with the same fixed options, loading the same file, until "time-pos" first
// reads (observed, so it wakes at the first value). A local 60 s clip made by ffmpeg, under an
// Xvfb the bench starts; 30 runs of each, alternating. Each window is closed, and its end
// waited for, outside the timing.
//
// Run: flock /tmp/vt-bench.lock taskset -c 2-7 build-bench/bench/miniplayer_open
// With VT_MINI_LOGS=<folder>, each measured window's mpv log is kept there as
// "<run>-<ms>.log", to set the timestamps of a slow open beside those of a fast one.
#include "pipwin/mini_window.h"
#include "support/scratch.h"
#include "support/x_server.h"

#include <mpv/client.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
using namespace vt;
namespace fs = std::filesystem;

constexpr int kRuns = 30;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// The windows' reports, for the waits.
struct Reports {
    std::mutex lock;
    std::condition_variable wake;
    std::optional<Clock::time_point> positioned; // the first report with a position
    bool closed = false;
    void post(const Json& v) {
        std::lock_guard guard(lock);
        if (v["open"] == true && v["positionMs"].is_number() && !positioned)
            positioned = Clock::now();
        if (v["open"] == false) closed = true;
        wake.notify_all();
    }
    template <class Test> bool wait(Test test) {
        std::unique_lock guard(lock);
        return wake.wait_for(guard, std::chrono::seconds(30), [&] { return test(*this); });
    }
    void reset() {
        std::lock_guard guard(lock);
        positioned.reset();
        closed = false;
    }
};

std::optional<double> ours(pipwin::MiniWindows& windows, Reports& reports, const fs::path& clip) {
    reports.reset();
    pipwin::MiniPlayerRequest request;
    request.url = clip.string();
    request.title = "Bench";
    const auto start = Clock::now();
    if (!windows.open(request)) return std::nullopt;
    if (!reports.wait([](Reports& r) { return r.positioned.has_value(); })) return std::nullopt;
    const double took = ms(*reports.positioned - start);
    windows.close("closed");
    reports.wait([](Reports& r) { return r.closed; });
    return took;
}

std::optional<double> floor_run(const fs::path& clip) {
    const auto start = Clock::now();
    mpv_handle* h = mpv_create();
    if (!h) return std::nullopt;
    for (const auto& [name, value] : pipwin::window_options())
        mpv_set_option_string(h, name, value);
    if (mpv_initialize(h) < 0) {
        mpv_terminate_destroy(h);
        return std::nullopt;
    }
    mpv_observe_property(h, 0, "time-pos", MPV_FORMAT_DOUBLE);
    const std::string path = clip.string();
    const char* load[] = {"loadfile", path.c_str(), nullptr};
    mpv_command(h, load);
    std::optional<double> took;
    for (;;) {
        mpv_event* e = mpv_wait_event(h, 10);
        if (e->event_id == MPV_EVENT_NONE || e->event_id == MPV_EVENT_SHUTDOWN) break;
        if (e->event_id != MPV_EVENT_PROPERTY_CHANGE) continue;
        const auto* p = static_cast<const mpv_event_property*>(e->data);
        if (p->format == MPV_FORMAT_DOUBLE) {
            took = ms(Clock::now() - start);
            break;
        }
    }
    mpv_terminate_destroy(h);
    return took;
}

void print(const char* name, const std::vector<double>& v) {
    std::printf("%-34s median %7.1f ms   p95 %7.1f ms   min %7.1f ms   (%zu runs)\n", name,
                quantile(v, 0.5), quantile(v, 0.95), *std::min_element(v.begin(), v.end()),
                v.size());
}

} // namespace

int main() {
    std::setlocale(LC_NUMERIC, "C");
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    test::XServer x("Xvfb", test::XServer::xvfb_args());
    if (x.display().empty()) {
        std::fprintf(stderr, "Xvfb didn't start\n");
        return 1;
    }
    ::setenv("DISPLAY", x.display().c_str(), 1);
    test::ScratchDir dir;
    const fs::path clip = dir / "clip60.mkv";
    if (test::run_program({"ffmpeg",
                           "-hide_banner",
                           "-loglevel",
                           "error",
                           "-y",
                           "-f",
                           "lavfi",
                           "-i",
                           "testsrc=size=640x360:rate=25:duration=60",
                           "-f",
                           "lavfi",
                           "-i",
                           "sine=f=440:duration=60",
                           "-c:v",
                           "libx264",
                           "-preset",
                           "ultrafast",
                           "-c:a",
                           "aac",
                           clip.string()},
                          test::Output::quiet) != 0) {
        std::fprintf(stderr, "ffmpeg didn't make the clip\n");
        return 1;
    }
    const fs::path folder = dir / "private";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);

    Reports reports;
    pipwin::MiniWindows windows(pipwin::WindowDeps{
        .library = pipwin::process_library,
        .folder = [&] { return std::optional<fs::path>(folder); },
        .post = [&](Json v) { reports.post(v); },
        .start_thread =
            [](std::function<void()> body) {
                std::thread(std::move(body)).detach();
                return true;
            },
    });
    if (!pipwin::process_library()) {
        std::fprintf(stderr, "%s\n", pipwin::process_library().error().c_str());
        return 1;
    }

    // One of each first: libmpv's and Mesa's first start in the process isn't measured.
    if (!ours(windows, reports, clip) || !floor_run(clip)) {
        std::fprintf(stderr, "a first open failed\n");
        return 1;
    }
    std::vector<double> ours_ms, floor_ms;
    for (int i = 0; i < kRuns; ++i) {
        auto a = ours(windows, reports, clip);
        auto b = floor_run(clip);
        if (!a || !b) {
            std::fprintf(stderr, "run %d failed\n", i);
            return 1;
        }
        ours_ms.push_back(*a);
        floor_ms.push_back(*b);
        if (const char* keep = std::getenv("VT_MINI_LOGS")) {
            std::error_code ec;
            fs::copy_file(folder / pipwin::kLogName,
                          fs::path(keep) / (std::to_string(i) + "-" +
                                            std::to_string(static_cast<int>(*a)) + ".log"),
                          fs::copy_options::overwrite_existing, ec);
        }
    }
    print("pipwin.open to a positioned report", ours_ms);
    print("floor: bare libmpv to time-pos", floor_ms);
    std::printf("ratio: median %.2f (target <= 1.2)   p95 %.2f (target <= 1.5)\n",
                quantile(ours_ms, 0.5) / quantile(floor_ms, 0.5),
                quantile(ours_ms, 0.95) / quantile(floor_ms, 0.95));
    return 0;
}
