// The retro player's game unpacking against bsdtar (libarchive's own tool) on the same archives,
// in the same run:
// - a zip of a 64 MiB disc image unpacked to disk for a core that opens the file itself, against
//   `bsdtar -xf` into a fresh folder;
// - a 7z of an m3u with four cue/bin discs, the same way;
// - a zipped 4 MiB cartridge image read into memory (and written to the private folder as the
//   player does), against `bsdtar -xOf` of that entry to /dev/null.
// Medians of 5; target: at most 1.1 times the floor each. Ours is the function in this process,
// bsdtar a process (its start-up, about a millisecond, is in its figure). Processor time is given
// beside wall time: ours from the process's rusage, bsdtar's from wait4.
#include "content/game_content.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace ct = vt::retro_player::content;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;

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

double cpu_of(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Timing {
    double wall = -1, cpu = -1;
};

// A tool with standard output into `out`; its wall and processor seconds, negative on failure.
Timing run(std::vector<std::string> arguments, const std::string& out = "/dev/null") {
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Timing t{std::chrono::duration<double>(Clock::now() - start).count(), cpu_of(usage)};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) t.wall = -1;
    return t;
}

// Bytes of four bits' entropy each: deflate and LZMA keep about half.
void write_image(const fs::path& path, std::size_t size, std::uint32_t seed) {
    fs::create_directories(path.parent_path());
    std::vector<char> bytes(size);
    std::uint32_t x = seed;
    for (char& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(0x40 | ((x >> 24) & 0x0F));
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
}

struct Case {
    std::string name;
    fs::path archive;
    vt::retro_player::frontend::SystemInfo core;
    std::vector<std::string> floor; // the bsdtar arguments, "{out}" for the fresh folder
};

bool measure(const Case& c, const fs::path& scratch) {
    std::vector<double> ours_wall, ours_cpu, floor_wall, floor_cpu;
    for (int round = 0; round < kRounds; ++round) {
        {
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            const auto start = Clock::now();
            auto content = ct::unpack_archive(c.archive.string(), c.core);
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            getrusage(RUSAGE_SELF, &after);
            if (!content) {
                std::fprintf(stderr, "%s: %s\n", c.name.c_str(), content.error().c_str());
                return false;
            }
            ours_wall.push_back(wall);
            ours_cpu.push_back(cpu_of(after) - cpu_of(before));
        } // the folder goes here, untimed
        const fs::path out = scratch / ("bsdtar-" + std::to_string(round));
        fs::create_directories(out);
        std::vector<std::string> arguments;
        for (const std::string& a : c.floor)
            arguments.push_back(a == "{out}" ? out.string() : a);
        const Timing t = run(arguments);
        if (t.wall < 0) {
            std::fprintf(stderr, "%s: bsdtar failed\n", c.name.c_str());
            return false;
        }
        floor_wall.push_back(t.wall);
        floor_cpu.push_back(t.cpu);
        fs::remove_all(out);
    }
    const double ratio = median(ours_wall) / median(floor_wall);
    const double cpu_ratio = median(ours_cpu) / median(floor_cpu);
    const bool met = ratio <= 1.1;
    std::printf("%s: ours %.1f ms (%.1f ms cpu), bsdtar %.1f ms (%.1f ms cpu), ratio %.3f "
                "(cpu %.3f, target <= 1.1) %s, load %s\n",
                c.name.c_str(), median(ours_wall) * 1e3, median(ours_cpu) * 1e3,
                median(floor_wall) * 1e3, median(floor_cpu) * 1e3, ratio, cpu_ratio,
                met ? "met" : "MISSED", load().c_str());
    return met;
}

} // namespace

// `retro_content --keep <folder>` makes the archives there and stops; `retro_content --unpack
// <archive>` unpacks one for the disc core once (both for callgrind beside bsdtar).
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--unpack") {
        vt::retro_player::frontend::SystemInfo core;
        core.valid_extensions = {"cue", "bin", "m3u", "chd", "iso"};
        core.need_fullpath = true;
        const auto content = ct::unpack_archive(argv[2], core);
        if (!content) std::fprintf(stderr, "%s\n", content.error().c_str());
        return content ? 0 : 1;
    }
    const bool keep = argc == 3 && std::string(argv[1]) == "--keep";
    char tmpl[] = "/tmp/vt-bench-content-XXXXXX";
    if (!keep && !mkdtemp(tmpl)) return 2;
    const fs::path dir = keep ? fs::path(argv[2]) : fs::path(tmpl);
    fs::create_directories(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);

    // The archives, made before any timing.
    const fs::path big = dir / "big", discs = dir / "discs", cart = dir / "cart";
    write_image(big / "Game.iso", std::size_t{64} << 20, 1);
    fs::create_directories(discs);
    {
        std::ofstream m3u(discs / "Game.m3u");
        for (int d = 1; d <= 4; ++d) {
            const std::string stem = "Game (Disc " + std::to_string(d) + ")";
            m3u << stem << ".cue\n";
            std::ofstream(discs / (stem + ".cue"))
                << "FILE \"" << stem << ".bin\" BINARY\n  TRACK 01 MODE2/2352\n"
                << "    INDEX 01 00:00:00\n";
            write_image(discs / (stem + ".bin"), std::size_t{8} << 20,
                        static_cast<std::uint32_t>(d + 1));
        }
    }
    write_image(cart / "Game.gba", std::size_t{4} << 20, 9);
    const auto pack = [&](const fs::path& folder, const fs::path& archive, const char* command) {
        return std::system(("cd '" + folder.string() + "' && " + command + " '" + archive.string() +
                            "' . >/dev/null")
                               .c_str()) == 0;
    };
    if (!pack(big, dir / "Big.zip", "zip -qr") || !pack(discs, dir / "Discs.7z", "7zz a") ||
        !pack(cart, dir / "Cart.zip", "zip -qr")) {
        std::fprintf(stderr, "zip or 7zz failed\n");
        return 2;
    }
    std::printf("archives: Big.zip %.1f MiB (64 MiB image), Discs.7z %.1f MiB (4 x 8 MiB), "
                "Cart.zip %.1f MiB (4 MiB)\n",
                double(fs::file_size(dir / "Big.zip")) / (1 << 20),
                double(fs::file_size(dir / "Discs.7z")) / (1 << 20),
                double(fs::file_size(dir / "Cart.zip")) / (1 << 20));

    if (keep) return 0;

    vt::retro_player::frontend::SystemInfo disc_core;
    disc_core.library_name = "VtTestCore";
    disc_core.valid_extensions = {"cue", "bin", "m3u", "chd", "iso"};
    disc_core.need_fullpath = true;
    vt::retro_player::frontend::SystemInfo cart_core;
    cart_core.library_name = "mGBA";
    cart_core.valid_extensions = {"gba", "gb"};
    const std::vector<Case> cases = {
        {"64 MiB zip to disk",
         dir / "Big.zip",
         disc_core,
         {"bsdtar", "-xf", (dir / "Big.zip").string(), "-C", "{out}"}},
        {"7z of four discs to disk",
         dir / "Discs.7z",
         disc_core,
         {"bsdtar", "-xf", (dir / "Discs.7z").string(), "-C", "{out}"}},
        {"4 MiB zip into memory",
         dir / "Cart.zip",
         cart_core,
         {"bsdtar", "-xOf", (dir / "Cart.zip").string(), "Game.gba"}},
    };
    bool all_met = true;
    for (const Case& c : cases)
        all_met = measure(c, dir) && all_met;
    fs::remove_all(dir);
    return all_met ? 0 : 1;
}
