// "playback.update" end to end against its floor. 10,000 reports go through the real exports
// (dlopen, a posting function, vt_call), one at a time, timed from vt_call until the reply
// reaches the posting function: steady play a second apart, and every tenth report a pause (or
// a resumption) or a jump of a minute, which reach the media controls and the Discord presence.
// The media controls serve MPRIS on a private session bus; a Discord peer (the tests' python
// stand-in) takes the presence. The floor is the same number of trivial calls through the same
// exports: "skip.segments" of an id that is no IMDb id (answered [] at once), with the same
// argument text but for the video id. Then the bus daemon is stopped
// (SIGSTOP) and the reports run again: the media controls must not hold a reply up.
#include "session_bus.h"
#include "tree_path.h"
#include "web_local.h"

#include <vantrel_core_loader.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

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
namespace fs = std::filesystem;

namespace {

constexpr int kCalls = 10000;

std::vector<Clock::time_point> started(kCalls), finished(kCalls);
std::atomic<int> done{0};
std::atomic<int> failed{0};

bool poster(std::int64_t, const vt_message* message) {
    if (std::strncmp(message->text, R"({"t":"r","id":)", 14) != 0) return true;
    const long id = std::strtol(message->text + 14, nullptr, 10);
    if (id >= 0 && id < kCalls) finished[id] = Clock::now();
    if (std::strstr(message->text, R"("ok":true)") == nullptr) ++failed;
    done.fetch_add(1, std::memory_order_release);
    return true;
}

// The i-th report: steady play a second apart; every tenth a pause toggle or a jump.
std::string update_args(int i) {
    static std::int64_t position = 0;
    static bool playing = true;
    position += 1000;
    if (i % 10 == 9) {
        if (i % 20 == 9)
            playing = !playing;
        else
            position += 60000;
    }
    return R"({"meta":{"id":"tt0306414","type":"series","name":"The Wire",)"
           R"("poster":"https://img.example/wire.jpg","releaseInfo":"2002–2008"},)"
           R"("videoId":"tt0306414:1:2","episodeLabel":"S1 E2 · The Detail","positionMs":)" +
           std::to_string(position) + R"(,"durationMs":3600000,"playing":)" +
           (playing ? "true" : "false") + "}";
}

struct Figures {
    double seconds, p50_us, p99_us;
};

Figures timed(decltype(&vt_call) call, const char* name, const std::vector<std::string>& args) {
    done = 0;
    const auto begin = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        started[i] = Clock::now();
        call(i, name, args[i].c_str());
        while (done.load(std::memory_order_acquire) <= i)
            std::this_thread::yield();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    std::vector<double> us(kCalls);
    for (int i = 0; i < kCalls; ++i)
        us[i] = std::chrono::duration<double, std::micro>(finished[i] - started[i]).count();
    std::sort(us.begin(), us.end());
    return {seconds, us[kCalls / 2], us[kCalls * 99 / 100]};
}

// The two commands called alternately (a, b, a, b, …), each timed on its own, so that both see
// the same load of a shared machine.
std::pair<Figures, Figures> interleaved(decltype(&vt_call) call, const char* a,
                                        const std::vector<std::string>& a_args, const char* b,
                                        const std::vector<std::string>& b_args) {
    std::vector<double> us[2];
    double seconds[2] = {0, 0};
    done = 0;
    int issued = 0;
    for (int i = 0; i < kCalls; ++i)
        for (int k = 0; k < 2; ++k) {
            const int slot = issued % kCalls;
            const auto begin = Clock::now();
            started[slot] = begin;
            call(slot, k == 0 ? a : b, (k == 0 ? a_args : b_args)[i].c_str());
            ++issued;
            while (done.load(std::memory_order_acquire) < issued)
                std::this_thread::yield();
            const double took =
                std::chrono::duration<double, std::micro>(finished[slot] - begin).count();
            us[k].push_back(took);
            seconds[k] += took / 1e6;
        }
    Figures out[2];
    for (int k = 0; k < 2; ++k) {
        std::sort(us[k].begin(), us[k].end());
        out[k] = {seconds[k], us[k][kCalls / 2], us[k][kCalls * 99 / 100]};
    }
    return {out[0], out[1]};
}

void print(const char* what, const Figures& f) {
    std::printf("%-36s %6.3f s  p50 %6.1f us  p99 %7.1f us\n", what, f.seconds, f.p50_us, f.p99_us);
}

pid_t start_discord_peer(const fs::path& socket, const fs::path& log) {
    const std::string script =
        vt::test::tree_path(VT_SOURCE_DIR "/core/tests/playback/discord_peer.py");
    const std::string s = socket.string(), l = log.string();
    const char* argv[] = {"python3", script.c_str(), s.c_str(), l.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return 0;
    for (int i = 0; i < 1000 && !fs::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pid;
}

std::size_t lines(const fs::path& file) {
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

} // namespace

int main() {
    const fs::path root =
        fs::temp_directory_path() / ("vt-bench-playback-reports-" + std::to_string(::getpid()));
    fs::create_directories(root / "run");
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("VANTREL_DISCORD_CLIENT_ID", "1000000000000000001", 1);
    ::setenv("VANTREL_ENDPOINT_PLENWICK_UPDATE", "http://127.0.0.1:1", 1);
    vt::bench::keep_endpoints_local();
    vt::platform::PrivateSessionBus bus;
    if (!bus.running()) {
        std::fprintf(stderr, "playback_reports: no dbus-daemon\n");
        return 1;
    }
    bus.makeCurrent();
    const pid_t peer = start_discord_peer(root / "run" / "discord-ipc-0", root / "frames");

    auto core = vt::core_loader::load(vt::test::tree_path(VT_STAGE_DIR) + "/libvantrel_core.so");
    if (!core.missing.empty()) {
        std::fprintf(stderr, "playback_reports: %s\n", core.missing.c_str());
        return 1;
    }
    core.register_poster(&poster);
    core.init(1, (root / "data").c_str(), (root / "cache").c_str(), "bench");

    std::vector<std::string> updates(kCalls);
    for (int i = 0; i < kCalls; ++i)
        updates[i] = update_args(i);
    timed(core.call, "playback.update", updates); // warm-up: threads, bus name, Discord handshake
    std::vector<std::string> trivial(kCalls);
    for (int i = 0; i < kCalls; ++i) {
        trivial[i] = updates[i];
        trivial[i].replace(trivial[i].find("tt0306414:1:2"), 13, "kitsu:8:1:2x");
    }
    timed(core.call, "skip.segments", trivial);
    const auto [reports, floor] =
        interleaved(core.call, "playback.update", updates, "skip.segments", trivial);
    failed = 0;
    const int failures = failed.load();
    bus.pause();
    const auto [stopped, stopped_floor] =
        interleaved(core.call, "playback.update", updates, "skip.segments", trivial);
    bus.resume();
    std::this_thread::sleep_for(std::chrono::seconds(1));

    std::printf("%d calls of each, one at a time, the two kinds alternating; times are the sum "
                "of the calls' own latencies\n",
                kCalls);
    print("floor (trivial skip.segments)", floor);
    print("playback.update", reports);
    print("playback.update, bus daemon stopped", stopped);
    print("floor, bus daemon stopped", stopped_floor);
    std::printf("time ratio update/floor: %.2f  (p50 %.2f)\n", reports.seconds / floor.seconds,
                reports.p50_us / floor.p50_us);
    std::printf("failed calls: %d; Discord frames received: %zu\n", failures,
                lines(root / "frames"));
    if (peer > 0) {
        ::kill(peer, SIGTERM);
        ::waitpid(peer, nullptr, 0);
    }
    std::fflush(stdout);
    // The scratch folder goes with the run; the core's threads stay up, so the static
    // destructors under them are skipped.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    _exit(0);
}
