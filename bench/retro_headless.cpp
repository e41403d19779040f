// `vantrel-retro headless` against Debian's RetroArch 1.14 on the same cores and game images
// (gambatte with the generated Game Boy image, mgba with the Game Boy Advance one). RetroArch runs
// with null video, audio and input drivers, vsync and audio sync off; its time per frame comes
// from two runs of N and 10N frames, so its start-up cancels. Medians of 5 rounds.
//  - speed: our timed run's frames per second at least 1.0 times RetroArch's;
//  - run-ahead cost at 1 frame: our candidate's ms per frame minus our plain run's, one instance
//    and second instance, at most 0.9 times what run_ahead_enabled (secondary off, on) adds to
//    RetroArch's frame;
//  - rewind capture at 20 MiB, granularity 1, on mgba: our push_state per frame at most 0.5 times
//    what rewind_enable adds to RetroArch's frame.
// Every figure is printed with the 1-minute load average beside it.
#include "frontend/core.h"
#include "frontend/state.h"
#include "rewind/rewind.h"
#include "test_roms.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace fe = vt::retro_player::frontend;

constexpr int kRounds = 5;
constexpr unsigned kFrames = 600; // N; RetroArch also runs 10 N

std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Seconds from spawn to exit, standard output into `out` (or /dev/null); negative on failure.
double spawn(std::vector<std::string> arguments, const std::vector<std::string>& env,
             const std::string& out = "/dev/null") {
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text(env);
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("HOME=") &&
            !std::string_view(*e).starts_with("DISPLAY="))
            env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

struct Game {
    const char* name;
    std::string core;
    std::string rom;
};

class Bench {
  public:
    explicit Bench(fs::path dir) : dir_(std::move(dir)) {
        fs::create_directories(dir_ / "home");
        vt::test_roms::write_file(dir_ / "Probe.gb", vt::test_roms::game_boy());
        vt::test_roms::write_file(dir_ / "Probe.gba", vt::test_roms::game_boy_advance());
    }

    // RetroArch's ms per frame with the extra settings: (t(10N) - t(N)) / 9N.
    double retroarch_ms(const Game& game, const std::map<std::string, std::string>& extra) {
        const fs::path config = dir_ / "ra.cfg";
        std::ofstream out(config);
        const std::map<std::string, std::string> base = {
            {"video_driver", "null"},
            {"audio_driver", "null"},
            {"input_driver", "null"},
            {"joypad_driver", "null"},
            {"menu_driver", "null"},
            {"video_vsync", "false"},
            {"audio_sync", "false"},
            {"config_save_on_exit", "false"},
            {"libretro_directory", fs::path(game.core).parent_path().string()},
            {"libretro_info_path", "/usr/share/libretro/info"},
            {"savefile_directory", (dir_ / "ra-saves").string()},
            {"savestate_directory", (dir_ / "ra-states").string()},
            {"system_directory", (dir_ / "ra-system").string()},
            {"sort_savefiles_enable", "false"},
            {"sort_savestates_enable", "false"}};
        for (const auto& [k, v] : base)
            if (!extra.contains(k)) out << k << " = \"" << v << "\"\n";
        for (const auto& [k, v] : extra)
            out << k << " = \"" << v << "\"\n";
        out.close();
        const auto run = [&](unsigned frames) {
            return spawn({"/usr/bin/retroarch", "--config", config.string(), "-L", game.core,
                          "--max-frames=" + std::to_string(frames), game.rom},
                         {"HOME=" + (dir_ / "home").string()});
        };
        const double small = run(kFrames), big = run(10 * kFrames);
        if (small < 0 || big < 0) return -1;
        return (big - small) * 1000 / (9.0 * kFrames);
    }

    // Our headless report.
    nlohmann::json ours(const Game& game) {
        const nlohmann::json launch = {{"rom", game.rom},
                                       {"core", game.core},
                                       {"title", ""},
                                       {"infoDir", "/usr/share/libretro/info"},
                                       {"systemDir", (dir_ / "system").string()},
                                       {"saveDir", (dir_ / "saves").string()},
                                       {"stateDir", (dir_ / "states").string()},
                                       {"logDir", (dir_ / "log").string()},
                                       {"screenshot", ""},
                                       {"vantrelPid", 0},
                                       {"configDir", (dir_ / "cfg").string()}};
        std::ofstream(dir_ / "launch.json") << launch.dump();
        const fs::path out = dir_ / "report.json";
        if (spawn({std::string(VT_STAGE_DIR) + "/vantrel-retro", "headless", "--config",
                   (dir_ / "launch.json").string(), "--frames", std::to_string(kFrames)},
                  {"HOME=" + (dir_ / "home").string(), "XDG_RUNTIME_DIR=" + dir_.string()},
                  out.string()) < 0)
            return nullptr;
        std::ifstream in(out);
        return nlohmann::json::parse(in, nullptr, false);
    }

    const fs::path& dir() const { return dir_; }

  private:
    fs::path dir_;
};

// ms per frame of push_state alone, over 600 frames of the game with a 20 MiB history.
double push_state_ms(const Game& game) {
    fe::init_state("", "", game.core, {}, 60.0f);
    auto core = fe::bind_core_symbols(game.core);
    if (!core) return -1;
    std::ifstream in(game.rom, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (!fe::load_game(*core, game.rom, bytes)) return -1;
    auto history = vt::retro_player::rewind::from_settings(
        {{"rewind_enable", "true"}, {"rewind_buffer_size", "20"}, {"rewind_granularity", "1"}});
    Clock::duration spent{};
    constexpr int kPushes = 600;
    for (int i = 0; i < kPushes; ++i) {
        core->retro_run();
        const auto t0 = Clock::now();
        vt::retro_player::rewind::push_state(*history, *core);
        spent += Clock::now() - t0;
    }
    return std::chrono::duration<double, std::milli>(spent).count() / kPushes;
}

bool report(const char* what, double ours, double floor, double ratio, double target,
            bool at_most) {
    const bool met = at_most ? ratio <= target : ratio >= target;
    std::printf("%-34s ours %.4f  RetroArch %.4f  ratio %.3f (target %s %.2f) %s, load %s\n", what,
                ours, floor, ratio, at_most ? "<=" : ">=", target, met ? "met" : "MISSED",
                load().c_str());
    return met;
}

} // namespace

int main() {
    Bench bench(fs::temp_directory_path() /
                ("vt-bench-retro-headless-" + std::to_string(getpid())));
    const std::string cores = VT_LIBRETRO_CORES;
    const Game games[] = {{"gambatte", cores + "/gambatte_libretro.so", (bench.dir() / "Probe.gb")},
                          {"mgba", cores + "/mgba_libretro.so", (bench.dir() / "Probe.gba")}};
    bool all_met = true;
    for (const Game& game : games) {
        std::vector<double> our_fps, ra_fps, our_one, our_second, ra_one, ra_second;
        for (int round = 0; round < kRounds; ++round) {
            const auto r = bench.ours(game);
            const double plain = bench.retroarch_ms(game, {});
            const double one =
                bench.retroarch_ms(game, {{"run_ahead_enabled", "true"},
                                          {"run_ahead_frames", "1"},
                                          {"run_ahead_secondary_instance", "false"}});
            const double second =
                bench.retroarch_ms(game, {{"run_ahead_enabled", "true"},
                                          {"run_ahead_frames", "1"},
                                          {"run_ahead_secondary_instance", "true"}});
            if (r.is_null() || !r.value("ok", false) || plain <= 0 || one < 0 || second < 0) {
                std::printf("%s: a run failed\n", game.name);
                return 1;
            }
            const double ms = r["msPerFrame"].get<double>();
            our_fps.push_back(1000 / ms);
            ra_fps.push_back(1000 / plain);
            our_one.push_back(r["lag"]["oneInstance"]["msPerFrame"].get<double>() - ms);
            our_second.push_back(r["lag"]["secondInstance"]["msPerFrame"].get<double>() - ms);
            ra_one.push_back(one - plain);
            ra_second.push_back(second - plain);
        }
        const std::string name = game.name;
        all_met &= report((name + " headless fps").c_str(), median(our_fps), median(ra_fps),
                          median(our_fps) / median(ra_fps), 1.0, false);
        all_met &= report((name + " run-ahead one instance ms").c_str(), median(our_one),
                          median(ra_one), median(our_one) / median(ra_one), 0.9, true);
        all_met &= report((name + " run-ahead second instance ms").c_str(), median(our_second),
                          median(ra_second), median(our_second) / median(ra_second), 0.9, true);
    }
    const Game& mgba = games[1];
    std::vector<double> ours, theirs;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(push_state_ms(mgba));
        const double plain = bench.retroarch_ms(mgba, {});
        const double rewinding = bench.retroarch_ms(
            mgba,
            {{"rewind_enable", "true"}, {"rewind_buffer_size", "20"}, {"rewind_granularity", "1"}});
        if (ours.back() < 0 || plain <= 0 || rewinding < 0) {
            std::printf("rewind: a run failed\n");
            return 1;
        }
        theirs.push_back(rewinding - plain);
    }
    all_met &= report("mgba rewind capture ms per frame", median(ours), median(theirs),
                      median(ours) / median(theirs), 0.5, true);
    fs::remove_all(bench.dir());
    return all_met ? 0 : 1;
}
