// Two 1 GiB files from nginx on loopback, queued together in the download queue (two transfers
// at once, written to disk): wall time, CPU per GiB, memory growth and progress events a
// second; the floor in the same run is `curl --parallel` of the same two files to disk. The two
// sides take turns (VT_BENCH_SAMPLES each, 3 by default, alternating which goes first) and the
// figures are each side's medians. Targets: at least 0.9x curl's throughput, under 32 MiB
// growth, at most 1.5 progress events a second while both run (both the worst sample's).
#include "dispatch/bridge.h"
#include "downloads/state.h"

#include <fmt/format.h>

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

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace vt;

// 1 GiB each; VT_BENCH_MIB sets another size.
const std::uint64_t kFileBytes = [] {
    const char* mib = std::getenv("VT_BENCH_MIB");
    return (mib ? std::strtoull(mib, nullptr, 10) : 1024ull) << 20;
}();
const int kSamples = [] {
    const char* n = std::getenv("VT_BENCH_SAMPLES");
    return n ? std::max(1, std::atoi(n)) : 3;
}();
constexpr double kGiB = 1024.0 * 1024 * 1024;

std::atomic<int> progress_events{0};

bool count_events(std::int64_t, const vt_message* message) {
    if (message->kind == VT_MESSAGE_STRING &&
        std::string_view(message->text).find(R"("n":"downloads")") != std::string_view::npos)
        ++progress_events;
    return true;
}

pid_t spawn(const std::vector<std::string>& args, bool quiet) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

long rss_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
    return 0;
}

double cpu_seconds(int who) {
    rusage use{};
    getrusage(who, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// nginx serving root on 127.0.0.1:port, in the foreground, until killed.
pid_t start_nginx(const fs::path& dir, const fs::path& root, int port) {
    fs::create_directories(dir / "logs");
    const auto conf = dir / "nginx.conf";
    std::ofstream(conf) << fmt::format(R"(worker_processes 2;
pid {0}/nginx.pid;
error_log {0}/logs/error.log;
events {{ worker_connections 64; }}
http {{
  access_log {0}/logs/access.log;
  client_body_temp_path {0}/body; proxy_temp_path {0}/proxy; fastcgi_temp_path {0}/fcgi;
  uwsgi_temp_path {0}/uwsgi; scgi_temp_path {0}/scgi;
  sendfile on;
  server {{ listen 127.0.0.1:{1}; root {2}; }}
}}
)",
                                       dir.string(), port, root.string());
    const pid_t pid = spawn(
        {"nginx", "-p", dir.string(), "-c", conf.string(), "-g", "daemon off; user root;"}, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return pid;
}

// VT_BENCH_SPARSE=1 serves holes instead of real bytes, for a machine short of disk space.
void make_file(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    if (const char* sparse = std::getenv("VT_BENCH_SPARSE"); sparse && *sparse == '1') {
        out.close();
        fs::resize_file(path, kFileBytes);
        return;
    }
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 131 + 7);
    for (std::uint64_t written = 0; written < kFileBytes; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

struct Run {
    double wall = 0, cpu = 0;
};

Run run_curl(const std::string& base, const fs::path& out) {
    fs::create_directories(out);
    const double cpu0 = cpu_seconds(RUSAGE_CHILDREN);
    const auto began = Clock::now();
    const pid_t pid = spawn({"curl", "--silent", "--parallel", "-o", (out / "a.bin").string(),
                             base + "/a.bin", "-o", (out / "b.bin").string(), base + "/b.bin"},
                            true);
    int status = 0;
    waitpid(pid, &status, 0);
    Run r{std::chrono::duration<double>(Clock::now() - began).count(),
          cpu_seconds(RUSAGE_CHILDREN) - cpu0};
    fs::remove_all(out);
    return r;
}

struct Ours : Run {
    long growth_kib = 0;
    int events = 0;           // every event after the adds' own
    double progress_rate = 0; // events a second while both transfers ran
    bool ok = false;
};

Ours run_ours(const std::string& base, const fs::path& data, const fs::path& out) {
    fs::create_directories(data);
    auto state = downloads::open_state(data);
    progress_events = 0;
    // The peak is the process's since the last reset: each sample measures its own.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = rss_kib("VmRSS:");
    const double cpu0 = cpu_seconds(RUSAGE_SELF);
    const auto began = Clock::now();
    std::vector<std::string> ids;
    for (const char* name : {"a", "b"}) {
        auto id = downloads::add(
            state, {Json{{"name", name}}, name, std::nullopt, "", base + "/" + name + ".bin", {}},
            out);
        if (id) ids.push_back(*id);
    }
    const int forced_at_start = progress_events;
    // The progress throttle is measured while both transfers run: each end adds a forced
    // event of its own, which would weigh more the faster the run.
    int events_running = forced_at_start;
    double running_for = 0;
    bool finished = false;
    while (!finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(state->items_lock);
        const auto is = [&](auto... statuses) {
            return [=](const downloads::Item& i) { return ((i.status == statuses) || ...); };
        };
        if (std::all_of(state->items.begin(), state->items.end(),
                        is(downloads::Status::downloading))) {
            // Under the lock: an end's event comes after its status changed.
            events_running = progress_events;
            running_for = std::chrono::duration<double>(Clock::now() - began).count();
        }
        finished = std::none_of(state->items.begin(), state->items.end(),
                                is(downloads::Status::queued, downloads::Status::downloading));
    }
    Ours r;
    r.wall = std::chrono::duration<double>(Clock::now() - began).count();
    r.cpu = cpu_seconds(RUSAGE_SELF) - cpu0;
    r.growth_kib = rss_kib("VmHWM:") - before;
    r.events = progress_events - forced_at_start;
    r.progress_rate = running_for > 0 ? (events_running - forced_at_start) / running_for : 0;
    std::lock_guard lock(state->items_lock);
    r.ok = state->items.size() == 2 &&
           std::all_of(state->items.begin(), state->items.end(), [](const auto& i) {
               return i.status == downloads::Status::done && i.received == kFileBytes;
           });
    for (const auto& i : state->items)
        if (i.error) fmt::print("  error: {}\n", *i.error);
    fs::remove_all(out);
    fs::remove_all(data);
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    // In the temporary folder (TMPDIR when set, for a disk rather than a memory one), never in
    // the folder the bench was started from: that is often the checkout.
    const fs::path dir =
        fs::temp_directory_path() / fmt::format("vantrel-bench-downloads-{}", getpid());
    fs::create_directories(dir / "www");
    fmt::print("making two {} MiB files in {}\n", kFileBytes >> 20, dir.string());
    make_file(dir / "www" / "a.bin");
    make_file(dir / "www" / "b.bin");
    const int port = 20000 + getpid() % 20000;
    const pid_t nginx = start_nginx(dir / "nginx", dir / "www", port);
    const std::string base = fmt::format("http://127.0.0.1:{}", port);
    bridge::set_poster(&count_events);
    bridge::set_port(1);

    // Each run starts with no dirty pages left by the one before, so neither pays for the
    // other's write-back; which side goes first alternates.
    std::vector<double> curl_wall, curl_cpu, our_wall, our_cpu;
    long growth_kib = 0;
    double events_rate = 0, progress_rate = 0;
    bool all_ok = true;
    const double gib = 2.0 * kFileBytes / kGiB;
    for (int i = 0; i < kSamples; ++i) {
        const auto curl_side = [&] {
            ::sync();
            const Run curl = run_curl(base, dir / "curl");
            curl_wall.push_back(curl.wall);
            curl_cpu.push_back(curl.cpu / gib);
        };
        const auto our_side = [&] {
            ::sync();
            const Ours ours = run_ours(base, dir / "data", dir / "ours");
            our_wall.push_back(ours.wall);
            our_cpu.push_back(ours.cpu / gib);
            growth_kib = std::max(growth_kib, ours.growth_kib);
            events_rate = std::max(events_rate, ours.events / ours.wall);
            progress_rate = std::max(progress_rate, ours.progress_rate);
            all_ok = all_ok && ours.ok;
        };
        if (i % 2 == 0) {
            curl_side();
            our_side();
        } else {
            our_side();
            curl_side();
        }
        fmt::print("sample {}: curl {:.2f} s ({:.2f} CPU s/GiB), downloads {:.2f} s ({:.2f} CPU "
                   "s/GiB): {:.2f}x\n",
                   i + 1, curl_wall.back(), curl_cpu.back(), our_wall.back(), our_cpu.back(),
                   curl_wall.back() / our_wall.back());
        std::fflush(stdout);
    }
    const double curl_s = median(curl_wall), ours_s = median(our_wall);
    fmt::print("curl --parallel: {:.2f} s, {:.0f} MiB/s, {:.2f} CPU s/GiB (medians)\n", curl_s,
               gib * 1024 / curl_s, median(curl_cpu));
    fmt::print("downloads:       {:.2f} s, {:.0f} MiB/s, {:.2f} CPU s/GiB, {} ({:.2f}x curl)\n",
               ours_s, gib * 1024 / ours_s, median(our_cpu), all_ok ? "files complete" : "FAILED",
               curl_s / ours_s);
    fmt::print("peak memory growth: {:.1f} MiB; progress events while both ran: {:.2f} a second, "
               "with the ends' own: {:.2f} (worst samples)\n",
               static_cast<double>(growth_kib) / 1024, progress_rate, events_rate);
    ::kill(nginx, SIGTERM);
    waitpid(nginx, nullptr, 0);
    fs::remove_all(dir);
    const bool met =
        all_ok && curl_s / ours_s >= 0.9 && growth_kib < 32 * 1024 && progress_rate <= 1.5;
    fmt::print("targets {}\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
