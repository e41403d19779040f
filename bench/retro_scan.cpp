// The retro library scan and the "retro" document at library size.
//
// Scan: "retro.setFolders" on a generated tree of 20,000 files in 400 folders (a fifth of them in
// cue/bin sets with an m3u playlist each) until "retro" says scanning false, against the floor:
// a bare recursive std::filesystem walk that stats every file and reads every playlist once.
// State: "retro.state" (the build and the reply's dump) with 20,000 games and 5,000 sessions,
// against the same document written by a floor that does the same work: the core keeps the
// games array's text between builds while the library, its stats and the thumbnails are as they
// were (a change count says whether they are), so the floor reuses that array's text, made
// once, and dumps the rest of the document around it with nlohmann.
// Targets (median of 5): scan at most 2 × its floor, state at most 1.5 × its floor.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "retro/commands.h"
#include "retro/library_state.h"
#include "retro/scan.h"
#include "retro/state.h"
#include "support/scratch.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <vector>

using namespace vt;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFolders = 400;
constexpr int kFilesPerFolder = 50;
constexpr int kDiscFolders = kFolders / 5; // the cue/bin and m3u sets
constexpr int kRuns = 5;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void write(const fs::path& file, const std::string& text = "") {
    std::ofstream(file, std::ios::binary) << text;
}

// 400 folders of 50 files: 80 PlayStation folders of ten two-disc sets (two cues, two bins and
// an m3u each), 320 cartridge folders of four systems.
void make_tree(const fs::path& roms) {
    const char* systems[] = {"SNES", "Game Boy Advance", "Genesis", "gb"};
    const char* exts[] = {"sfc", "gba", "md", "gb"};
    for (int f = 0; f < kFolders; ++f) {
        if (f < kDiscFolders) {
            const auto dir = roms / "PlayStation" / fmt::format("Set {:03}", f);
            fs::create_directories(dir);
            for (int s = 0; s < kFilesPerFolder / 5; ++s) {
                const auto game = fmt::format("Quest {} (USA)", f * 10 + s);
                std::string m3u;
                for (int d = 1; d <= 2; ++d) {
                    const auto disc = fmt::format("{} (Disc {})", game, d);
                    write(dir / (disc + ".cue"),
                          fmt::format("FILE \"{}.bin\" BINARY\n  TRACK 01 MODE2/2352\n"
                                      "    INDEX 01 00:00:00\n",
                                      disc));
                    write(dir / (disc + ".bin"));
                    m3u += disc + ".cue\n";
                }
                write(dir / (game + ".m3u"), m3u);
            }
            continue;
        }
        const int k = f % 4;
        const auto dir = roms / systems[k] / fmt::format("Shelf {:03}", f);
        fs::create_directories(dir);
        for (int i = 0; i < kFilesPerFolder; ++i)
            write(dir / fmt::format("Game {} of shelf {} (Europe) [!].{}", i, f, exts[k]));
    }
}

// The floor: every file stat'ed, every playlist read once.
std::size_t bare_walk(const fs::path& roms) {
    std::size_t bytes = 0;
    for (auto it = fs::recursive_directory_iterator(roms); it != fs::recursive_directory_iterator();
         ++it) {
        const auto status = fs::status(it->path());
        if (!fs::is_regular_file(status)) continue;
        bytes += fs::file_size(it->path());
        const auto ext = it->path().extension();
        if (ext == ".cue" || ext == ".m3u") {
            std::ifstream in(it->path(), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            bytes += text.size();
        }
    }
    return bytes;
}

// A poster that keeps nothing: it only notes the "retro" event that ends a scan ("scanning" comes
// before the games), so the wait costs the scan no copies of the library-sized messages.
struct ScanEnd {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};
ScanEnd& scan_end() {
    static ScanEnd* end = new ScanEnd;
    return *end;
}
bool note_post(std::int64_t, const vt_message* message) {
    const std::string_view text = message->text;
    if (text.starts_with(R"({"t":"e","n":"retro","v":{)") &&
        text.substr(0, 4096).find(R"("scanning":false)") != std::string_view::npos) {
        std::lock_guard guard(scan_end().lock);
        scan_end().done = true;
        scan_end().changed.notify_all();
    }
    return true;
}

std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

int main() {
    test::ScratchDir dir;
    const auto roms = dir / "roms";
    make_tree(roms);
    ::setenv("VANTREL_RETROARCH_DIR", (dir / "retroarch").c_str(), 1);
    ::setenv("VANTREL_RETRO_PLAYER", (dir / "vantrel-retro").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    bridge::set_poster(&note_post);
    bridge::set_port(1);

    auto state = retro::load_state(dir / "data");
    auto table = std::make_shared<dispatch::CommandTable>();
    table->add_readiness("retro.", "Retro Games isn't ready");
    retro::register_commands(*table, {[state] { return state; }});
    std::shared_ptr<const dispatch::CommandTable> commands = table;
    std::int64_t id = 0;
    auto call = [&](const char* name, Json args) {
        dispatch::Request req{++id, name, std::move(args), ""};
        return async::block_on(dispatch::dispatch(commands, std::move(req)));
    };
    const Json folders = {{"folders", {roms.string()}}};

    // One scan first: it makes the new folder's system folders and warms the page cache.
    std::vector<double> scan, floor;
    for (int run = 0; run <= kRuns; ++run) {
        bridge::clear_last_events();
        scan_end().done = false;
        const auto t = Clock::now();
        if (!call("retro.setFolders", folders)) return 1;
        {
            std::unique_lock lock(scan_end().lock);
            scan_end().changed.wait(lock, [] { return scan_end().done; });
        }
        const double scanned = ms_since(t);
        const auto f = Clock::now();
        const auto bytes = bare_walk(roms);
        const double walked = ms_since(f);
        if (run == 0) {
            fmt::print("warm-up: scan {:.1f} ms, walk {:.1f} ms ({} bytes)\n", scanned, walked,
                       bytes);
            continue;
        }
        scan.push_back(scanned);
        floor.push_back(walked);
    }
    // Where the scan's time goes: the walk and matching, the library save, one publication.
    {
        std::vector<std::string> list = {roms.string()};
        auto t = Clock::now();
        auto scanned = retro::scan_library(*state, list);
        const double walk_ms = ms_since(t);
        t = Clock::now();
        retro::save_library(state->folder, "library.json", scanned);
        const double save_ms = ms_since(t);
        t = Clock::now();
        const std::string text = retro::state_text(*state);
        const double build_ms = ms_since(t);
        const Json doc = Json::parse(text);
        t = Clock::now();
        const std::string dumped = json::dump(doc);
        const double dump_ms = ms_since(t);
        bridge::clear_last_events();
        t = Clock::now();
        retro::publish_state(state);
        fmt::print("parts: scan_library {:.1f} ms, save_library {:.1f} ms, state_text {:.1f} ms, "
                   "dump {:.1f} ms ({} bytes), one publication {:.1f} ms\n",
                   walk_ms, save_ms, build_ms, dump_ms, dumped.size(), ms_since(t));
    }
    std::size_t games = 0;
    {
        std::lock_guard guard(state->lock);
        games = state->library.size();
        for (int i = 0; i < 5'000; ++i) {
            const auto& g = state->library[static_cast<std::size_t>(i * 7) % games];
            const std::int64_t start = 1'700'000'000'000 + std::int64_t(i) * 3'600'000;
            state->stats.sessions.push_back({g.id, start, start + 1'800'000});
            auto& s = state->stats.games[g.id];
            s.seconds += 1800;
            s.sessions += 1;
            s.last_played = start + 1'800'000;
        }
        state->games_changed();
    }
    fmt::print("library: {} games, 5000 sessions; load {}\n", games, load());
    const double scan_ms = median(scan), floor_ms = median(floor);
    fmt::print("scan  {:8.1f} ms   floor {:8.1f} ms   ratio {:.2f} (target <= 2.00)\n", scan_ms,
               floor_ms, scan_ms / floor_ms);

    // "retro.state" as a request answers it: the row writes its text, which is posted as it
    // stands. The floor splices the games array's kept text into the dump of the rest.
    auto request_text = [&] {
        dispatch::Request req{++id, "retro.state", Json::object(), ""};
        auto answer = async::block_on(dispatch::call_task(commands, nullptr, std::move(req)));
        if (const auto* written = std::get_if<dispatch::JsonText>(&answer)) return written->text;
        const auto& outcome = std::get<Outcome>(answer);
        return outcome ? json::dump(*outcome) : std::string();
    };
    Json rest = Json::parse(request_text());
    const std::string games_kept = json::dump(rest["games"]);
    rest.erase("games");
    std::vector<double> built, dumped;
    for (int run = 0; run < kRuns; ++run) {
        const auto t = Clock::now();
        const std::string text = request_text();
        built.push_back(ms_since(t));
        const auto d = Clock::now();
        std::string again = json::dump(rest);
        again.insert(1, R"("games":)" + games_kept + ',');
        dumped.push_back(ms_since(d));
        if (again.size() != text.size()) {
            fmt::print(stderr, "retro_scan: the floor wrote {} bytes, the core {}\n", again.size(),
                       text.size());
            return 1;
        }
    }
    const double state_ms = median(built), dump_ms = median(dumped);
    fmt::print("state {:8.1f} ms   floor {:8.1f} ms   ratio {:.2f} (target <= 1.50)\n", state_ms,
               dump_ms, state_ms / dump_ms);
    fmt::print("load {}\n", load());
    return 0;
}
