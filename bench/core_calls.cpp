// The road of a request against its floor. N calls of a command through the real exports
// (dlopen, a posting function, vt_call) and, as the floor, N bare posts of a closure onto the
// core's runtime and back. The command is a name no row has: it takes the whole road (copy,
// parse, request task, inner task, table look-up, reply envelope, post) without feature work.
// Latency is vt_call → the reply reaching the posting function, per call. It runs twice, each time
// in a child process of its own: on an empty data folder, then on one whose store holds 50,000
// records, since every command looks up the current profile in the store.
#include "runtime/async.h"
#include "tree_path.h"
#include "web_local.h"

#include <vantrel_core_loader.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// Calls per run; an argument sets another number.
int kCalls = 200000;
// Throughput is measured with many calls outstanding, as a busy interface has them; latency with
// one call at a time, so that it is the road's own time and not the time spent queued.
constexpr int kBusy = 256;
constexpr int kIdle = 1;

std::vector<Clock::time_point> started, finished;
std::atomic<int> done{0};

bool poster(std::int64_t, const vt_message* message) {
    // {"t":"r","id":<n>,... ; the state events of the background task's passes are not counted.
    if (std::strncmp(message->text, R"({"t":"r")", 8) != 0) return true;
    long id = std::strtol(message->text + std::strlen(R"({"t":"r","id":)"), nullptr, 10);
    finished[id] = Clock::now();
    done.fetch_add(1, std::memory_order_release);
    return true;
}

struct Figures {
    double seconds, per_second, p50_us, p99_us;
};

Figures figures(Clock::time_point begin, Clock::time_point end) {
    std::vector<double> latency(kCalls);
    for (int i = 0; i < kCalls; ++i)
        latency[i] = std::chrono::duration<double, std::micro>(finished[i] - started[i]).count();
    std::sort(latency.begin(), latency.end());
    double seconds = std::chrono::duration<double>(end - begin).count();
    return {seconds, kCalls / seconds, latency[kCalls / 2], latency[kCalls * 99 / 100]};
}

void wait_until_below(int issued, int limit) {
    while (issued - done.load(std::memory_order_acquire) >= limit)
        std::this_thread::yield();
}

Figures run_core(decltype(&vt_call) call, int in_flight) {
    done = 0;
    auto begin = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        wait_until_below(i, in_flight);
        started[i] = Clock::now();
        call(i, "bench.noop", "{\"x\":1}");
    }
    while (done.load() < kCalls)
        std::this_thread::yield();
    return figures(begin, Clock::now());
}

Figures run_floor(int in_flight) {
    done = 0;
    auto begin = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        wait_until_below(i, in_flight);
        started[i] = Clock::now();
        vt::async::post([i] {
            finished[i] = Clock::now();
            done.fetch_add(1, std::memory_order_release);
        });
    }
    while (done.load() < kCalls)
        std::this_thread::yield();
    return figures(begin, Clock::now());
}

void print(const char* what, const Figures& f) {
    std::printf("%-22s %8.0f calls/s  p50 %7.1f us  p99 %7.1f us  (%.2f s)\n", what, f.per_second,
                f.p50_us, f.p99_us, f.seconds);
}

} // namespace

// A "records.json" of `count` progress records under the built-in profile, in the store's file
// format, written before the core starts.
void fill_store(const std::filesystem::path& data, int count) {
    std::filesystem::create_directories(data);
    std::ofstream out(data / "records.json");
    out << R"({"records":[)";
    for (int i = 0; i < count; ++i) {
        const std::string video = "tt" + std::to_string(i / 4) + ":1:" + std::to_string(i % 4 + 1);
        out << (i ? "," : "") << R"({"key":"profiles/default/progress/)" << video
            << R"(","value":{"id":"tt)" << i / 4 << R"(","videoId":")" << video
            << R"(","type":"series","position":)" << 600000 + i
            << R"(,"duration":2400000,"updated":)" << 1700000000000 + i
            << R"(},"modified":1,"deleted":false})";
    }
    out << R"(],"dirty":[]})";
}

int run(int records) {
    auto path = vt::test::tree_path(VT_STAGE_DIR) + "/libvantrel_core.so";
    auto core = vt::core_loader::load(path);
    if (!core.missing.empty()) {
        std::fprintf(stderr, "core_calls: %s\n", core.missing.c_str());
        return 1;
    }
    auto reg = core.register_poster;
    auto init = core.init;
    auto call = core.call;
    auto root = std::filesystem::temp_directory_path() / "vt-bench-core-calls";
    std::filesystem::remove_all(root);
    if (records) fill_store(root / "data", records);
    reg(&poster);
    vt::bench::keep_endpoints_local();
    init(1, (root / "data").c_str(), (root / "cache").c_str(), "bench");

    run_core(call, kBusy); // warm-up: threads, allocator, caches
    auto core_busy = run_core(call, kBusy);
    auto floor_busy = run_floor(kBusy);
    auto core_idle = run_core(call, kIdle);
    auto floor_idle = run_floor(kIdle);
    std::printf("%d calls each run, %d records in the store\n", kCalls, records);
    print("core, 256 in flight", core_busy);
    print("floor, 256 in flight", floor_busy);
    print("core, 1 in flight", core_idle);
    print("floor, 1 in flight", floor_idle);
    std::printf("throughput ratio core/floor: %.2f (256 in flight), %.2f (1 in flight)\n",
                core_busy.per_second / floor_busy.per_second,
                core_idle.per_second / floor_idle.per_second);
    std::filesystem::remove_all(root);
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1) kCalls = std::max(1000, std::atoi(argv[1]));
    started.resize(kCalls);
    finished.resize(kCalls);
    for (int records : {0, 50000}) {
        std::fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            int rc = run(records);
            std::fflush(stdout); // _exit flushes nothing
            _exit(rc);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    return 0;
}
