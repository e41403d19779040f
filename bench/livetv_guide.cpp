// The XMLTV reader on provider-sized guides, each run in a fresh process of its own (this
// program started again with the run's name), timed and with its peak RSS growth (VmHWM less
// VmRSS at the start):
//  (1) a generated guide of 2,000 channels × 7 days of 30-minute programmes, each with a title
//      and a 200-character description with entities (that shape comes to about 280 MB, not
//      the 100 MB it is named by; the memory target is given against both), 500 channels
//      wanted, a 42-hour window: read_xmltv_file against the floor, expat 2.5 parsing the same
//      file in 1 MiB reads with handlers that only count. Targets: median speed ≥ 0.5 × the
//      floor's; peak RSS growth ≤ 0.25 × the file.
//      No floor can do the same work as the reader: the reader only tokenises, decoding the
//      texts and attributes of the wanted programmes alone and checking no more of the markup
//      than it needs, so any floor that gives the same output with less is a second reader of
//      the same kind. A conforming parser such as expat does more (every attribute and text
//      decoded, the whole document's well-formedness and encoding checked), even with handlers
//      that only count. The speed figure is then the reader against the cheapest conforming
//      pass over the same bytes: a bound that a reader doing less must stay within, not a
//      measure of how close it is to the least its own work could cost (for that, count the
//      instructions of `livetv_guide one read` under callgrind).
//  (2) a guide of about 1 GB (20,000 channels, 5,000 wanted) through a whole forced refresh,
//      the playlist and the guide served by a loopback HTTP server (python3 -m http.server):
//      the process's peak RSS growth ≤ 1 GiB.
// `livetv_guide` runs everything; `livetv_guide one <read|floor> <file> <channels>` runs one
// reading in this process (for callgrind); `livetv_guide make <file> <channels> <desc every>`
// writes a guide.
#include "livetv/refresh.h"
#include "livetv/state.h"
#include "livetv/xmltv.h"
#include "store/prefs_store.h"
#include "support/scratch.h"

#include <arpa/inet.h>
#include <expat.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace vt;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 5;
// 2024-03-01 00:00 UTC: the guides' first day.
constexpr std::int64_t kStart = 1'709'251'200'000;
constexpr std::int64_t kHourMs = 3'600'000;
// The middle of the week: the window is 6 hours back, 36 ahead.
constexpr std::int64_t kNow = kStart + 84 * kHourMs;

std::string channel_id(int i) {
    return fmt::format("ch{:05}.example.tv", i);
}

std::string stamp(std::int64_t ms) {
    const time_t s = static_cast<time_t>(ms / 1000);
    tm t{};
    gmtime_r(&s, &t);
    return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02} +0000", t.tm_year + 1900, t.tm_mon + 1,
                       t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

// channels × 7 days of 30-minute programmes; every `desc_every`-th programme (0: none) with a
// 200-character description.
void make_guide(const std::string& path, int channels, int desc_every) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv generator-info-name=\"bench\">\n";
    for (int c = 0; c < channels; ++c)
        out += fmt::format("  <channel id=\"{}\">\n    <display-name lang=\"en\">Channel {} "
                           "HD</display-name>\n    <icon src=\"http://logo.example/{}.png\"/>\n"
                           "  </channel>\n",
                           channel_id(c), c, c);
    const std::string desc =
        "A look at the week&apos;s events &amp; what comes next, with guests from the studio, "
        "reports from abroad, the weather and sport &lt;live&gt;. Caf&#233; culture closes the "
        "hour with music and a look ahead to tomor";
    int n = 0;
    for (int c = 0; c < channels; ++c) {
        for (int slot = 0; slot < 7 * 48; ++slot, ++n) {
            const std::int64_t start = kStart + slot * kHourMs / 2;
            out += fmt::format("  <programme start=\"{}\" stop=\"{}\" channel=\"{}\">\n"
                               "    <title lang=\"en\">Programme {} &amp; friends</title>\n",
                               stamp(start), stamp(start + kHourMs / 2), channel_id(c), slot);
            if (desc_every > 0 && n % desc_every == 0)
                out += fmt::format("    <desc lang=\"en\">{}</desc>\n", desc);
            out += "  </programme>\n";
            if (out.size() > (8u << 20)) {
                std::fwrite(out.data(), 1, out.size(), f);
                out.clear();
            }
        }
    }
    out += "</tv>\n";
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

livetv::GuideWanted wanted_of(int channels, int every) {
    livetv::GuideWanted w;
    for (int c = 0; c < channels; c += every)
        w.ids.insert(channel_id(c));
    w.from = kNow - 6 * kHourMs;
    w.to = kNow + 36 * kHourMs;
    return w;
}

long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

struct Counts {
    std::size_t starts = 0, ends = 0, bytes = 0;
};

// The floor: expat over the file in 1 MiB reads, counting elements and text.
std::size_t expat_floor(const std::string& path) {
    Counts counts;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(
        parser,
        [](void* d, const XML_Char*, const XML_Char**) { ++static_cast<Counts*>(d)->starts; },
        [](void* d, const XML_Char*) { ++static_cast<Counts*>(d)->ends; });
    XML_SetCharacterDataHandler(parser, [](void* d, const XML_Char*, int n) {
        static_cast<Counts*>(d)->bytes += static_cast<std::size_t>(n);
    });
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(1u << 20);
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        if (XML_Parse(parser, buffer.data(), static_cast<int>(n), 0) != XML_STATUS_OK) break;
    }
    XML_Parse(parser, nullptr, 0, 1);
    ::close(fd);
    XML_ParserFree(parser);
    return counts.starts + counts.ends + counts.bytes;
}

std::size_t reader(const std::string& path, int channels) {
    const auto wanted = wanted_of(channels, 4);
    const auto read = livetv::read_xmltv_file(path, wanted);
    std::size_t n = 0;
    for (const auto& [id, list] : read.programmes)
        n += list.size();
    return n;
}

// One run in this process: "<ms> <growth KiB> <result>".
int run_one(const std::string& what, const std::string& path, int channels) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kib("VmRSS:");
    const auto t = Clock::now();
    const std::size_t result = what == "read" ? reader(path, channels) : expat_floor(path);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    std::printf("%.1f %ld %zu\n", ms, status_kib("VmHWM:") - before, result);
    return 0;
}

// A whole forced refresh of one playlist source whose guide is url_base + "/guide.xml".
int run_refresh(const std::string& url_base, const std::string& folder) {
    using namespace std::chrono_literals;
    const fs::path dir(folder);
    auto prefs = store::load_prefs(dir / "prefs.json");
    livetv::Seams seams;
    seams.wall = [] { return kNow; };
    auto state = std::make_shared<livetv::LiveTvState>(dir / "livetv", prefs, seams);
    fs::create_directories(dir / "livetv");
    store::update_prefs(*prefs, [&](store::PrefsData& d) {
        d.iptv = Json::object();
        d.iptv["sources"] = Json::array({Json{{"id", "s0123456789ab"},
                                              {"kind", "m3u"},
                                              {"name", "Bench"},
                                              {"url", url_base + "/playlist.m3u"}}});
    });
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kib("VmRSS:");
    const auto t = Clock::now();
    async::block_on(livetv::refresh_sources(state, true));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    std::size_t guided = 0;
    {
        std::shared_lock lock(state->channels_lock);
        for (const auto& c : state->channels)
            guided += c.guideKey.has_value();
    }
    std::string error;
    {
        std::lock_guard lock(state->status_lock);
        error = state->status.error.value_or("none");
    }
    std::printf("%.1f %ld %zu %s\n", ms, status_kib("VmHWM:") - before, guided, error.c_str());
    return 0;
}

// Runs this program again with args; its one line of output.
std::string child(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<std::string> all = {"/proc/self/exe"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::string out;
    char buffer[256];
    ssize_t n = 0;
    while (spawned == 0 && (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    if (spawned == 0) ::waitpid(pid, &status, 0);
    return out;
}

struct Run {
    double ms = 0;
    long growth_kib = 0;
};

Run parse_run(const std::string& line) {
    Run r;
    std::istringstream in(line);
    in >> r.ms >> r.growth_kib;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string loadavg() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

// A port of 127.0.0.1 that nothing listens on now.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A loopback HTTP server over folder (python's), ended when this goes.
struct Server {
    pid_t pid = 0;
    int port = 0;
    explicit Server(const fs::path& folder) {
        port = free_port();
        std::vector<std::string> args = {
            "python3", "-m",        "http.server", std::to_string(port),
            "--bind",  "127.0.0.1", "--directory", folder.string()};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Ready once it accepts a connection (python starts slowly on a loaded machine).
        for (int i = 0; i < 600 && !accepts(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    bool accepts() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }
    ~Server() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// (1): the reader and the floor, kRuns times each, one process a run.
void read_runs(const test::ScratchDir& dir) {
    // Every programme with its description.
    const std::string guide = (dir / "guide.xml").string();
    make_guide(guide, 2000, 1);
    const double mb = static_cast<double>(fs::file_size(guide)) / (1024.0 * 1024.0);
    std::vector<double> reads, floors;
    long read_growth = 0, floor_growth = 0;
    for (int i = 0; i < kRuns; ++i) {
        const auto r = parse_run(child({"one", "read", guide, "2000"}));
        const auto f = parse_run(child({"one", "floor", guide, "2000"}));
        reads.push_back(r.ms);
        floors.push_back(f.ms);
        read_growth = std::max(read_growth, r.growth_kib);
        floor_growth = std::max(floor_growth, f.growth_kib);
    }
    const double read_ms = median(reads), floor_ms = median(floors);
    fmt::print("guide: {:.1f} MiB, 2,000 channels, 500 wanted, 42-hour window (load {})\n", mb,
               loadavg());
    fmt::print("read_xmltv_file: median {:.1f} ms ({:.0f} MiB/s), runs {}\n", read_ms,
               mb / read_ms * 1000, fmt::join(reads, " "));
    fmt::print("floor, expat counting: median {:.1f} ms ({:.0f} MiB/s), runs {}\n", floor_ms,
               mb / floor_ms * 1000, fmt::join(floors, " "));
    fmt::print("speed ratio: {:.2f} of the floor (target 0.5 or more)\n", floor_ms / read_ms);
    fmt::print("peak RSS growth: reader {:.1f} MiB = {:.3f} x the file, {:.3f} x 100 MB (target "
               "0.25 or less); expat {:.1f} MiB\n",
               read_growth / 1024.0, read_growth / 1024.0 / mb,
               read_growth / 1024.0 / (100e6 / (1024.0 * 1024.0)), floor_growth / 1024.0);
    fs::remove(guide);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "one") return run_one(args[1], args[2], std::stoi(args[3]));
    if (args.size() == 4 && args[0] == "make") {
        make_guide(args[1], std::stoi(args[2]), std::stoi(args[3]));
        return 0;
    }
    if (args.size() == 3 && args[0] == "refresh") return run_refresh(args[1], args[2]);

    const test::ScratchDir dir;
    // `livetv_guide big` runs only (2).
    if (!(args.size() == 1 && args[0] == "big")) read_runs(dir);

    // (2) About 1 GB through a forced refresh.
    const fs::path served = dir / "served";
    fs::create_directories(served);
    make_guide((served / "guide.xml").string(), 20000, 0);
    const double big_mb =
        static_cast<double>(fs::file_size(served / "guide.xml")) / (1024.0 * 1024.0);
    Server server(served);
    const std::string base = fmt::format("http://127.0.0.1:{}", server.port);
    {
        std::ofstream list(served / "playlist.m3u");
        list << fmt::format("#EXTM3U x-tvg-url=\"{}/guide.xml\"\n", base);
        for (int c = 0; c < 20000; c += 4)
            list << fmt::format("#EXTINF:-1 tvg-id=\"{}\",Channel {}\nhttp://127.0.0.1:1/{}.ts\n",
                                channel_id(c), c, c);
    }
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const auto line = child({"refresh", base, data.string()});
    const auto r = parse_run(line);
    fmt::print("refresh with a {:.0f} MiB guide (20,000 channels, 5,000 wanted): {:.0f} ms, peak "
               "RSS growth {:.1f} MiB (target 1024 or less); guided channels and error: {}",
               big_mb, r.ms, r.growth_kib / 1024.0,
               line.substr(line.find(' ', line.find(' ') + 1) + 1));
    fmt::print("load after: {}\n", loadavg());
    return 0;
}
