// The remote layer's input path on the host's window thread, record by record: a remote's menu
// arrows and OK (consumer usages, each press and release handled in full: the virtual clock moves
// 151 ms between records, past the repeat window) and its air mouse's movements, through the
// function behind vt_remote_input. The floor, measured in the same run for each button record:
// one hash look-up of the handle's id, then nlohmann building and dumping the
// {"id", "action", "down"} event. The log's lines go where the program sends them (the remote
// log, written by its own thread, in a scratch runtime folder): without the program's routing
// each press's line was written to standard error on the measured path. Usage: remote_input
// [records]
#include "dispatch/bridge.h"
#include "remote_bench.h"
#include "remotes/raw_input.h"
#include "remotes/registration.h"
#include "runtime/clock.h"
#include "startup/log_routes.h"

#include <vantrel_core.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <vector>

using namespace vt;
using bench::count_post;
using bench::figures;
using bench::posted;
using bench::SteppedClock;
using Clock = std::chrono::steady_clock;

namespace {

vt_remote_record make(std::uint64_t handle, std::uint32_t kind, std::uint32_t code, int value) {
    vt_remote_record r{};
    r.size = sizeof r;
    r.kind = kind;
    r.device = handle;
    r.code = code;
    r.value = value;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 100'000;
    unsetenv("DISPLAY"); // the interface's focus report decides: in front
    char runtime[] = "/tmp/vt-bench-remote-input-XXXXXX";
    if (!::mkdtemp(runtime)) return 1;
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    startup::install_log_routes();
    bridge::set_poster(&count_post);
    bridge::set_port(1);
    SteppedClock clock;
    async::ScopedClock in_use(clock);
    remotes::Remotes registry;
    remotes::RawLayer layer(registry);
    remotes::start(layer);
    const char* remote = R"({"handle":1,"kind":3,"bus":"bluetooth","vendor":4660,"product":1,)"
                         R"("name":"Living Room Remote","path":"/dev/input/event1","startup":true,)"
                         R"("usages":[[12,65],[12,66],[12,67],[12,68],[12,69],[12,233]]})";
    const char* air = R"({"handle":2,"kind":1,"bus":"bluetooth","vendor":4660,"product":1,)"
                      R"("name":"Living Room Remote","path":"/dev/input/event2","startup":true})";
    remotes::on_device_change(layer, remote, true);
    remotes::on_device_change(layer, air, true);

    // The floor's table: the handle's id, as the path's device table keeps it.
    const std::unordered_map<std::uint64_t, std::string> ids = {
        {1, "bluetooth:1234:0001:living room remote"}};
    const char* const actions[] = {"up", "down", "left", "right", "select"};
    const std::uint32_t usages[] = {0x42, 0x43, 0x44, 0x45, 0x41};

    std::vector<double> buttons, floors, moves;
    std::size_t floor_bytes = 0;
    std::uint64_t answers = 0;
    for (int i = 0; i < records; ++i) {
        clock.t += std::chrono::milliseconds(151);
        // Three movements for every two button transitions.
        const int slot = i % 5;
        const bool move = slot < 3;
        const int b = (i / 5) % 5;
        const bool down = slot == 3;
        const vt_remote_record r =
            move ? make(2, VT_REMOTE_MOUSE, 0, slot - 1 ? 3 : -2)
                 : make(1, VT_REMOTE_USAGE, 0x0C << 16 | usages[b], down ? 1 : 0);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(&r),
                                                  sizeof r);
        auto t = Clock::now();
        answers += remotes::handle_raw_input(layer, bytes);
        const double path = std::chrono::duration<double, std::micro>(Clock::now() - t).count();
        (move ? moves : buttons).push_back(path);
        if (move) continue;
        t = Clock::now();
        const auto& id = ids.find(r.device)->second;
        const std::string event =
            json::dump(Json{{"id", id}, {"action", actions[b]}, {"down", down}});
        floor_bytes += event.size();
        floors.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
    }
    const auto p = figures(buttons), f = figures(floors), m = figures(moves);
    fmt::print("{} records: {} button transitions, {} movements; {} messages posted, answers {}\n",
               records, buttons.size(), moves.size(), posted, answers);
    fmt::print("buttons   median {:.3f} us, p95 {:.3f} us\n", p.median, p.p95);
    fmt::print("floor     median {:.3f} us, p95 {:.3f} us ({} bytes of events)\n", f.median, f.p95,
               floor_bytes);
    fmt::print("movements median {:.3f} us, p95 {:.3f} us\n", m.median, m.p95);
    fmt::print("ratios: buttons median {:.2f} (target <= 2), p95 {:.2f} (target <= 3); "
               "movements median {:.2f} (target <= 0.5)\n",
               p.median / f.median, p.p95 / f.p95, m.median / f.median);
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
    return 0;
}
