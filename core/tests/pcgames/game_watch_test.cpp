// The game-window watch on a recording desktop: which windows count, the moves (at most 5), the
// one restore and activation of each window, the Steam daemon's children a launch may count, the
// processes of a game in a made-up process list, and a watch over real processes that ends when
// the game does.
#include "pcgames/game_watch.h"
#include "platform/process.h"
#include "play_rig.h"

#include <gtest/gtest.h>

namespace vt::pcgames {
namespace {

using platform::FakeDesktop;
using platform::ProcessEntry;
using platform::TopWindow;

constexpr platform::WindowHandle kApp = 1;
// On the second monitor of the fake's two.
constexpr platform::Rect kRight{2000, 100, 2400, 400};

TopWindow window(platform::WindowHandle handle, std::uint32_t pid, platform::Rect frame = kRight) {
    return {handle, pid, true, false, false, frame, false};
}

TEST(PcGamesScreen, OnlyShownUnownedWindowsOfTheGameFromTwoHundredByOneFiftyCount) {
    FakeDesktop desktop;
    auto owned = window(13, 7), invisible = window(14, 7), tool = window(15, 7);
    owned.owned = true;
    invisible.visible = false;
    tool.tool = true;
    auto minimised = window(18, 7);
    minimised.minimised = true;
    for (const auto& w : {window(10, 7, {0, 0, 200, 150}), window(11, 7, {0, 0, 200, 149}),
                          window(12, 7, {0, 0, 199, 150}), owned, invisible, tool, window(16, 99),
                          window(17, 8, {-300, -10, -100, 140}), minimised})
        desktop.put(w);
    EXPECT_EQ(list_game_windows(desktop, {7, 8}),
              (std::vector<GameWindow>{{10, 7}, {17, 8}, {18, 7, true}}));
    EXPECT_TRUE(list_game_windows(desktop, {}).empty());
}

TEST(PcGamesScreen, WindowsAreMovedAtMostFiveTimesAndBroughtToTheFrontOnce) {
    FakeDesktop desktop;
    desktop.set_app(kApp);
    desktop.put(window(20, 7, {300, 300, 700, 600})); // already on the program's monitor
    desktop.put(window(21, 7), true);                 // moves itself back every time
    auto minimised = window(22, 7);
    minimised.minimised = true;
    desktop.put(minimised);
    WindowCare care;
    care.app = kApp;
    for (int pass = 0; pass < 8; ++pass)
        care_for_windows(desktop, care, list_game_windows(desktop, {7}));
    EXPECT_EQ(desktop.count("place 20"), 0u);
    EXPECT_EQ(desktop.count("place 21"), 5u);
    EXPECT_EQ(care.moved[21], 5u);
    // The minimised one: restored and activated in its first pass, moved in the next.
    const auto log = desktop.log();
    const auto at = [&](const std::string& entry) {
        return std::find(log.begin(), log.end(), entry) - log.begin();
    };
    EXPECT_EQ(desktop.count("restore"), 1u);
    EXPECT_LT(at("restore 22"), at("activate 22"));
    EXPECT_LT(at("activate 22"), at("place 22 760,390,1160,690"));
    EXPECT_EQ(desktop.count("place 22"), 1u);
    for (const char* w : {"activate 20", "activate 21", "activate 22"})
        EXPECT_EQ(desktop.count(w), 1u) << w;

    // Without the program's window nothing is touched.
    FakeDesktop alone;
    alone.put(window(23, 7));
    WindowCare none;
    care_for_windows(alone, none, list_game_windows(alone, {7}));
    EXPECT_TRUE(alone.log().empty());
}

ProcessEntry entry(std::uint32_t pid, std::uint32_t ppid, std::uint64_t start,
                   std::uint32_t group = 0, std::uint32_t session = 0, bool zombie = false) {
    return {pid, ppid, group, start, session, zombie};
}

TEST(PcGamesScreen, ALaunchCountsOnlyTheDaemonsChildrenThatAreItsOwn) {
    // The daemon (50) and its children: 60 older than the launch, 61 and 62 after it, 63 after a
    // later install began, 64 a zombie, 65 another launch's; 70 below 61; 80 a stranger.
    const std::vector<ProcessEntry> entries{
        entry(50, 1, 5),    entry(60, 50, 90),  entry(61, 50, 110),
        entry(62, 50, 120), entry(63, 50, 210), entry(64, 50, 130, 0, 0, true),
        entry(65, 50, 115), entry(70, 61, 111), entry(80, 1, 150)};
    const std::vector<Claimant> claimants{{"play:steam:1", 100}, {"steam:2", 200}};
    EXPECT_EQ(launch_children(entries, 50, "play:steam:1", claimants, {65}),
              (std::vector<std::uint32_t>{61, 62}));
    EXPECT_EQ(launch_children(entries, 50, "steam:2", claimants, {}),
              std::vector<std::uint32_t>{63});
    EXPECT_TRUE(launch_children(entries, 50, "play:steam:9", claimants, {}).empty());
    EXPECT_TRUE(launch_children(entries, 99, "play:steam:1", claimants, {}).empty());

    // The game: the tool's (10) tree and session, the own children with theirs; no zombie, no root.
    const std::vector<ProcessEntry> game{
        entry(10, 1, 100, 10, 10),        entry(11, 1, 101, 11, 10),  entry(12, 11, 102, 11, 10),
        entry(13, 10, 103, 10, 10, true), entry(61, 50, 110, 50, 50), entry(70, 61, 111, 50, 50),
        entry(90, 50, 120, 50, 50)};
    EXPECT_EQ(game_processes(game, {10}, {61}), (ProcessSet{11, 12, 61, 70}));
    EXPECT_EQ(game_processes(game, {10}, {}), (ProcessSet{11, 12}));
    EXPECT_TRUE(game_processes(game, {}, {99}).empty()) << "an own child that is gone";
    // Roots as collected: 10 the same process, 20 gone, 11's id now another's.
    EXPECT_EQ(current_roots(game, {entry(10, 1, 100), entry(20, 1, 50), entry(11, 1, 99)}),
              (std::vector<std::uint32_t>{10, 20}));
}

// Starts count in 10 ms ticks: a launch's list of the children already running tells it from
// one started in its first tick, for itself and for the launch before it.
TEST(PcGamesScreen, AChildStartedJustBeforeALaterLaunchStaysTheEarlierLaunchs) {
    const std::vector<ProcessEntry> entries{entry(50, 1, 5), entry(61, 50, 200), entry(62, 50, 200),
                                            entry(63, 50, 100)};
    const std::vector<Claimant> claimants{{"play:steam:A", 100, {63}},
                                          {"play:steam:B", 200, {61, 63}}};
    EXPECT_EQ(launch_children(entries, 50, "play:steam:A", claimants, {}),
              std::vector<std::uint32_t>{61});
    EXPECT_EQ(launch_children(entries, 50, "play:steam:B", claimants, {}),
              std::vector<std::uint32_t>{62});
}

// A tool that starts a game and stays a moment: the game's window (made known as the game starts)
// is moved and activated once, and the watch ends once the game has.
TEST(PcGamesScreen, TheWatchCaresForTheGamesWindowUntilTheGameEnds) {
    test::PlayRig r;
    r.desktop.set_app(kApp);
    const auto pid_file = r.rig.data() / "game.pid";
    const std::string script = "sleep 2 & echo $! > " + pid_file.string() + "; sleep 0.3";
    auto task = async::spawn([state = r.state, script](async::CancelToken) {
        return run_and_watch(state, "epic", "play:epic:W", "epic:W", "/bin/sh", {"-c", script}, {},
                             WatchPace{50, std::chrono::milliseconds(100),
                                       std::chrono::milliseconds(50),
                                       std::chrono::milliseconds(100)});
    });
    ASSERT_TRUE(test::eventually([&] { return !test::slurp(pid_file).empty(); }));
    const auto game = std::uint32_t(std::stoul(test::slurp(pid_file)));
    r.desktop.put(window(30, game));
    r.desktop.put(window(31, 4'000'000)); // someone else's
    ASSERT_TRUE(test::eventually([&] { return r.desktop.count("activate 30") == 1; }));
    const auto started = std::chrono::steady_clock::now();
    auto run = async::block_on(task.join());
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->success);
    EXPECT_FALSE(test::process_alive(game));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(r.desktop.count("place 30"), 1u);
    EXPECT_EQ(r.desktop.count("activate"), 1u);
    EXPECT_EQ(r.desktop.count("place 31"), 0u);
    std::lock_guard guard(r.state->runtime_lock);
    EXPECT_EQ(r.state->runtime.gamePids["epic:W"].size(), 1u);
}

// daemon.info naming a process that isn't the Steam tool (a pid used again): its children are
// no game's, so the watch ends with the tool and a stop leaves them alone.
TEST(PcGamesScreen, AStaleDaemonPidCountsNoChildren) {
    test::PlayRig r;
    const auto child_file = r.rig.data() / "child.pid";
    platform::SpawnOptions quiet;
    quiet.null_stdio = true;
    auto stranger = platform::Process::spawn({"/usr/bin/python3", "-c",
                                              "import subprocess, time\ntime.sleep(0.3)\n"
                                              "p = subprocess.Popen(['sleep', '600'])\nopen('" +
                                                  child_file.string() +
                                                  "', 'w').write(str(p.pid))\ntime.sleep(600)\n"},
                                             quiet);
    ASSERT_TRUE(stranger) << stranger.error();
    test::touch(r.state->folder / "aurelia" / "daemon.info",
                "{\"pid\":" + std::to_string(stranger->pid()) + "}");
    const auto started = std::chrono::steady_clock::now();
    // A tool that starts nothing: the watch ends at its first pass after the tool has.
    auto run = async::block_on(
        run_and_watch(r.state, "steam", "play:steam:X", "steam:X", "/bin/sleep", {"1"}, {}));
    EXPECT_TRUE(run.success);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    ASSERT_FALSE(test::slurp(child_file).empty());
    const auto child = std::uint32_t(std::stoul(test::slurp(child_file)));
    {
        std::lock_guard guard(r.state->runtime_lock);
        EXPECT_TRUE(r.state->runtime.daemonGames["steam:X"].children.empty());
    }
    EXPECT_TRUE(test::process_alive(child));
    platform::kill_process_tree({stranger->pid()});
    stranger->kill();
    stranger->wait();
}

} // namespace
} // namespace vt::pcgames
