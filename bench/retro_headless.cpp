// `vantrel-retro headless` against Debian's RetroArch 1.14 on the same cores and game images
// (gambatte with the generated Game Boy image, mgba with the Game Boy Advance one). RetroArch runs
// with null video, audio and input drivers, vsync and audio sync off; its time per frame comes
// from two runs of N and 10N frames, so its start-up cancels. Medians of 5 rounds.
//  - speed: our frames per second at least 1.0 times RetroArch's, both over frames N to 10N: ours
//    from the timed runs of our N- and 10N-frame probes, (10N t10N - N tN) / 9N. The first
//    frames after a load run slower (ours: the same instructions, 14-21 % more time a frame over
//    the first 600 than after 600 untimed ones), and RetroArch's figure leaves them out, so ours
//    does too; our N-frame timed run alone, which counts them, is printed below it;
//  - run-ahead cost: our candidate's ms per frame minus our plain run's, at most 0.9 times what
//    run_ahead_enabled adds to RetroArch's frame, at one and two frames ahead. One instance with
//    the input changing every frame and every 8th (button A toggled; RetroArch's one instance
//    does the same four calls a frame whatever its input does, and its null input never
//    changes); the second instance with the input held on both sides, as RetroArch resyncs its
//    copy only on a change (ours with a changing input is printed for reference);
//  - rewind capture at 20 MiB, granularity 1, on both cores: our push_state per frame at most
//    0.5 times what rewind_enable adds to RetroArch's frame.
// A RetroArch run that exits with a failure is run once more before the sitting gives up.
// Every figure is printed with the 1-minute load average beside it. Wall times swing with the
// machine's load, so each comparison is also made on processor time: the children's user and
// system time (N against 10N frames for both programs), and this process's own thread time for
// the run-ahead and rewind loops run here on the same cores and games.
// For reference, each core's questions during run-ahead frames are counted: whether it asks
// which of its picture and sound the frame needs (RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE) and
// what a save is for (RETRO_ENVIRONMENT_GET_SAVESTATE_CONTEXT), the two answers that let a core
// skip work in a hidden frame or a save. A core that never asks gets nothing from them.
#include "frontend/callbacks.h"
#include "frontend/core.h"
#include "frontend/state.h"
#include "rewind/rewind.h"
#include "runahead/runahead.h"
#include "test_roms.h"
#include "tree_path.h"

#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <variant>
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

struct Run {
    double wall = -1; // seconds from spawn to exit; negative on failure
    double cpu = 0;   // the child's user and system time
};

// Standard output into `out` (or /dev/null).
Run spawn(std::vector<std::string> arguments, const std::vector<std::string>& env,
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
    if (spawned != 0) return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.wall = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) run.wall = -1;
    return run;
}

double thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Milliseconds per frame, by the wall clock and by processor time.
struct PerFrame {
    double wall = -1;
    double cpu = -1;
};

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
    PerFrame retroarch_ms(const Game& game, const std::map<std::string, std::string>& extra) {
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
            for (int attempt = 0;; ++attempt) {
                const Run r = spawn({"/usr/bin/retroarch", "--config", config.string(), "-L",
                                     game.core, "--max-frames=" + std::to_string(frames), game.rom},
                                    {"HOME=" + (dir_ / "home").string()});
                if (r.wall >= 0 || attempt == 1) return r;
                std::printf("RetroArch exited with a failure (%u frames); running it again\n",
                            frames);
            }
        };
        const Run small = run(kFrames), big = run(10 * kFrames);
        if (small.wall < 0 || big.wall < 0) return {};
        return {(big.wall - small.wall) * 1000 / (9.0 * kFrames),
                (big.cpu - small.cpu) * 1000 / (9.0 * kFrames)};
    }

    // Our headless report of `frames` frames, and the processor time of the whole run.
    nlohmann::json ours(const Game& game, unsigned frames, double* cpu = nullptr) {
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
        const Run run = spawn(
            {vt::test::tree_path(VT_STAGE_DIR) + "/vantrel-retro", "headless", "--config",
             (dir_ / "launch.json").string(), "--frames", std::to_string(frames)},
            {"HOME=" + (dir_ / "home").string(), "XDG_RUNTIME_DIR=" + dir_.string()}, out.string());
        if (run.wall < 0) return nullptr;
        if (cpu) *cpu = run.cpu;
        std::ifstream in(out);
        return nlohmann::json::parse(in, nullptr, false);
    }

    const fs::path& dir() const { return dir_; }

  private:
    fs::path dir_;
};

// A core with the game loaded in this process, for the loops below.
struct Loaded {
    std::optional<fe::LibretroCore> core;
    std::vector<std::uint8_t> bytes;
};
Loaded load(const Game& game) {
    Loaded out;
    fe::init_state("", "", game.core, {}, 60.0f);
    auto core = fe::bind_core_symbols(game.core);
    if (!core) return out;
    std::ifstream in(game.rom, std::ios::binary);
    out.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!fe::load_game(*core, game.rom, out.bytes)) return out;
    out.core.emplace(std::move(*core));
    for (int i = 0; i < 60; ++i) // past the start-up frames
        out.core->retro_run();
    return out;
}

constexpr int kLoopFrames = 600;
constexpr int kBlock = 30;

// Button A toggled before every `every`-th frame (0: never), plain frames and steps alike.
class InputScript {
  public:
    explicit InputScript(unsigned every) : every_(every) {}
    void next() {
        if (every_ != 0 && frame_++ % every_ == 0) pressed_ = !pressed_;
        if (auto s = fe::lock_state())
            s->pad_buttons[0] = pressed_ ? std::uint16_t{1} << RETRO_DEVICE_ID_JOYPAD_A : 0;
    }

  private:
    unsigned every_;
    unsigned frame_ = 0;
    bool pressed_ = false;
};

// The cost per frame of `step` over the plain frame of the same core: blocks of kBlock plain
// frames and kBlock steps in turn, so that a run-ahead which leaves the core ahead from one of its
// frames to the next is timed as the run loop runs it; `settle` (untimed) after each block of
// steps brings the core back to the real state before the plain frames.
template <typename Step, typename Settle>
PerFrame added_cost(fe::LibretroCore& core, Step step, Settle settle, unsigned change_every = 0) {
    Clock::duration wall_plain{}, wall_step{};
    double cpu_plain = 0, cpu_step = 0;
    InputScript input(change_every);
    for (int b = 0; b < kLoopFrames / kBlock; ++b) {
        auto t0 = Clock::now();
        double c0 = thread_cpu();
        for (int i = 0; i < kBlock; ++i) {
            input.next();
            core.retro_run();
        }
        wall_plain += Clock::now() - t0;
        cpu_plain += thread_cpu() - c0;
        t0 = Clock::now();
        c0 = thread_cpu();
        for (int i = 0; i < kBlock; ++i) {
            input.next();
            step();
        }
        wall_step += Clock::now() - t0;
        cpu_step += thread_cpu() - c0;
        settle();
    }
    const double ms = std::chrono::duration<double, std::milli>(wall_step - wall_plain).count();
    return {ms / kLoopFrames, (cpu_step - cpu_plain) * 1000 / kLoopFrames};
}

namespace ra = vt::retro_player::runahead;

// Run-ahead on the loaded core, one instance or a second one, `frames` ahead.
ra::RunAhead start_runahead(const Game& game, Loaded& loaded, bool second_instance,
                            unsigned frames = 1) {
    vt::retro_common::Launch launch;
    launch.core = game.core;
    launch.settings = {{"run_ahead_enabled", "true"},
                       {"run_ahead_frames", std::to_string(frames)},
                       {"run_ahead_secondary_instance", second_instance ? "true" : "false"}};
    return ra::from_settings(launch, *loaded.core, {game.rom, loaded.bytes}, true);
}

void set_av(unsigned value) {
    if (auto s = fe::lock_state()) s->av_enable = value;
}

// One way of running ahead, and the input it is measured with.
struct Mode {
    bool second_instance;
    unsigned frames;
    unsigned change_every; // 0: the input holds
};

// Run-ahead as the run loop runs it, against a plain frame with the same input.
PerFrame runahead_cost(const Game& game, const Mode& mode) {
    Loaded loaded = load(game);
    if (!loaded.core) return {};
    auto ahead = start_runahead(game, loaded, mode.second_instance, mode.frames);
    const bool wanted = mode.second_instance
                            ? std::holds_alternative<ra::SecondInstance>(ahead.mode)
                            : std::holds_alternative<ra::OneInstance>(ahead.mode);
    if (!wanted) return {};
    return added_cost(
        *loaded.core, [&] { ra::run_frame(ahead, *loaded.core, true); },
        [&] { ra::settle(ahead, *loaded.core); }, mode.change_every);
}

// The core's own calls of one-instance run-ahead at 1 frame when it loads back after every
// frame, with nothing of ours around them (a hidden frame, a save, the shown frame, a load).
PerFrame core_calls_cost(const Game& game) {
    Loaded loaded = load(game);
    if (!loaded.core) return {};
    std::vector<std::uint8_t> state(loaded.core->retro_serialize_size());
    return added_cost(
        *loaded.core,
        [&] {
            set_av(8);
            loaded.core->retro_run();
            loaded.core->retro_serialize(state.data(), state.size());
            set_av(3);
            loaded.core->retro_run();
            loaded.core->retro_unserialize(state.data(), state.size());
        },
        [] {}, 1);
}

// The core's own calls of a second instance at 1 frame while the input holds, with nothing of
// ours around them: the first instance's frame without its picture, then the copy's frame
// without its sound. Neither core here asks whether its picture or sound is wanted, so this is
// two whole frames of the core, whichever frontend makes the calls.
PerFrame second_core_calls_cost(const Game& game) {
    Loaded loaded = load(game);
    if (!loaded.core) return {};
    auto ahead = start_runahead(game, loaded, true);
    auto* second = std::get_if<ra::SecondInstance>(&ahead.mode);
    if (!second) return {};
    ra::run_frame(ahead, *loaded.core, true); // the copy a frame ahead, as in play
    return added_cost(
        *loaded.core,
        [&] {
            set_av(2);
            loaded.core->retro_run();
            set_av(9);
            second->core->retro_run();
            set_av(3);
        },
        [] {});
}

// The environment commands a core sends while it runs ahead, counted on the way to our own
// callback. The core holds a plain function pointer, so the count is this bench's one static.
struct Asked {
    long audio_video = 0;
    long savestate_context = 0;
    long all = 0;
};
Asked& asked() {
    static Asked counts;
    return counts;
}
bool counting_environment(unsigned command, void* data) {
    const unsigned plain = command & ~static_cast<unsigned>(RETRO_ENVIRONMENT_EXPERIMENTAL);
    ++asked().all;
    if (plain == (RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE & ~RETRO_ENVIRONMENT_EXPERIMENTAL))
        ++asked().audio_video;
    if (plain == (RETRO_ENVIRONMENT_GET_SAVESTATE_CONTEXT & ~RETRO_ENVIRONMENT_EXPERIMENTAL))
        ++asked().savestate_context;
    return fe::environment_callback(command, data);
}

// One-instance run-ahead at one frame with the input changing every frame, the core's
// environment calls counted (from after its load: both questions are the kind a core asks as it
// runs a frame or saves).
Asked questions_while_ahead(const Game& game) {
    Loaded loaded = load(game);
    if (!loaded.core) return {};
    using SetEnvironment = void (*)(retro_environment_t);
    const auto set =
        reinterpret_cast<SetEnvironment>(::dlsym(loaded.core->module, "retro_set_environment"));
    if (!set) return {};
    auto ahead = start_runahead(game, loaded, false);
    set(counting_environment); // what the core sends from its retro_set_environment isn't counted
    asked() = {};
    InputScript input(1);
    for (int i = 0; i < kLoopFrames; ++i) {
        input.next();
        ra::run_frame(ahead, *loaded.core, true);
    }
    ra::settle(ahead, *loaded.core);
    set(fe::environment_callback);
    return asked();
}

// The time step takes after each of kLoopFrames frames of the core, wall and this thread's CPU.
template <class Step> PerFrame cost_after_each_frame(const Loaded& loaded, Step step) {
    Clock::duration wall{};
    double cpu = 0;
    for (int i = 0; i < kLoopFrames; ++i) {
        loaded.core->retro_run();
        const auto t0 = Clock::now();
        const double c0 = thread_cpu();
        step();
        wall += Clock::now() - t0;
        cpu += thread_cpu() - c0;
    }
    return {std::chrono::duration<double, std::milli>(wall).count() / kLoopFrames,
            cpu * 1000 / kLoopFrames};
}

// push_state alone after each frame, with a 20 MiB history.
PerFrame push_state_cost(const Game& game) {
    Loaded loaded = load(game);
    if (!loaded.core) return {};
    auto history = vt::retro_player::rewind::from_settings(
        {{"rewind_enable", "true"}, {"rewind_buffer_size", "20"}, {"rewind_granularity", "1"}});
    return cost_after_each_frame(
        loaded, [&] { vt::retro_player::rewind::push_state(*history, *loaded.core); });
}

// The core's own save alone after each frame, into a kept buffer: the floor under any capture.
PerFrame serialize_cost(const Game& game) {
    Loaded loaded = load(game);
    if (!loaded.core) return {};
    std::vector<std::uint8_t> state(loaded.core->retro_serialize_size());
    return cost_after_each_frame(loaded,
                                 [&] { loaded.core->retro_serialize(state.data(), state.size()); });
}

// One comparison, by wall clock and by processor time; the wall figure decides, as the target
// is written; the processor figure shows what the load did to it.
bool report(const std::string& what, const std::vector<PerFrame>& ours,
            const std::vector<PerFrame>& theirs, double target, bool at_most, bool as_fps) {
    const auto pick = [](const std::vector<PerFrame>& v, bool cpu) {
        std::vector<double> x;
        for (const PerFrame& p : v)
            x.push_back(cpu ? p.cpu : p.wall);
        return median(x);
    };
    bool met = true;
    for (const bool cpu : {false, true}) {
        double a = pick(ours, cpu), b = pick(theirs, cpu);
        if (as_fps) {
            a = 1000 / a;
            b = 1000 / b;
        }
        const double ratio = a / b;
        const bool ok = at_most ? ratio <= target : ratio >= target;
        if (!cpu) met = ok;
        std::printf("%-36s %-4s ours %9.4f  RetroArch %9.4f  ratio %.3f (target %s %.2f) %s, "
                    "load %s\n",
                    what.c_str(), cpu ? "cpu" : "wall", a, b, ratio, at_most ? "<=" : ">=", target,
                    ok ? "met" : "MISSED", load().c_str());
    }
    std::fflush(stdout);
    return met;
}

} // namespace

// `retro_headless [gambatte|mgba|rewind|gambatte-rewind|mgba-rewind]` runs that part alone.
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    Bench bench(fs::temp_directory_path() /
                ("vt-bench-retro-headless-" + std::to_string(getpid())));
    const std::string cores = VT_LIBRETRO_CORES;
    const Game games[] = {{"gambatte", cores + "/gambatte_libretro.so", (bench.dir() / "Probe.gb")},
                          {"mgba", cores + "/mgba_libretro.so", (bench.dir() / "Probe.gba")}};
    bool all_met = true;
    // RetroArch's run-ahead settings, one and two frames, one instance and a second one.
    struct TheirMode {
        const char* name;
        bool second_instance;
        unsigned frames;
    };
    const TheirMode their_modes[] = {{"one instance, 1 frame", false, 1},
                                     {"one instance, 2 frames", false, 2},
                                     {"second instance, 1 frame", true, 1},
                                     {"second instance, 2 frames", true, 2}};
    // Ours, each against one of RetroArch's; the reference lines decide nothing.
    struct OurLine {
        const char* name;
        Mode mode;
        std::size_t theirs;
        bool target;
    };
    const OurLine our_lines[] = {
        {"run-ahead one, 1 frame, input every frame", {false, 1, 1}, 0, true},
        {"run-ahead one, 1 frame, input every 8th", {false, 1, 8}, 0, true},
        {"run-ahead one, 1 frame, input held (reference)", {false, 1, 0}, 0, false},
        {"run-ahead one, 2 frames, input every frame", {false, 2, 1}, 1, true},
        {"run-ahead one, 2 frames, input every 8th", {false, 2, 8}, 1, true},
        {"run-ahead second, 1 frame, input held", {true, 1, 0}, 2, true},
        {"run-ahead second, 1 frame, input every 8th (reference)", {true, 1, 8}, 2, false},
        {"run-ahead second, 1 frame, input every frame (reference)", {true, 1, 1}, 2, false},
        {"run-ahead second, 2 frames, input held", {true, 2, 0}, 3, true},
        {"run-ahead second, 2 frames, input every 8th (reference)", {true, 2, 8}, 3, false},
    };
    constexpr std::size_t kTheirs = std::size(their_modes), kOurs = std::size(our_lines);
    for (const Game& game : games) {
        if (!only.empty() && only != game.name) continue;
        std::vector<PerFrame> our_plain, our_cold, our_plain_long, ra_plain, core_one, core_second;
        std::vector<PerFrame> theirs[kTheirs], ours[kOurs];
        for (int round = 0; round < kRounds; ++round) {
            double cpu_small = 0, cpu_big = 0;
            const auto r = bench.ours(game, kFrames, &cpu_small);
            const auto big = bench.ours(game, 10 * kFrames, &cpu_big);
            const PerFrame plain = bench.retroarch_ms(game, {});
            PerFrame ahead[kTheirs];
            bool failed = r.is_null() || !r.value("ok", false) || big.is_null() || plain.wall <= 0;
            for (std::size_t m = 0; m < kTheirs && !failed; ++m) {
                ahead[m] = bench.retroarch_ms(
                    game, {{"run_ahead_enabled", "true"},
                           {"run_ahead_frames", std::to_string(their_modes[m].frames)},
                           {"run_ahead_secondary_instance",
                            their_modes[m].second_instance ? "true" : "false"}});
                failed = ahead[m].wall < 0;
                if (failed)
                    std::printf("%s: RetroArch %s failed twice\n", game.name, their_modes[m].name);
            }
            if (failed) {
                std::printf("%s: a run failed (ours %s / %s, RetroArch plain %.3f)\n", game.name,
                            r.is_null() ? "none" : r.dump().c_str(), big.is_null() ? "none" : "ok",
                            plain.wall);
                fs::remove_all(bench.dir());
                return 1;
            }
            const double cpu_ms = (cpu_big - cpu_small) * 1000 / (9.0 * kFrames);
            const double small_ms = r["msPerFrame"].get<double>();
            const double big_ms = big["msPerFrame"].get<double>();
            our_plain.push_back({(10 * big_ms - small_ms) / 9, cpu_ms});
            our_cold.push_back({small_ms, cpu_ms});
            our_plain_long.push_back({big_ms, cpu_ms});
            ra_plain.push_back(plain);
            for (std::size_t m = 0; m < kTheirs; ++m)
                theirs[m].push_back({ahead[m].wall - plain.wall, ahead[m].cpu - plain.cpu});
            for (std::size_t l = 0; l < kOurs; ++l)
                ours[l].push_back(runahead_cost(game, our_lines[l].mode));
            core_one.push_back(core_calls_cost(game));
            core_second.push_back(second_core_calls_cost(game));
        }
        const std::string name = game.name;
        all_met &= report(name + " headless fps", our_plain, ra_plain, 1.0, false, true);
        // For reference: our N-frame timed run alone, first frames included, and the 10N one,
        // where they weigh a tenth as much.
        report(name + " fps, our N run (reference)", our_cold, ra_plain, 1.0, false, true);
        report(name + " fps, our 10N run (reference)", our_plain_long, ra_plain, 1.0, false, true);
        for (std::size_t l = 0; l < kOurs; ++l) {
            const bool met = report(name + " " + our_lines[l].name + " ms", ours[l],
                                    theirs[our_lines[l].theirs], 0.9, true, false);
            if (our_lines[l].target) all_met &= met;
        }
        // For reference: the core's own calls of one-instance run-ahead at one frame with the
        // input changing every frame (a hidden frame, a save, the shown frame, a load), against
        // the same RetroArch figure.
        report(name + " run-ahead one, core calls (reference)", core_one, theirs[0], 0.9, true,
               false);
        // For reference: the core's own calls of the second instance while the input holds (one
        // frame of each instance, the picture off on the first and the sound off on the copy),
        // against the same RetroArch figure: the floor under that mode.
        report(name + " run-ahead second, core calls (reference)", core_second, theirs[2], 0.9,
               true, false);
        const Asked questions = questions_while_ahead(game);
        std::printf("%s asks, in %d frames of one-instance run-ahead (reference): "
                    "GET_AUDIO_VIDEO_ENABLE %ld, GET_SAVESTATE_CONTEXT %ld, all commands %ld\n",
                    game.name, kLoopFrames, questions.audio_video, questions.savestate_context,
                    questions.all);
        std::fflush(stdout);
    }
    for (const Game& game : games) {
        if (!only.empty() && only != "rewind" && only != std::string(game.name) + "-rewind")
            continue;
        std::vector<PerFrame> ours, theirs, saves;
        for (int round = 0; round < kRounds; ++round) {
            ours.push_back(push_state_cost(game));
            saves.push_back(serialize_cost(game));
            const PerFrame plain = bench.retroarch_ms(game, {});
            const PerFrame rewinding = bench.retroarch_ms(game, {{"rewind_enable", "true"},
                                                                 {"rewind_buffer_size", "20"},
                                                                 {"rewind_granularity", "1"}});
            if (ours.back().wall < 0 || plain.wall <= 0 || rewinding.wall < 0) {
                std::printf("%s rewind: a run failed\n", game.name);
                fs::remove_all(bench.dir());
                return 1;
            }
            theirs.push_back({rewinding.wall - plain.wall, rewinding.cpu - plain.cpu});
        }
        const std::string name = game.name;
        all_met &= report(name + " rewind capture ms per frame", ours, theirs, 0.5, true, false);
        // For reference: the core's retro_serialize alone, which both programs' captures include.
        report(name + " retro_serialize alone (reference)", saves, theirs, 0.5, true, false);
    }
    fs::remove_all(bench.dir());
    return all_met ? 0 : 1;
}
