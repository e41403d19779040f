// A game's session with the fake player of the test kit answering at once.
//
// (a) "retro.launch" (core present, speed known) until the player's "started" is applied, against
//     the floor: spawning the same fake on a launch file of our own, accepting its two socket
//     connections and reading its "started" line.
// (b) 200 "retro.saveSlot" round trips (the reply holds the four slots), against the floor: the
//     same command and event lines echoed over a bare Unix-socket pair, plus the four slots'
//     stats a round.
// Targets (median of 5): (a) at most 1.5 × its floor; (b) at most 2 × its floor, its p95 round
// trip at most 3 × the floor's p95. For reference (b) is also set against a floor of its own
// shape, which crosses to the same fake player and back through two bare threads.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "retro/commands.h"
#include "retro/session.h"
#include "retro/state.h"
#include "support/scratch.h"

#include <base/launch.h>
#include <base/messages.h>
#include <base/paths.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/system_executor.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace vt;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 5;
constexpr int kRounds = 200;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double p95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

bool wait_until(auto test, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto until = Clock::now() + limit;
    while (!test()) {
        if (Clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

// Reads one line from the stream.
std::string read_line(platform::PipeStream& stream, std::string& pending) {
    for (;;) {
        if (auto end = pending.find('\n'); end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        char buffer[4096];
        const long n = stream.read(buffer, sizeof buffer);
        if (n <= 0) return {};
        pending.append(buffer, std::size_t(n));
    }
}

// The fake spawned on a launch file of our own (its pipe named `name`), its two connections
// accepted and its "started" line read; `ms` from the spawn to that line.
struct Fake {
    tl::expected<platform::Process, std::string> player;
    tl::expected<platform::PipeStream, int> commands, events;
    std::string pending;
    std::string started;
    double ms = 0;
};

Fake spawn_fake(const fs::path& dir, const retro_common::Launch& base, const std::string& name) {
    retro_common::Launch launch = base;
    const fs::path pipe = dir / name;
    launch.pipe = pipe.string();
    const fs::path file = dir / (name + ".json");
    write(file, retro_common::write_launch_pretty(launch));
    const auto names = retro_common::pipe_names(pipe.string());
    auto commands = platform::PipeListener::create(names.command);
    auto events = platform::PipeListener::create(names.event);
    const auto t = Clock::now();
    Fake fake{platform::Process::spawn({VT_FAKE_RETRO_PLAYER, "play", "--config", file.string()}),
              commands->accept(), events->accept()};
    fake.started = read_line(*fake.events, fake.pending);
    fake.ms = ms_since(t);
    return fake;
}

void quit(Fake& fake) {
    fake.commands->write_all(R"({"t":"quit"})"
                             "\n");
}

// The floor of (a): the fake spawned on our own launch file, its connects accepted and its
// "started" read.
double spawn_floor(const fs::path& dir, const retro_common::Launch& base, int run) {
    Fake fake = spawn_fake(dir, base, fmt::format("floor-{}", run));
    if (!fake.started.starts_with(R"({"t":"started")"))
        fmt::print("floor: no started ({})\n", fake.started);
    quit(fake);
    (void)fake.player->wait();
    return fake.ms;
}

// The floor of (b): each command line echoed as its answer over a socket pair, then the slots'
// four stats, as the core does a round.
std::vector<double> echo_floor(const fs::path& states, const std::string& rom) {
    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    platform::PipeStream core(pair[0]), player(pair[1]);
    std::thread echo([&] {
        ::pthread_setname_np(::pthread_self(), "echo");
        std::string pending;
        for (;;) {
            const std::string line = read_line(player, pending);
            if (line.empty()) return;
            auto command = retro_common::parse_command(line);
            const auto slot = std::get<retro_common::Command::SaveSlot>(command->value).slot;
            player.write_all(
                retro_common::write_event({retro_common::Event::StateSaved{slot, true}}));
        }
    });
    std::vector<double> rounds;
    std::string pending;
    for (int i = 0; i < kRounds; ++i) {
        const auto t = Clock::now();
        core.write_all(retro_common::write_command({retro_common::Command::SaveSlot{2}}));
        auto answer = retro_common::read_event(read_line(core, pending));
        struct stat st {};
        for (std::uint32_t n = 1; n <= 4; ++n) {
            const auto paths = retro_common::state_file_paths(states.string(), rom, n);
            ::stat(paths.state.c_str(), &st);
            ::stat(paths.thumbnail.c_str(), &st);
        }
        rounds.push_back(ms_since(t));
        if (!answer) fmt::print("echo: {}\n", answer.error());
    }
    core.shutdown();
    echo.join();
    return rounds;
}

// For reference, a floor of the session's own shape with nothing of the session in it: the
// caller hands the command to a worker thread, which writes it to the same fake player (another
// process) on its command socket; a reader thread takes the answer from its event socket, runs
// the slots' four stats and wakes the caller. Four wake-ups a round, as ours; the floor above
// has two, and its two threads share a processor more often than not.
std::vector<double> shaped_floor(const fs::path& dir, const retro_common::Launch& base,
                                 const fs::path& states, int run) {
    Fake fake = spawn_fake(dir, base, fmt::format("shaped-{}", run));
    std::mutex lock;
    std::condition_variable work, replied; // one each, so that no wake-up finds nothing to do
    int sent = 0, answered = 0;
    bool stop = false;
    std::thread worker([&] {
        ::pthread_setname_np(::pthread_self(), "shaped-worker");
        std::unique_lock hold(lock);
        for (int done = 0;;) {
            work.wait(hold, [&] { return stop || sent > done; });
            if (stop) return;
            ++done;
            hold.unlock();
            fake.commands->write_all(
                retro_common::write_command({retro_common::Command::SaveSlot{2}}));
            hold.lock();
        }
    });
    std::thread reader([&] {
        ::pthread_setname_np(::pthread_self(), "shaped-reader");
        for (;;) {
            const std::string line = read_line(*fake.events, fake.pending);
            if (line.empty()) return;
            auto answer = retro_common::read_event(line);
            struct stat st {};
            for (std::uint32_t n = 1; n <= 4; ++n) {
                const auto paths = retro_common::state_file_paths(states.string(), base.rom, n);
                ::stat(paths.state.c_str(), &st);
                ::stat(paths.thumbnail.c_str(), &st);
            }
            if (!answer) fmt::print("shaped: {}\n", answer.error());
            {
                std::lock_guard guard(lock);
                ++answered;
            }
            replied.notify_one();
        }
    });
    std::vector<double> rounds;
    for (int i = 0; i < kRounds; ++i) {
        const auto t = Clock::now();
        {
            std::lock_guard guard(lock);
            ++sent;
        }
        work.notify_one();
        std::unique_lock hold(lock);
        replied.wait(hold, [&] { return answered == sent; });
        rounds.push_back(ms_since(t));
    }
    {
        std::lock_guard guard(lock);
        stop = true;
    }
    work.notify_one();
    worker.join();
    quit(fake);
    reader.join();
    (void)fake.player->wait();
    return rounds;
}

} // namespace

int main() {
    test::ScratchDir dir;
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    ::setenv("VANTREL_RETROARCH_DIR", (dir / "retroarch").c_str(), 1);
    const fs::path script = dir / "script.txt";
    write(script,
          "send {\"t\":\"started\",\"core\":\"Gambatte\",\"fps\":59.7,\"sample_rate\":32768,"
          "\"width\":160,\"height\":144}\n"
          "on saveSlot send {\"t\":\"stateSaved\",\"slot\":$slot,\"ok\":true}\n"
          "serve\n");
    ::setenv("VT_FAKE_PLAYER_SCRIPT", script.c_str(), 1);
    bridge::set_poster([](std::int64_t, const vt_message*) { return true; });
    bridge::set_port(1);

    auto state = retro::load_state(dir / "data");
    state->player = VT_FAKE_RETRO_PLAYER;
    const fs::path rom = dir / "roms" / "gb" / "Bench Cart.gb";
    write(rom, std::string(32768, 'x'));
    write(state->folder / "cores" / "gambatte_libretro.so", "core");
    write(state->folder / "benchmarks.json", R"({"gambatte_libretro":0.5})");
    write(state->folder / "states" / "Bench Cart.state1", "s");
    write(state->folder / "states" / "Bench Cart.state1.png", "p");
    {
        std::lock_guard guard(state->lock);
        state->settings.folders = {(dir / "roms").string()};
        state->library = {
            retro::Game{.id = "g1", .title = "Bench Cart", .system = "gb", .path = rom.string()}};
    }
    auto table = std::make_shared<dispatch::CommandTable>();
    table->add_readiness("retro.", "Retro Games isn't ready");
    retro::register_commands(*table, {[state] { return state; }});
    std::shared_ptr<const dispatch::CommandTable> commands = table;
    std::int64_t id = 0;
    // A call as the interface's go: spawned on the runtime, its end run where the call ended.
    auto call = [&](const char* name, Json args) {
        dispatch::Request req{++id, name, std::move(args), ""};
        auto done = std::make_shared<std::promise<Outcome>>();
        auto result = done->get_future();
        asio::co_spawn(
            async::executor(), dispatch::dispatch(commands, std::move(req)),
            asio::bind_executor(asio::system_executor(), [done](std::exception_ptr e, Outcome o) {
                if (e)
                    done->set_exception(e);
                else
                    done->set_value(std::move(o));
            }));
        return result.get();
    };
    auto running = [&] {
        std::lock_guard guard(state->lock);
        return state->running.has_value();
    };

    retro_common::Launch floor_launch;
    floor_launch.rom = rom.string();
    floor_launch.title = "floor";

    std::vector<double> launch_ms, floor_ms, save_ms, echo_ms, save_p95, echo_p95, shaped_ms;
    for (int run = 0; run <= kRuns; ++run) {
        floor_ms.push_back(spawn_floor(dir.path(), floor_launch, run));

        state->playing = false;
        const auto t = Clock::now();
        auto launched = call("retro.launch", {{"id", "g1"}});
        if (!launched) {
            fmt::print("launch: {}\n", launched.error());
            return 1;
        }
        wait_until([&] { return state->playing.load(); });
        launch_ms.push_back(ms_since(t));

        std::vector<double> rounds;
        const auto all = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            const auto r = Clock::now();
            auto slots = call("retro.saveSlot", {{"slot", 2}});
            rounds.push_back(ms_since(r));
            if (!slots || slots->size() != 4) {
                fmt::print("saveSlot: {}\n", slots ? slots->dump() : slots.error());
                return 1;
            }
        }
        save_ms.push_back(ms_since(all));
        save_p95.push_back(p95(rounds));
        const auto echoed = echo_floor(state->folder / "states", rom.string());
        double echo_total = 0;
        for (double e : echoed)
            echo_total += e;
        echo_ms.push_back(echo_total);
        echo_p95.push_back(p95(echoed));
        double shaped_total = 0;
        for (double r : shaped_floor(dir.path(), floor_launch, state->folder / "states", run))
            shaped_total += r;
        shaped_ms.push_back(shaped_total);

        call("retro.quitGame", Json::object());
        wait_until([&] { return !running(); });
        if (run == 0) { // warm-up
            launch_ms.clear(), floor_ms.clear(), save_ms.clear(), echo_ms.clear();
            save_p95.clear(), echo_p95.clear(), shaped_ms.clear();
        }
    }
    const double a = median(launch_ms), af = median(floor_ms);
    const double b = median(save_ms), bf = median(echo_ms);
    const double bp = median(save_p95), bpf = median(echo_p95);
    fmt::print(
        "(a) launch to started {:8.2f} ms   floor {:8.2f} ms   ratio {:.2f} (target <= 1.5)\n", a,
        af, a / af);
    fmt::print(
        "(b) {} saveSlot round trips {:8.2f} ms   floor {:8.2f} ms   ratio {:.2f} (target <= 2)\n",
        kRounds, b, bf, b / bf);
    fmt::print("    p95 round trip {:.3f} ms   floor {:.3f} ms   ratio {:.2f} (target <= 3)\n", bp,
               bpf, bp / bpf);
    const double bs = median(shaped_ms);
    fmt::print("    for reference, a floor of the session's shape {:8.2f} ms   ours / it {:.2f}\n",
               bs, b / bs);
    // Each run's figures: the floor's own spread between runs is what moves the ratio most.
    fmt::print("    runs (b) {:.2f} ms, floor {:.2f} ms, shaped {:.2f} ms\n",
               fmt::join(save_ms, " "), fmt::join(echo_ms, " "), fmt::join(shaped_ms, " "));
    const bool met = a / af <= 1.5 && b / bf <= 2 && bp / bpf <= 3;
    fmt::print("load {}\ntargets: {}\n", load(), met ? "met" : "MISSED");
    return met ? 0 : 2;
}
