// "retro.cheats" for a Game Boy game whose cheat database folder holds 3,000 .cht files, against
// the floor: a bare listing of the folder plus one read of the chosen file.
// Target: median of 20 at most 2 × the floor.
#include "retro/cheats.h"
#include "retro/state.h"
#include "support/scratch.h"

#include <base/option_files.h>

#include <fmt/format.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

using namespace vt;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Counted runs; the loop in main makes one more and drops it.
constexpr int kRuns = 20;
constexpr int kFiles = 3000;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Takes a copy, so the caller's order stays. With 20 times it returns index 10, the upper of the
// two middle values; an empty vector is not allowed.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Numbers the entries from 0 to cheats - 1, as the count in the first line implies. The code holds
// the index in hex: entry 10 becomes "00A-ABC".
std::string cheat_file(int cheats) {
    std::string text = fmt::format("cheats = \"{}\"\n", cheats);
    for (int i = 0; i < cheats; ++i)
        text += fmt::format("cheat{0}_desc = \"Cheat {0}\"\ncheat{0}_code = \"0{0:02X}-ABC\"\n"
                            "cheat{0}_enable = \"false\"\n",
                            i);
    return text;
}

} // namespace

int main() {
    test::ScratchDir dir;
    ::setenv("VANTREL_RETROARCH_DIR", (dir / "retroarch").c_str(), 1);
    const fs::path db = dir / "retroarch" / "cheats" / "Nintendo - Game Boy";
    for (int i = 0; i < kFiles; ++i)
        write(db / fmt::format("Game Number {} - Part {} (USA).cht", i, i % 7), cheat_file(4));
    // The only file with 50 entries; the others have 4, so the reply's size shows later that this
    // one was chosen.
    write(db / "Bench Cart (USA).cht", cheat_file(50));
    fs::create_directories(dir / "retroarch" / "info");
    // Needs the gambatte info file installed on the machine: copy_file throws when it is absent.
    fs::copy_file("/usr/share/libretro/info/gambatte_libretro.info",
                  dir / "retroarch" / "info" / "gambatte_libretro.info");

    auto state = retro::load_state(dir / "data");
    {
        // Held only while the library is filled; the block ends before handle_cheats gets the same
        // state.
        std::lock_guard guard(state->lock);
        state->library = {retro::Game{.id = "g1",
                                      .title = "Bench Cart",
                                      .system = "gb",
                                      .path = (dir / "roms" / "Bench Cart.gb").string()}};
    }

    std::vector<double> path_ms, floor_ms;
    // Runs 21 passes, floor and path in each, so both sides meet a similar machine load.
    for (int run = 0; run <= kRuns; ++run) {
        auto t = Clock::now();
        // Counts "." and ".." too, so the 3,001 files give 3,003 entries, and the check below asks
        // for at least 3,000.
        std::size_t names = 0;
        if (DIR* d = ::opendir(db.c_str())) {
            while (::readdir(d))
                ++names;
            ::closedir(d);
        }
        auto pairs = retro_common::read_config((db / "Bench Cart (USA).cht").string());
        const double floor = ms_since(t);
        if (names < kFiles || !pairs) return 1;

        t = Clock::now();
        auto reply = retro::handle_cheats(*state, "g1");
        const double path = ms_since(t);
        if (!reply || (*reply)["cheats"].size() != 50) {
            fmt::print("cheats: {}\n", reply ? reply->dump().substr(0, 300) : reply.error());
            return 1;
        }
        // Placed after the checks, so a wrong reply in the first pass still ends the bench.
        if (run == 0) continue; // warm-up
        floor_ms.push_back(floor);
        path_ms.push_back(path);
    }
    const double p = median(path_ms), f = median(floor_ms);
    fmt::print(
        "retro.cheats over {} files {:8.2f} ms   floor {:8.2f} ms   ratio {:.2f} (target <= 2)\n",
        kFiles + 1, p, f, p / f);
    std::ifstream in("/proc/loadavg");
    std::string load;
    std::getline(in, load);
    fmt::print("load {}\n", load);
    // The status tells only that each pass gave the expected reply; a ratio over the target is
    // printed, not returned.
    return 0;
}
