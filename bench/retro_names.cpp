// The "retro" document with thumbnail names matched: 5,000 Game Boy games against a repository
// index of 40,000 names (a tenth of the games matched only by similarity).
//
// Path: "retro.state" (build and dump) right after the thumbnail thread has loaded the index and
// posted, and again warm. Floor, in the same run: the same state with no index (addresses from
// the games' own names). Targets (median of 5): both at most 1.3 × the floor.
//
// Under callgrind each of the three is counted apart (dumps "floor", "first", "warm"):
//   VT_BENCH_RUNS=1 valgrind --tool=callgrind bench/retro_names
// (VT_BENCH_RUNS also writes the name list's cache first, so the warm-up doesn't list).
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "http/client.h"
#include "retro/commands.h"
#include "retro/library_state.h"
#include "retro/state.h"
#include "retro/thumbnails.h"
#include "retro/titles.h"
#include "support/fake_retro_web.h"
#include "support/scratch.h"

#include <fmt/format.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

using namespace vt;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kNames = 40'000;
constexpr int kGames = 5'000;
constexpr int kRuns = 5;
constexpr const char* kRepository = "Nintendo_-_Game_Boy";

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

// Words of five letters or more, so a letter's difference still matches them.
const char* kWords[] = {"Dragon", "Quest",   "Starry",  "Castle", "Racing", "Puzzle", "Knight",
                        "Ocean",  "Magic",   "Super",   "Tennis", "Golfer", "Island", "Warrior",
                        "Shadow", "Crystal", "Robotic", "Jungle", "Space",  "Legend"};

// A title of three words from n, and a number for a few, so keys spread like real names.
std::string title_of(int n) {
    std::string t =
        fmt::format("{} {} {}", kWords[n % 20], kWords[(n / 20) % 20], kWords[(n / 400) % 20]);
    if (n % 7 == 0) t += fmt::format(" {}", 2 + n % 3);
    return t;
}

const char* kRegions[] = {"(USA)", "(Europe)", "(Japan)", "(World)", "(USA) (Rev 1)"};

// The repository's box-art paths: 8,000 titles in five regional dumps each.
std::vector<std::string> listing_paths() {
    std::vector<std::string> paths;
    paths.reserve(kNames * 3);
    for (int i = 0; i < kNames; ++i) {
        const std::string name = title_of(i / 5) + " " + kRegions[i % 5];
        paths.push_back("Named_Boxarts/" + name + ".png");
        paths.push_back("Named_Snaps/" + name + ".png");
        paths.push_back("Named_Titles/" + name + ".png");
    }
    return paths;
}

// Games of the first titles: nine in ten carry a database name of the index (or a dump of it the
// index lacks), one in ten only a file name whose title differs by a letter.
std::vector<retro::Game> library() {
    std::vector<retro::Game> games;
    for (int g = 0; g < kGames; ++g) {
        const int title = (g * 37) % (kNames / 5);
        retro::Game game;
        game.id = fmt::format("{:016x}", g);
        game.system = "gb";
        if (g % 10 == 9) {
            std::string typo = title_of(title);
            typo.insert(3, "x"); // "Dragon" -> "Draxgon": one letter more
            game.title = typo;
            game.path = "/roms/gb/" + typo + " (Germany).gb";
        } else {
            game.title = title_of(title);
            game.dbName = title_of(title) + (g % 3 == 0 ? " (Germany)" : " (Europe)");
            game.path = "/roms/gb/" + *game.dbName + ".gb";
        }
        games.push_back(std::move(game));
    }
    return games;
}

struct Posted {
    std::mutex lock;
    std::condition_variable changed;
    int retro = 0;
};
Posted& posted() {
    static Posted* p = new Posted;
    return *p;
}
bool note_post(std::int64_t, const vt_message* message) {
    if (std::string_view(message->text).starts_with(R"({"t":"e","n":"retro")")) {
        std::lock_guard guard(posted().lock);
        ++posted().retro;
        posted().changed.notify_all();
    }
    return true;
}

} // namespace

int main() {
    test::ScratchDir dir;
    ::setenv("VANTREL_RETROARCH_DIR", (dir / "retroarch").c_str(), 1);
    ::setenv("VANTREL_RETRO_PLAYER", (dir / "vantrel-retro").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    const char* runs_text = std::getenv("VT_BENCH_RUNS");
    const int runs = runs_text ? std::max(1, std::atoi(runs_text)) : kRuns;
    test::FakeThumbnailApi api;
    api.set_repository(kRepository, listing_paths());
    if (runs_text) {
        const auto names =
            *retro::thumbnail_names_from_listing(test::FakeThumbnailApi::listing(listing_paths()));
        fs::create_directories(dir / "data" / "retro");
        test::spit(dir / "data" / "retro" / (std::string("thumbs-") + kRepository + ".json"),
                   Json(names).dump());
    }
    ::setenv("VANTREL_ENDPOINT_THUMBNAILS_API", api.base().c_str(), 1);
    bridge::set_poster(&note_post);
    bridge::set_port(1);

    auto state = retro::load_state(dir / "data");
    state->hand_client(http::Client());
    {
        std::lock_guard guard(state->lock);
        state->library = library();
    }
    auto table = std::make_shared<dispatch::CommandTable>();
    table->add_readiness("retro.", "Retro Games isn't ready");
    retro::register_commands(*table, {[state] { return state; }});
    std::shared_ptr<const dispatch::CommandTable> commands = table;
    std::int64_t id = 0;
    auto timed_state = [&](const char* label) {
        CALLGRIND_ZERO_STATS;
        const auto t = Clock::now();
        dispatch::Request req{++id, "retro.state", Json::object(), ""};
        auto reply = async::block_on(dispatch::dispatch(commands, std::move(req)));
        const std::string text = json::dump(*reply);
        const double ms = ms_since(t);
        CALLGRIND_DUMP_STATS_AT(label);
        return std::pair{ms, text.size()};
    };
    auto drop_index = [&] {
        std::lock_guard guard(state->thumbnail_lock);
        state->thumbnail_indexes.clear();
    };

    std::vector<double> floor, first, warm, fetch;
    int matched_by_similarity = 0;
    for (int run = 0; run <= runs; ++run) {
        drop_index();
        const auto [floor_ms, floor_bytes] = timed_state("floor");
        // The thread lists (the first run) or reads the cache, indexes, warms and posts.
        int before = 0;
        {
            std::lock_guard guard(posted().lock);
            before = posted().retro;
        }
        bridge::clear_last_events();
        const auto f = Clock::now();
        retro::spawn_thumbnail_fetch(state);
        {
            std::unique_lock lock(posted().lock);
            posted().changed.wait(lock, [&] { return posted().retro > before; });
        }
        const double fetch_ms = ms_since(f);
        const auto [first_ms, first_bytes] = timed_state("first");
        const auto [warm_ms, warm_bytes] = timed_state("warm");
        if (run == 0) {
            fmt::print("warm-up: floor {:.1f} ms ({} bytes), listing and index {:.1f} ms, first "
                       "{:.1f} ms, warm {:.1f} ms ({} bytes)\n",
                       floor_ms, floor_bytes, fetch_ms, first_ms, warm_ms, warm_bytes);
            const Json doc = retro::build_state(*state);
            for (int g = 9; g < kGames; g += 10) {
                const std::string box = doc["games"][g]["boxart"];
                if (box.find("Germany") == std::string::npos) ++matched_by_similarity;
            }
            continue;
        }
        floor.push_back(floor_ms);
        first.push_back(first_ms);
        warm.push_back(warm_ms);
        fetch.push_back(fetch_ms);
    }
    const double floor_ms = median(floor), first_ms = median(first), warm_ms = median(warm);
    fmt::print("{} games, {} names; {} of {} similar-only games matched; fetch from the cache "
               "{:.1f} ms (median)\n",
               kGames, kNames, matched_by_similarity, kGames / 10, median(fetch));
    fmt::print("floor {:8.2f} ms\n", floor_ms);
    fmt::print("first {:8.2f} ms   ratio {:.2f} (target <= 1.30)\n", first_ms, first_ms / floor_ms);
    fmt::print("warm  {:8.2f} ms   ratio {:.2f} (target <= 1.30)\n", warm_ms, warm_ms / floor_ms);
    fmt::print("load {}\n", load());
    return 0;
}
