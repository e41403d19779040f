// One "pcgames.steamQr" sign-in whose fake aurelia prints 20,000 mixed lines (the four progress
// kinds, other events, non-JSON text) before its result: from the first line to the reply,
// against the same fake's output read through run_tool_piped with handlers that do nothing.
#include "dispatch/bridge.h"
#include "pcgames/runner.h"
#include "pcgames/signin.h"
#include "pcgames/state.h"
#include "pcgames/stores.h"
#include "support/pcgames/fake_tools.h"
#include "support/scratch.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

namespace pc = vt::pcgames;
using vt::Json;
using Clock = std::chrono::steady_clock;

namespace {

// Keep this a multiple of 8, the number of kinds mixed_lines cycles through: 20,000 lines hold
// 2,500 of each, so the four progress kinds make 10,000, the kLines / 2 that main expects as
// posts.
constexpr int kLines = 20'000;

// The first post's time since the clock's epoch (0 until one came) and the count of posts.
std::atomic<Clock::rep> first_post{0};
std::atomic<long> login_posts{0};

// Picks the sign-in events out of everything posted by searching the text, and answers true for
// other messages too. The shared values are atomic, so posts may come from a thread other than
// main's.
bool record_post(std::int64_t, const vt_message* message) {
    if (message->kind == VT_MESSAGE_STRING &&
        std::string_view(message->text).find("\"pcgamesLogin\"") != std::string_view::npos) {
        // A failed exchange writes the stored time into none, so it has to be a fresh 0 on each
        // call. The exchange succeeds only while first_post is 0, which keeps the first post's
        // time.
        Clock::rep none = 0;
        first_post.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
        ++login_posts;
    }
    return true;
}

// Each element is a line as a string, not a parsed object, so the plain text and the event whose
// name is a number can stand among the others.
Json mixed_lines() {
    const std::vector<std::string> kinds = {
        R"({"event":"qr_challenge","url":"https://s.team/q/1/2"})",
        R"({"event":"qr_scanned"})",
        R"({"event":"guard_required","type":"email"})",
        R"({"event":"awaiting_confirmation","message":"Confirm on your phone"})",
        R"({"event":"progress","percent":12.5,"bytes":1048576})",
        R"({"status":"connecting","attempt":3})",
        "Connecting to the Steam network (cell 42)...",
        R"({"event":7})",
    };
    Json lines = Json::array();
    for (int i = 0; i < kLines; ++i)
        lines.push_back(kinds[std::size_t(i) % kinds.size()]);
    lines.push_back(R"({"event":"result","ok":true,"account":"bench"})");
    return lines;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Takes a count of the clock's own ticks, as first_post and first_line hold it. A start of 0 would
// measure from the clock's epoch.
double since(Clock::rep start) {
    return std::chrono::duration<double, std::milli>(Clock::now() -
                                                     Clock::time_point(Clock::duration(start)))
        .count();
}

} // namespace

int main() {
    vt::test::ScratchDir dir;
    auto state = pc::load_state(dir.path());
    vt::test::install_fake_tools(state->tools.binFolder);
    // The key is the command line that args spells out again below, so the sign-in and the floor
    // read the same output.
    vt::test::use_fake_files(dir.path(),
                             {{"aurelia login --qr --json", {{"stdout", mixed_lines()}}}});
    ::unsetenv("FAKE_CALL_LOG");
    vt::bridge::set_poster(&record_post);
    vt::bridge::set_port(7);
    const auto tool = *pc::tool_path(state->tools.binFolder, "aurelia");
    const std::vector<std::string> args = {"login", "--qr", "--json"};

    std::vector<double> runs, floors;
    for (int round = 0; round < 5; ++round) {
        // Back to 0 before the sign-in starts, or record_post would keep the last round's time.
        first_post = 0;
        login_posts = 0;
        auto done = vt::async::block_on(pc::handle_steam_login(state, std::nullopt));
        // Counted from the first post, which leaves the tool's start-up out; the floor likewise
        // counts from its first line.
        runs.push_back(since(first_post.load()));
        if (!done || login_posts != kLines / 2)
            fmt::print("round {}: {} events, {}\n", round, login_posts.load(),
                       done ? "signed in" : done.error());
        // The Steam refresh the sign-in started ends before the floor's run.
        for (bool busy = true; busy; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
            // The guard ends with the loop's body, before the 5 ms sleep in the loop's header, so
            // the lock is free for the refresh while this thread waits.
            std::lock_guard guard(state->runtime_lock);
            busy = !state->runtime.refreshing.empty();
        }

        std::atomic<Clock::rep> first_line{0};
        // Passed as both handlers, so the first line to reach either one starts the floor's clock.
        auto nothing = [&first_line](std::string_view) {
            Clock::rep none = 0;
            first_line.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
        };
        vt::async::block_on(pc::run_tool_piped(state, tool, args,
                                               pc::tool_env(state->folder, "steam"), std::nullopt,
                                               false, nothing, nothing));
        floors.push_back(since(first_line.load()));
    }
    // If the info file can be read, the process it names is killed so that it doesn't outlive the
    // benchmark.
    if (auto info = pc::read_json_file(state->folder / "aurelia" / "daemon.info"))
        ::kill((*info)["pid"].get<pid_t>(), SIGKILL);
    const double r = median(runs), f = median(floors);
    fmt::print("{} lines (+ the result); median of 5, from the first line to the end\n", kLines);
    fmt::print(
        "steamQr {:7.1f} ms   run_tool_piped with handlers that do nothing {:7.1f} ms   ratio "
        "{:.2f} (target <= 1.5)\n",
        r, f, r / f);
}
