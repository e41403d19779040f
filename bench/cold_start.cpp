// Cold start against Kodi, under one Xvfb (run it there:
// `xvfb-run -a -s "-screen 0 1920x1080x24" build-bench/bench/cold_start`). Both programs run
// three times, alternately, each time a fresh process on a profile that one untimed run made
// before (a daily start, not a first one), with Mesa drawing in software:
//   ours: the staged `vantrel` with the real core, the default catalogue address pointing at a
//   local add-on of 6 catalogues × 20 titles with posters; from the spawn to the start-up
//   trace's "first frame with a poster" (VANTREL_TRACE_START=1), with every phase of the trace;
//   Kodi: Debian's `kodi` (installed by this bench when missing), in a network namespace of its
//   own with only loopback; from the spawn to its log's "Running the application...", written
//   once the home window is loaded and its main loop starts.
// Prints each run with its CPU time (ours from the trace, Kodi's read when its home settled), the
// phases' medians and the median ratio. Target: ≤ 0.1×.
#include "program_run.h"
#include "tree_path.h"
#include "web_local.h"

#include "support/fake_web.h"

#include <httplib.h>

#include "testing/png_bytes.h"

#include <cstdio>
#include <ctime>
#include <map>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kCatalogs = 6;
constexpr int kTitles = 20;

double monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

double realtimeMs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

void serveAddon(vt::test::FakeServer& server) {
    auto& r = server.routes();
    r.Get("/manifest.json", [](const httplib::Request&, httplib::Response& res) {
        std::string catalogs;
        for (int c = 0; c < kCatalogs; ++c)
            catalogs += std::string(c ? "," : "") + R"({"type":"movie","id":"c)" +
                        std::to_string(c) + R"(","name":"Catalogue )" + std::to_string(c + 1) +
                        R"("})";
        res.set_content(R"({"id":"org.vantrel.coldstart","version":"1.0.0","name":"Bench",)"
                        R"("types":["movie"],"resources":["catalog"],"catalogs":[)" +
                            catalogs + "]}",
                        "application/json");
    });
    r.Get(R"(/catalog/movie/c(\d+)\.json)", [&server](const httplib::Request& req,
                                                      httplib::Response& res) {
        std::string metas;
        for (int i = 0; i < kTitles; ++i)
            metas += std::string(i ? "," : "") + R"({"id":"tt)" + std::string(req.matches[1]) +
                     std::to_string(10000 + i) + R"(","type":"movie","name":"Title )" +
                     std::to_string(i + 1) + R"(","poster":")" + server.base() + "/poster/" +
                     std::string(req.matches[1]) + "/" + std::to_string(i) + R"(.png"})";
        res.set_content(R"({"metas":[)" + metas + "]}", "application/json");
    });
    static const std::string png = vt::testing::solidPng(200, 300, "#3B4A7A");
    r.Get(R"(/poster/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(png, "image/png");
    });
}

using PhaseList = std::vector<std::pair<std::string, double>>; // in the order written

double phaseAt(const PhaseList& list, const std::string& name) {
    for (const auto& [n, ms] : list)
        if (n == name) return ms;
    return -1;
}

struct Phases {
    PhaseList list; // ms from the spawn
    PhaseList cpu;  // the process's CPU ms by then, all threads
    double at(const std::string& name) const { return phaseAt(list, name); }
};

// "<tag><ms> <phase>" lines of a run's output, less `offset`.
PhaseList readLines(const std::string& text, std::string_view tag, double offset) {
    PhaseList out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(tag)) continue;
        const std::string rest = line.substr(tag.size());
        const auto space = rest.find(' ');
        if (space == std::string::npos) continue;
        out.emplace_back(rest.substr(space + 1), std::atof(rest.c_str()) - offset);
    }
    return out;
}

// The trace's lines of a run: "start-trace: <monotonic ms> <phase>", made relative to its spawn,
// and "start-cpu: <cpu ms> <phase>".
Phases readTrace(const fs::path& output, double spawnedMs) {
    const std::string text = vt::bench::readFile(output);
    return {readLines(text, "start-trace: ", spawnedMs), readLines(text, "start-cpu: ", 0)};
}

struct Ours {
    fs::path vantrel;
    std::vector<std::string> env(const fs::path& home) const {
        return {"XDG_RUNTIME_DIR=" + (home / "run").string(),
                "XDG_DATA_HOME=" + (home / "data").string(),
                "XDG_CACHE_HOME=" + (home / "cache").string(),
                "XDG_CONFIG_HOME=" + (home / "config").string(),
                "HOME=" + home.string(),
                "QT_QPA_PLATFORM=xcb",
                "LIBGL_ALWAYS_SOFTWARE=1",
                "VANTREL_MDNS=off",
                "VANTREL_TRACE_START=1"};
    }
    // One start on home: its phases, or none when no poster was drawn within 60 s.
    Phases run(const fs::path& home) const {
        for (const char* d : {"run", "data", "cache", "config"})
            fs::create_directories(home / d);
        fs::permissions(home / "run", fs::perms::owner_all);
        const fs::path output = home / "vantrel.txt";
        const double spawned = monotonicMs();
        auto child = vt::bench::spawnProgram({vantrel.string()}, env(home), output);
        Phases phases;
        for (int i = 0; i < 6000 && phases.at("first frame with a poster") < 0; ++i) {
            std::this_thread::sleep_for(10ms);
            phases = readTrace(output, spawned);
        }
        std::this_thread::sleep_for(1s); // the stores it writes at start
        vt::bench::stopProgram(child);
        return phases;
    }
};

// Kodi's log time "YYYY-MM-DD HH:MM:SS.mmm" (local time) in ms since the epoch.
double kodiLogMs(const std::string& stamp) {
    std::tm tm{};
    int ms = 0;
    if (std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d:%d.%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &ms) != 7)
        return -1;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    return double(std::mktime(&tm)) * 1000.0 + ms;
}

struct KodiRun {
    double ms = -1;  // from the spawn to its settled home, or -1
    double cpu = -1; // its CPU ms when the bench saw the home settled (to one 10 ms poll)
};

// One Kodi start on home.
KodiRun runKodi(const fs::path& home) {
    const fs::path log = home / ".kodi" / "temp" / "kodi.log";
    fs::remove(log);
    const double spawned = realtimeMs();
    auto child = vt::bench::spawnProgram(
        {"unshare", "--net", "--", "sh", "-c", "ip link set lo up 2>/dev/null; exec kodi"},
        {"HOME=" + home.string(), "LIBGL_ALWAYS_SOFTWARE=1"}, home / "kodi.txt");
    double settled = -1, cpu = -1;
    for (int i = 0; i < 6000 && settled < 0; ++i) {
        std::this_thread::sleep_for(10ms);
        std::istringstream lines(vt::bench::readFile(log));
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Running the application...") == std::string::npos) continue;
            // The log's first line starts with a byte-order mark; this one doesn't.
            settled = kodiLogMs(line.substr(0, 23)) - spawned;
            cpu = vt::bench::groupCpuMsOf(child.pid); // kodi runs kodi.bin as its child
            break;
        }
    }
    std::this_thread::sleep_for(1s);
    vt::bench::stopProgram(child);
    return {settled, cpu};
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A copy of a run's profile, less its runtime folder (sockets and the instance lock).
void copyFolder(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    ::system(("cp -a '" + from.string() + "/.' '" + to.string() + "/' 2>/dev/null").c_str());
    fs::remove_all(to / "run");
}

} // namespace

int main(int, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr,
                     "cold_start runs under X: xvfb-run -a -s \"-screen 0 1920x1080x24\" %s\n",
                     argv[0]);
        return 2;
    }
    if (::system("command -v kodi >/dev/null") != 0) {
        std::printf("cold_start: installing Debian's kodi\n");
        std::fflush(stdout);
        if (::system("DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "
                     "kodi >/dev/null") != 0) {
            std::fprintf(stderr, "cold_start: kodi can't be installed\n");
            return 1;
        }
    }
    vt::test::FakeServer addon;
    serveAddon(addon);
    addon.start();
    ::setenv("VANTREL_ENDPOINT_CINEMETA", addon.base().c_str(), 1);
    vt::bench::keep_endpoints_local();

    const fs::path root = vt::test::temp_folder("cold-start");
    const Ours ours{fs::path(vt::test::tree_path(VT_STAGE_DIR)) / "vantrel"};
    // The profiles of a first, untimed start of each.
    const Phases seeded = ours.run(root / "ours-seed");
    if (seeded.at("first frame with a poster") < 0) {
        std::fprintf(stderr, "cold_start: our program drew no poster\n%s",
                     vt::bench::readFile(root / "ours-seed" / "vantrel.txt").c_str());
        return 1;
    }
    fs::create_directories(root / "kodi-seed");
    if (runKodi(root / "kodi-seed").ms < 0) {
        std::fprintf(stderr, "cold_start: Kodi's home never settled\n%s",
                     vt::bench::readFile(root / "kodi-seed" / "kodi.txt").c_str());
        return 1;
    }

    std::vector<double> oursMs, kodiMs, ratios, oursCpu, kodiCpu;
    std::map<std::string, std::vector<double>> phaseMs, phaseCpu;
    std::vector<std::string> order;
    for (int round = 1; round <= 3; ++round) {
        const double load = vt::bench::loadAverage();
        copyFolder(root / "ours-seed", root / "ours-run");
        const Phases phases = ours.run(root / "ours-run");
        copyFolder(root / "kodi-seed", root / "kodi-run");
        const KodiRun kodiRun = runKodi(root / "kodi-run");
        const double kodi = kodiRun.ms;
        const double mine = phases.at("first frame with a poster");
        const double mineCpu = phaseAt(phases.cpu, "first frame with a poster");
        for (const auto& [name, ms] : phases.list) {
            if (!phaseMs.count(name)) order.push_back(name);
            phaseMs[name].push_back(ms);
        }
        for (const auto& [name, ms] : phases.cpu)
            phaseCpu[name].push_back(ms);
        std::printf("cold_start: round %d (load %.1f): ours %.0f ms (CPU %.0f ms) to the first "
                    "frame with a poster, Kodi %.0f ms (CPU %.0f ms) to its settled home: %.3f×\n",
                    round, load, mine, mineCpu, kodi, kodiRun.cpu,
                    kodi > 0 && mine >= 0 ? mine / kodi : 0.0);
        std::fflush(stdout);
        oursMs.push_back(mine);
        kodiMs.push_back(kodi);
        oursCpu.push_back(mineCpu);
        kodiCpu.push_back(kodiRun.cpu);
        if (kodi > 0 && mine >= 0) ratios.push_back(mine / kodi);
    }
    std::printf("cold_start: our trace, median of 3 (ms from the spawn, the process's CPU ms):\n");
    for (const auto& name : order)
        std::printf("  %8.1f  %8.1f  %s\n", median(phaseMs[name]), median(phaseCpu[name]),
                    name.c_str());
    const double ratio = median(ratios);
    std::printf(
        "cold_start: median ours %.0f ms (CPU %.0f ms), Kodi %.0f ms (CPU %.0f ms), ratio %.3f× "
        "(target ≤ 0.1×); %zu of 3 rounds within it\n",
        median(oursMs), median(oursCpu), median(kodiMs), median(kodiCpu), ratio,
        size_t(std::count_if(ratios.begin(), ratios.end(), [](double r) { return r <= 0.1; })));
    return ratio >= 0 && ratio <= 0.1 ? 0 : 1;
}
