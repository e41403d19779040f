// The PC-games state at the size of a large library: 5,000 games over the four stores, 50 queue
// entries and 5,000 play records. Measures (a) the state object written as the "pcgames" event,
// (b) the state file's text as save_state takes it, (c) deserialize_state of that file; the
// floors are nlohmann's dump() of the same documents and a plain Json::parse of the same bytes.
#include "dispatch/bridge.h"
#include "pcgames/state.h"
#include "pcgames/state_file.h"
#include "support/scratch.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace fs = std::filesystem;
using vt::Json;
using Clock = std::chrono::steady_clock;
namespace pc = vt::pcgames;

namespace {

// Times each call on its own, with no warm-up run left out. runs must be at least 1; for an even
// count this takes the upper of the two middle times, so 20 runs give the 11th smallest.
double median_ms(int runs, const std::function<void()>& fn) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto t = Clock::now();
        fn();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

pc::Game make_game(const std::string& store, int i) {
    pc::Game g;
    // The product wraps at 32 bits, and as the multiplier is odd, different i give different ids.
    // The rest is zero padding: i = 1 gives 24 zeros and then 9e3779b1.
    g.id = fmt::format("{:032x}", i * 2654435761u);
    g.store = store;
    g.title = fmt::format("A Game With A Fairly Long Title, Part {}", i);
    g.artCover = fmt::format("https://images.example/cover/{}.jpg", g.id);
    g.artSquare = fmt::format("https://images.example/square/{}.jpg", g.id);
    // Every third game has a logo and the others an empty optional, so both forms get written and
    // read. The empty branch names its type because the two branches need a common one.
    g.artLogo = i % 3 ? std::optional<std::string>()
                      : fmt::format("https://images.example/logo/{}.png", g.id);
    g.artBackground = fmt::format("https://images.example/background/{}.jpg", g.id);
    g.developer = "Studio Élan";
    g.description = "A short description of the game, as the store lists it in its catalogue.";
    // main also picks the store by i % 4, so the installed games are exactly the "epic" ones,
    // 1,250 of the 5,000.
    g.installed = i % 4 == 0;
    if (g.installed) {
        g.installPath = fmt::format("/home/ann/Games/Vantrel/Game {}", i);
        g.installSize = 1'000'000'000ull + i;
        g.version = "1.0.3";
    }
    g.canRunOffline = i % 2 == 0;
    if (i % 5 == 0) g.storePlaytime = i;
    g.storeUrl = fmt::format("https://store.example/p/{}", g.id);
    return g;
}

} // namespace

int main() {
    vt::test::ScratchDir dir;
    auto state = pc::load_state(dir.path());
    // Three stores get an empty JSON object as their sign-in file, while Steam's sign-in is a flag
    // in the saved state. The nested folders must exist before the files are written.
    for (auto signin :
         {"legendary/user.json", "gog/auth.json", "nile_config/nile/current_user.json"}) {
        fs::create_directories((state->folder / signin).parent_path());
        vt::test::spit(state->folder / signin, "{}");
    }
    auto& saved = state->saved;
    saved.steamSignedIn = true;
    const char* stores[] = {"epic", "gog", "amazon", "steam"};
    for (int i = 0; i < 5000; ++i) {
        const std::string store = stores[i % 4];
        auto game = make_game(store, i);
        // The key is built from game.id, so this has to come before the game is moved into its
        // list.
        saved.played[pc::game_key(store, game.id)] = {1'700'000'000'000 + i, i % 600};
        saved.games[store].push_back(std::move(game));
    }
    for (int i = 0; i < 50; ++i) {
        pc::Download d;
        d.store = stores[i % 4];
        // i indexes the store's own list, not the whole library: entry 5 is "gog" and takes that
        // list's sixth game, made with i = 21. Each list holds 1,250 games, so 50 entries stay in
        // range, and no two name the same game.
        d.id = saved.games[d.store][i].id;
        d.title = saved.games[d.store][i].title;
        d.art = saved.games[d.store][i].artSquare;
        d.action = "install";
        // One entry is running, the 16 other multiples of 3 are queued and the remaining 33 are
        // done.
        d.status = i == 0 ? "running" : i % 3 ? "done" : "queued";
        d.percent = i * 1.75;
        d.downloaded = "123.4 MB";
        d.speed = 12.25;
        d.eta = "00:03:12";
        d.size = 4'000'000'000ull;
        d.added = 1'700'000'000'000 + i;
        saved.queue.edit().push_back(std::move(d));
    }
    const int runs = 20;

    // (a) The event: the state object's text inside its message.
    const std::string state_text = pc::build_state_text(*state);
    // Parsed once outside the timing, so the floor only turns a ready document into text, while
    // the measured side also has to gather it from the state.
    const Json state_doc = Json::parse(state_text);
    // event_head leaves the message's object open; the state's text goes in as it is and the last
    // brace closes it.
    double event = median_ms(runs, [&] {
        std::string message = vt::bridge::event_head("pcgames");
        message += pc::build_state_text(*state);
        message += '}';
    });
    double event_floor = median_ms(runs, [&] { auto text = state_doc.dump(); });

    // (b) The state file's text.
    const std::string file_text = pc::serialize_saved(saved);
    const Json file_doc = Json::parse(file_text);
    // The lock is taken inside the timed call, so its cost is part of the figure.
    double save = median_ms(runs, [&] {
        std::lock_guard guard(state->state_lock);
        auto text = pc::serialize_saved(state->saved);
    });
    double save_floor = median_ms(runs, [&] { auto text = file_doc.dump(); });

    // (c) Reading the saved file.
    double read = median_ms(runs, [&] {
        // Reads the text made for (b) from memory, so no disk time is counted. A failure is
        // printed on each run, but the run is still timed.
        auto back = pc::deserialize_state(file_text);
        if (!back) fmt::print("read failed: {}\n", back.error());
    });
    double read_floor = median_ms(runs, [&] { auto doc = Json::parse(file_text); });

    fmt::print("state object {:.1f} MB, state file {:.1f} MB; median of {}\n",
               state_text.size() / 1e6, file_text.size() / 1e6, runs);
    // Each ratio is the measured median over its floor's, so 1.00 would mean no cost beyond the
    // plain JSON work.
    fmt::print("(a) build_state + event  {:7.2f} ms   dump() floor  {:7.2f} ms   ratio {:.2f} "
               "(target <= 2)\n",
               event, event_floor, event / event_floor);
    fmt::print("(b) save_state text      {:7.2f} ms   dump() floor  {:7.2f} ms   ratio {:.2f} "
               "(target <= 1.5)\n",
               save, save_floor, save / save_floor);
    fmt::print("(c) deserialize_state    {:7.2f} ms   parse() floor {:7.2f} ms   ratio {:.2f} "
               "(target <= 3)\n",
               read, read_floor, read / read_floor);
}
