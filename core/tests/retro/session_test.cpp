// A game's session over the fake player: the launch file, the pipes, the player's events, the end
// of the session and the play time, quitting and killing.
#include "retro/control.h"
#include "retro/launch.h"
#include "retro/session.h"
#include "session_rig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace vt::retro {
namespace {

using namespace std::chrono_literals;
using test::events_named;
using test::eventually;
using test::SessionRig;
using test::slurp;

// The search goes on after the inserted text, so a replacement that itself contains `from` isn't
// replaced again. `from` must not be empty: an empty text is found at each position, and the loop
// would go on adding `to` without end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// The player's first event in most of the scripts here. Tests that set their own script put it
// first, so that the session counts as playing before the later steps run.
const std::string kStarted = R"(send {"t":"started","core":"Gambatte","fps":59.7,)"
                             R"("sample_rate":32768,"width":160,"height":144})";

TEST(RetroSession, LaunchWritesTheFileStartsThePlayerAndShowsTheRunningGame) {
    SessionRig s;
    s.window.rect = platform::Rect{1920, 0, 3840, 1080};
    {
        // The settings are shared with the session's threads, so they are changed under the lock
        // and before the launch that reads them. The second one, vt_frame_stats, comes back below
        // as the state's frame_stats flag.
        std::lock_guard guard(s.state()->lock);
        s.state()->settings.ra = {{"video_smooth", "true"}, {"vt_frame_stats", "true"}};
    }
    s.play({{"slot", 3}, {"id", "g1"}});

    const fs::path folder = test::log_folder() / "vantrel";
    // The pipe's name holds the process id and the wall clock at the launch. The test's clock
    // stands still between the launch and this line, so reading it again gives the same number;
    // moving it in between would break the comparison.
    const std::string pipe =
        (folder / fmt::format("vantrel-retro-{}-{}", ::getpid(), test::wall_now.load())).string();
    std::string golden = slurp(test::source_tree() / "core/tests/retro/data/launch_game.json");
    // Paths, the process id and the pipe's name differ from run to run, so the golden file holds
    // marks for them. The final line breaks go too, as the launch file is compared as a whole text
    // and ends without one.
    golden = replace_all(golden, "<RETRO>", s.rig.retro().string());
    golden = replace_all(golden, "<ROM>", s.rom.string());
    golden = replace_all(golden, "<INFO>", (s.rig.root() / "retroarch" / "info").string());
    golden = replace_all(golden, "<PID>", std::to_string(::getpid()));
    golden = replace_all(golden, "<PIPE>", pipe);
    while (!golden.empty() && golden.back() == '\n')
        golden.pop_back();
    EXPECT_EQ(slurp(s.rig.retro() / "launch.json"), golden);
    // The mask takes the file type off the mode and leaves the permission bits: 0700 lets the
    // owner in and nobody else, which matters because the pipes lie in this folder.
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The whole list is compared, so this checks the arguments and also that just one player was
    // started.
    EXPECT_EQ(
        s.script.recorded("argv: "),
        std::vector<std::string>{"play --config " + (s.rig.retro() / "launch.json").string()});
    ASSERT_TRUE(eventually([&] { return s.state()->playing.load(); })); // "started" arrived
    EXPECT_TRUE(s.state()->session_active);
    // One call so far: the priority is lowered once for the game. The test of the session's end
    // looks for the matching "normal".
    EXPECT_EQ(s.priority.calls(), std::vector<std::string>{"below_normal"});
    const auto state = test::retro_events().back();
    EXPECT_EQ(state["running"], (Json{{"id", "g1"}, {"since", test::wall_now.load()}}));
    {
        std::lock_guard guard(s.state()->lock);
        EXPECT_TRUE(s.state()->frame_stats);
        EXPECT_EQ(s.state()->running->since, test::wall_now.load());
    }
    EXPECT_TRUE(test::log_lines().end() !=
                std::find(test::log_lines().begin(), test::log_lines().end(),
                          "retro: playing Test Cart (gb) with gambatte in Vantrel's player"));

    // A second launch meanwhile changes nothing.
    EXPECT_EQ(s.call("retro.launch", {{"id", "g1"}}).error(), "A game is already running.");
    EXPECT_EQ(s.script.recorded("argv: ").size(), 1u);
}

// Anything but a whole number of zero or more gives no slot, a number written as text included.
// The last case is 2^33 + 5, which is too big for 32 bits: its low 32 bits are 5, and that is the
// slot expected.
TEST(RetroSession, TheLaunchSlotIsAWholeNumberOfZeroOrMore) {
    struct Case {
        Json slot;
        std::optional<std::uint32_t> expected;
    } cases[] = {{3, 3u},
                 {0, 0u},
                 {-1, std::nullopt},
                 {2.5, std::nullopt},
                 {"3", std::nullopt},
                 {nullptr, std::nullopt},
                 {std::uint64_t(1) << 33 | 5, 5u}};
    for (const auto& c : cases)
        EXPECT_EQ(launch_slot(c.slot), c.expected) << c.slot.dump();
}

// Four threads ask for the same game at once. A refusal with any other sentence is counted in
// neither number, so one start and three refusals also prove that the losers got the right
// message.
TEST(RetroSession, TwoLaunchesAtOnceStartOnePlayer) {
    SessionRig s;
    std::vector<std::thread> callers;
    std::atomic<int> refused{0}, started{0};
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            auto r = s.call("retro.launch", {{"id", "g1"}});
            if (r)
                ++started;
            else if (r.error() == "A game is already running.")
                ++refused;
        });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(refused, 3);
    // A launch can return before the new player has written down its arguments, so the first
    // record is waited for and then the number is checked.
    ASSERT_TRUE(eventually([&] { return !s.script.recorded("argv: ").empty(); }));
    EXPECT_EQ(s.script.recorded("argv: ").size(), 1u);
}

// How sessions end: what becomes the retro error, and what is booked.
TEST(RetroSession, TheEndOfASessionBooksItsTimeAndTellsACrash) {
    // One way for a session to end. The script's steps run once the clocks have moved on by
    // played_ms; `booked` tells whether the time must reach the statistics and their file.
    struct Case {
        const char* name;
        std::vector<std::string> script;
        std::int64_t played_ms;
        std::optional<std::string> error; // "<crash>" for the crash sentence
        bool booked;
    } cases[] = {
        // Each player ends when the test, having moved the clocks, switches fast forward.
        {"exit 0 without ended", {"exit 0"}, 6000, std::nullopt, true},
        {"ended, then exit 1",
         {R"(send {"t":"ended","reason":"core"})", "exit 1"},
         6000,
         std::nullopt,
         true},
        {"error, then death by a signal",
         {R"(send {"t":"error","message":"The core failed."})", "signal 9"},
         6000,
         "The core failed.",
         true},
        {"exit 3 without ended", {"exit 3"}, 6000, "<crash>", true},
        {"4.9 s", {"exit 0"}, 4900, std::nullopt, false},
        {"5 s", {"exit 0"}, 5000, std::nullopt, true},
        {"the wall clock went back", {"exit 0"}, 5000, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig s;
        std::string ending;
        // The steps become one line for the player. The second case, for instance, gives "on
        // fastForward", the ended event, "&&" and "exit 1", so the event is sent before the
        // process ends.
        for (const auto& step : c.script)
            ending += (ending.empty() ? "" : " && ") + step;
        s.script.set({kStarted, "on fastForward " + ending, "serve"});
        {
            std::lock_guard guard(s.state()->lock);
            s.state()->error = "an old error";
        }
        // The test's clock moves by hand, so the value read here is also the start time that the
        // session books. It must be read before the clocks are moved below.
        const std::int64_t start_wall = test::wall_now;
        s.play();
        EXPECT_FALSE(s.state()->error.has_value()); // a start clears it
        // The two clocks are moved apart on purpose. The length of a session follows the steady
        // clock: in the last case the wall clock goes back an hour, and 5 seconds are still
        // booked.
        test::steady_now += c.played_ms;
        if (std::string_view(c.name) == "the wall clock went back")
            test::wall_now -= 3'600'000;
        else
            test::wall_now += c.played_ms;
        ASSERT_TRUE(s.call("retro.fastForward", {{"on", true}}));
        ASSERT_TRUE(s.ended());
        // The event goes out even for a session too short to be booked. Its seconds are cut, not
        // rounded: 4900 ms gives 4.
        const auto ended = events_named("retroEnded");
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0], (Json{{"id", "g1"}, {"seconds", c.played_ms / 1000}}));
        EXPECT_TRUE(eventually([] { return test::retro_events().back()["running"] == nullptr; }));
        std::lock_guard guard(s.state()->lock);
        EXPECT_FALSE(s.state()->running);
        const std::string crash =
            fmt::format("Test Cart stopped unexpectedly (the emulator crashed). Its log is {}.",
                        (s.rig.retro() / "logs" / "vantrel-retro.log").string());
        // The crash sentence is for a bad exit that the player didn't explain. After an "ended"
        // event, exit code 1 is no error, and after an "error" event the player's own message
        // stays, even when a signal ends the process.
        EXPECT_EQ(s.state()->error, c.error && *c.error == "<crash>" ? crash : c.error);
        const auto& games = s.state()->stats.games;
        if (c.booked) {
            ASSERT_TRUE(games.contains("g1"));
            EXPECT_EQ(games.at("g1").seconds, c.played_ms / 1000);
            EXPECT_EQ(games.at("g1").sessions, 1);
            ASSERT_EQ(s.state()->stats.sessions.size(), 1u);
            EXPECT_EQ(s.state()->stats.sessions[0].start, start_wall);
            EXPECT_TRUE(fs::exists(s.rig.retro() / "stats.json"));
        } else {
            EXPECT_FALSE(games.contains("g1"));
            // A session under five seconds changes no statistics, so the file isn't even made.
            EXPECT_FALSE(fs::exists(s.rig.retro() / "stats.json"));
        }
        EXPECT_FALSE(s.state()->playing);
        EXPECT_FALSE(s.state()->session_active);
        EXPECT_EQ(s.priority.calls().back(), "normal");
        EXPECT_GE(s.window.raises, 1);
    }
}

TEST(RetroSession, OddEventLinesAreLoggedAndReadingGoesOn) {
    SessionRig s;
    // The raw strings leave \r and \xff as they stand for the player's script to turn into bytes.
    // A line ending in CR LF is a good event; text after the object, a broken byte and an unknown
    // type make the three bad ones.
    s.script.set({kStarted, R"(send {"t":"toast","text":"crlf"}\r)",
                  R"(send {"t":"toast","text":"one"} trailing)",
                  R"(send {"t":"toast","text":"bad \xff byte"})", R"(send {"t":"nope"})",
                  R"(send {"t":"toast","text":"still read"})", "serve"});
    s.play();
    // The lines are read in order, so once the last toast has arrived the bad lines before it have
    // been dealt with and their log entries can be counted.
    ASSERT_TRUE(eventually([] { return events_named("retroToast").size() >= 2; }));
    EXPECT_EQ(events_named("retroToast"),
              (std::vector<Json>{{{"text", "crlf"}}, {{"text", "still read"}}}));
    const auto lines = test::log_lines();
    const auto logged = [&](const std::string& start) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const auto& l) { return l.starts_with(start); });
    };
    EXPECT_EQ(logged("retro player: bad event "), 3);
    // The broken byte shows up in the log as U+FFFD, whose UTF-8 bytes are EF BF BD, so the log
    // stays valid text.
    EXPECT_EQ(
        logged("retro player: bad event {\"t\":\"toast\",\"text\":\"bad \xEF\xBF\xBD byte\"}"), 1);
    // The pause path still works after the bad byte.
    s.call("retro.pause");
    EXPECT_TRUE(eventually([] { return !events_named("retroPause").empty(); }));
}

TEST(RetroSession, APlayerThatNeverConnectsEndsTheReaderToo) {
    SessionRig s;
    s.script.set({"noconnect 0"});
    // The launch succeeds although the player doesn't connect: it answers for the start of the
    // process, not for the pipes. The failure shows afterwards, as the end of the session.
    ASSERT_TRUE(s.call("retro.launch", {{"id", "g1"}}));
    ASSERT_TRUE(s.ended());
    auto session = s.session();
    EXPECT_FALSE(session);
    EXPECT_FALSE(s.state()->session_active);
    EXPECT_FALSE(s.state()->playing);
    const fs::path folder = test::log_folder() / "vantrel";
    // The pipes' names are removed on another thread, perhaps after the session has ended, so the
    // folder is looked through again until none is left.
    EXPECT_TRUE(eventually([&] {
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().starts_with("vantrel-retro-")) return false;
        return true;
    })); // the names are gone
}

// There is no player process here: the session is driven directly on pipes in a scratch folder,
// which shows that its functions cope with nobody at the other end.
TEST(RetroSession, CommandsBeforeTheConnectOrAfterTheEndAreNotWritten) {
    test::ScratchDir dir;
    auto state = std::make_shared<RetroState>();
    auto session = create_pipes(dir / "p");
    ASSERT_TRUE(session);
    EXPECT_FALSE((*session)->send({Command::Pause{}}));
    // The callback would accept any event, so the refusal comes from the missing connection and
    // not from an answer that didn't fit.
    EXPECT_FALSE((*session)->request(
        {Command::Resume{}}, [](const Event&) { return true; }, 3s));
    EXPECT_FALSE(create_pipes(dir / "p")); // the names exist
    EXPECT_EQ(create_pipes(dir / "p").error(),
              fmt::format("Couldn't make the game's pipe ({})", EADDRINUSE));
    // The reader now waits for a player that won't come. Ending the session has to wake it;
    // otherwise the thread would stay and the pipes' names with it.
    start_player_thread(*session, state);
    end_session(**session, *state); // releases the waiting reader
    EXPECT_TRUE(
        eventually([&] { return (*session)->connected() == false && !fs::exists(dir / "p-cmd"); }));
    EXPECT_FALSE((*session)->send({Command::Pause{}}));
}

TEST(RetroSession, QuitEndsAHungPlayerAfterFourSecondsButNotANewGame) {
    {
        SessionRig s;
        s.script.set({kStarted, "on quit ignore", "serve"});
        s.play();
        // This is the real steady clock, not the test's own, because the grace before a hung
        // player is ended passes in real time. The upper limit of 8 s leaves room for a slow
        // machine.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(s.call("retro.quitGame"));
        EXPECT_TRUE(eventually([&] {
            const auto sent = s.script.recorded("cmd: ");
            return !sent.empty() && sent.back() == R"({"t":"quit"})";
        }));
        ASSERT_TRUE(s.ended());
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, 4s);
        EXPECT_LT(took, 8s);
        const auto lines = test::log_lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) {
            return l.starts_with("retro: ending the game player (pid ");
        }));
    }
    {
        // The first player ends within the grace; a second game is started meanwhile.
        SessionRig s;
        // The grace is cut to 600 ms so that the sleep of 1 s below outlasts it. The first player
        // obeys the quit and is gone before then, which leaves its timer to run out during the
        // second game.
        s.state()->quit_grace = 600ms;
        s.play();
        ASSERT_TRUE(s.call("retro.quitGame"));
        ASSERT_TRUE(s.ended());
        // The second player ignores a quit but would still be ended by force. If the first quit's
        // timer acted on whatever game is running, this one would stop and a second retroEnded
        // event would follow.
        s.script.set({kStarted, "on quit ignore", "serve"});
        s.play();
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(s.running());
        EXPECT_EQ(events_named("retroEnded").size(), 1u);
    }
}

} // namespace
} // namespace vt::retro
