// Launching and stopping games through the fake store tools (python3 stand-ins whose "game" is a
// python3 child left running): the refusals, one task a game, the launcher exiting before its
// game, the end steps' play time and error rule on a moved clock, and stops that end the tool
// and the game (for Steam, only this launch's children of the daemon).
#include "pcgames/game_watch.h"
#include "pcgames/launch.h"
#include "pcgames/steam.h"
#include "play_rig.h"
#include "runtime/clock.h"

#include <gtest/gtest.h>

namespace vt::pcgames {
namespace {

using test::events_named;
using test::PlayRig;
using test::process_alive;

Json ended(const std::string& store, const std::string& id, Json error = nullptr) {
    Json value = Json::object();
    value["store"] = store;
    value["id"] = id;
    value["error"] = std::move(error);
    return value;
}

// The game entry of the last "pcgames" event.
Json last_entry(const std::string& id) {
    const auto events = test::pcgames_events();
    if (events.empty()) return nullptr;
    for (const auto& game : events.back()["games"])
        if (game["id"] == id) return game;
    return nullptr;
}

TEST(PcGamesLaunch, RefusalsAndASecondLaunchWhilePlaying) {
    PlayRig r;
    r.add("epic", "E0", false, "/somewhere/that/exists");
    EXPECT_EQ(r.rig.text("pcgames.launch", {{"store", "epic"}, {"id", "nope"}}),
              "error: That game isn't in the library");
    EXPECT_EQ(r.rig.text("pcgames.launch", {{"store", "epic"}, {"id", "E0"}}),
              "error: Install the game first");
    EXPECT_EQ(r.rig.text("pcgames.launch", {{"id", "E0"}}), "error: missing store");
    EXPECT_EQ(r.rig.text("pcgames.launch", {{"store", "epic"}}), "error: missing id");
    EXPECT_TRUE(test::pcgames_events().empty());

    r.add("epic", "E1");
    r.scenario({{"legendary launch E1", {{"game", {{"seconds", 3}}}}}});
    EXPECT_EQ(r.rig.text("pcgames.launch", {{"store", "epic"}, {"id", "E1"}}), "null");
    EXPECT_TRUE(r.playing("epic:E1"));
    const auto posted = test::Capture::instance().texts().size();
    EXPECT_EQ(r.rig.text("pcgames.launch", {{"store", "epic"}, {"id", "E1"}}), "null");
    EXPECT_EQ(test::Capture::instance().texts().size(), posted)
        << "the second launch posts nothing";
    ASSERT_TRUE(test::eventually([&] { return !events_named("pcgameEnded").empty(); },
                                 std::chrono::seconds(20)));
    EXPECT_EQ(r.argvs("legendary").size(), 1u) << "one task for both launches";
    EXPECT_EQ(events_named("pcgameEnded"), std::vector<Json>{ended("epic", "E1")});
}

// The launcher starts the game (which moves to a group of its own) and exits at once: the game is
// re-parented, yet its session keeps it the game's until it ends.
TEST(PcGamesLaunch, TheGameOutlivesItsLauncherAndEndsThePlayOnce) {
    PlayRig r;
    test::touch(r.state->folder / "legendary" / "user.json", R"({"displayName":"P"})");
    r.add("epic", "E1");
    r.scenario({{"legendary launch E1", {{"game", {{"seconds", 4}, {"own_group", true}}}}}});
    EXPECT_EQ(r.rig.text("pcgames.launch", {{"store", "epic"}, {"id", "E1"}}), "null");
    EXPECT_EQ(last_entry("E1")["playing"], true);
    const auto last_at_launch = r.played("epic:E1").last;
    EXPECT_GT(last_at_launch, 0);

    ASSERT_TRUE(test::eventually([&] { return r.games().size() == 1; }));
    const auto game = r.games().front();
    // The launcher has gone; the game runs and the launch goes on.
    ASSERT_TRUE(test::eventually([&] {
        std::lock_guard guard(r.state->tools.running_lock);
        return r.state->tools.running.empty();
    }));
    EXPECT_TRUE(process_alive(game));
    EXPECT_TRUE(r.playing("epic:E1"));
    {
        std::lock_guard guard(r.state->runtime_lock);
        EXPECT_EQ(r.state->runtime.gamePids["epic:E1"].size(), 1u);
    }
    EXPECT_TRUE(events_named("pcgameEnded").empty());

    ASSERT_TRUE(test::eventually([&] { return !events_named("pcgameEnded").empty(); },
                                 std::chrono::seconds(20)));
    EXPECT_FALSE(process_alive(game));
    EXPECT_FALSE(r.playing("epic:E1"));
    EXPECT_EQ(events_named("pcgameEnded"), std::vector<Json>{ended("epic", "E1")});
    const auto names = test::event_names();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.back(), "pcgameEnded");
    EXPECT_EQ(names[names.size() - 2], "pcgames");
    EXPECT_EQ(last_entry("E1")["playing"], false);
    EXPECT_EQ(std::count(names.begin(), names.end(), "pcgames"), 2) << "one at launch, one at end";
    EXPECT_EQ(r.played("epic:E1").minutes, 0);
    EXPECT_GE(r.played("epic:E1").last, last_at_launch);
    std::lock_guard guard(r.state->runtime_lock);
    EXPECT_FALSE(r.state->runtime.gamePids.contains("epic:E1"));
}

TEST(PcGamesLaunch, EachStoresToolGetsItsArgumentsAndAQuickFailureIsReported) {
    PlayRig r;
    r.add("epic", "E1");
    r.add("gog", "G1", true, "/games/G1");
    r.add("gog", "G2");
    r.add("amazon", "A1");
    r.add("steam", "S1");
    r.scenario({{"legendary launch E1",
                 {{"stderr", {"[cli] ERROR: Game is out of date", "bye"}}, {"exit", 1}}}});
    for (const auto& [store, id] : std::vector<std::pair<std::string, std::string>>{
             {"epic", "E1"}, {"gog", "G1"}, {"gog", "G2"}, {"amazon", "A1"}, {"steam", "S1"}}) {
        test::Capture::instance().clear();
        EXPECT_EQ(r.rig.text("pcgames.launch", {{"store", store}, {"id", id}}), "null");
        ASSERT_TRUE(test::eventually([&] { return !events_named("pcgameEnded").empty(); },
                                     std::chrono::seconds(20)))
            << id;
        const auto error = events_named("pcgameEnded").front()["error"];
        if (id == "E1")
            EXPECT_EQ(error, "Game is out of date");
        else if (id == "G2")
            EXPECT_EQ(error, "The game's folder is missing");
        else
            EXPECT_EQ(error, nullptr) << id;
    }
    EXPECT_EQ(r.argvs("legendary"), std::vector<Json>{Json::array({"launch", "E1"})});
    const auto auth = (r.state->folder / "gog" / "auth.json").string();
    EXPECT_EQ(r.argvs("gogdl"),
              std::vector<Json>{Json::array({"--auth-config-path", auth, "launch", "/games/G1",
                                             "G1", "--platform", "windows"})});
    EXPECT_EQ(r.argvs("nile"), std::vector<Json>{Json::array({"launch", "A1"})});
    EXPECT_EQ(r.argvs("aurelia"),
              (std::vector<Json>{Json::array({"daemon"}), Json::array({"play", "S1", "--json"})}));
    // The GOG game without a folder still had its time of play set at both ends.
    EXPECT_GT(r.played("gog:G2").last, 0);
    EXPECT_EQ(r.played("gog:G2").minutes, 0);
}

TEST(PcGamesLaunch, TheEndStepsCountWholeMinutesAndReportOnlyAQuickFailure) {
    test::PcGamesRig rig;
    auto& state = rig.load();
    async::ManualClock clock;
    async::ScopedClock use(clock);
    ToolRun failed{"", "ERROR: it broke\n"};
    ToolRun stopped = failed;
    stopped.stopped = true;
    ToolRun fine;
    fine.success = true;
    struct Case {
        int ms;
        LaunchOutcome outcome;
        Json error;
        std::int64_t minutes; // the total so far
    };
    const Case cases[] = {
        {59'999, failed, nullptr, 0}, // 59 s: no minute, and no error after 15 s either
        {120'000, fine, nullptr, 2},
        {14'999, failed, "It broke", 2},
        {15'000, failed, nullptr, 2},
        {100, stopped, nullptr, 2},
        {100, tl::unexpected(std::string("Unknown store")), "Unknown store", 2},
    };
    for (const auto& c : cases) {
        test::Capture::instance().clear();
        const auto started = async::now();
        clock.advance(std::chrono::milliseconds(c.ms));
        finish_launch(state, "epic", "E1", "epic:E1", c.outcome, started);
        const auto events = events_named("pcgameEnded");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events.front(), ended("epic", "E1", c.error)) << c.ms;
        std::lock_guard guard(state.state_lock);
        EXPECT_EQ(state.saved.played["epic:E1"].minutes, c.minutes) << c.ms;
        EXPECT_GT(state.saved.played["epic:E1"].last, 0);
    }
    // A start the clock hasn't reached yet counts as no time at all.
    finish_launch(state, "epic", "E1", "epic:E1", fine, async::now() + std::chrono::minutes(5));
    std::lock_guard guard(state.state_lock);
    EXPECT_EQ(state.saved.played["epic:E1"].minutes, 2);
}

TEST(PcGamesLaunch, AStopEndsTheToolAndTheGame) {
    PlayRig r;
    r.add("amazon", "A1");
    EXPECT_EQ(r.rig.text("pcgames.stop", {{"store", "amazon"}, {"id", "A1"}}), "null");
    EXPECT_TRUE(test::Capture::instance().texts().empty()) << "stopping a game not running";

    r.scenario({{"nile launch A1", {{"game", {{"seconds", 600}}}, {"hang", true}}}});
    EXPECT_EQ(r.rig.text("pcgames.launch", {{"store", "amazon"}, {"id", "A1"}}), "null");
    std::uint32_t tool = 0;
    ASSERT_TRUE(test::eventually([&] {
        std::lock_guard guard(r.state->runtime_lock);
        const auto it = r.state->runtime.gamePids.find("amazon:A1");
        if (it == r.state->runtime.gamePids.end() || it->second.empty()) return false;
        tool = it->second.front();
        return true;
    }));
    ASSERT_TRUE(test::eventually([&] { return r.games().size() == 1; }));
    const auto game = r.games().front();
    EXPECT_TRUE(process_alive(tool));
    EXPECT_TRUE(process_alive(game));
    EXPECT_EQ(r.rig.text("pcgames.stop", {{"store", "amazon"}, {"id", "A1"}}), "null");
    EXPECT_TRUE(test::eventually([&] { return !process_alive(tool) && !process_alive(game); }));
    ASSERT_TRUE(test::eventually([&] { return !events_named("pcgameEnded").empty(); },
                                 std::chrono::seconds(20)));
    EXPECT_EQ(events_named("pcgameEnded"), std::vector<Json>{ended("amazon", "A1")});
    EXPECT_FALSE(r.playing("amazon:A1"));
}

// The daemon starts every Steam game as its own child: a stop ends this launch's child only,
// never the daemon, a child it started before the launch, or another launch's.
TEST(PcGamesLaunch, ASteamStopEndsOnlyThisLaunchsChildOfTheDaemon) {
    PlayRig r;
    r.add("steam", "S1");
    r.add("steam", "S2");
    const Json game = {{"game", {{"seconds", 600}}}};
    r.scenario({{"daemon play old", game}, {"daemon play S1", game}, {"daemon play S2", game}});
    ASSERT_TRUE(async::block_on(steam_request(r.state, {"play", "old"})));
    ASSERT_TRUE(test::eventually([&] { return r.games().size() == 1; }));
    const auto daemon = steam_daemon_pid(*r.state);
    ASSERT_TRUE(daemon);

    const auto claimed = [&](const std::string& key) {
        std::lock_guard guard(r.state->runtime_lock);
        const auto it = r.state->runtime.daemonGames.find(key);
        return it == r.state->runtime.daemonGames.end() ? 0u : it->second.children.size();
    };
    EXPECT_EQ(r.rig.text("pcgames.launch", {{"store", "steam"}, {"id", "S1"}}), "null");
    ASSERT_TRUE(test::eventually([&] { return claimed("steam:S1") == 1; }));
    EXPECT_EQ(r.rig.text("pcgames.launch", {{"store", "steam"}, {"id", "S2"}}), "null");
    ASSERT_TRUE(test::eventually([&] { return claimed("steam:S2") == 1; }))
        << "S1 holds " << claimed("steam:S1") << ", S2 " << claimed("steam:S2") << ", games "
        << r.games().size();
    // The client runs have ended: the daemon's children keep both playing.
    ASSERT_TRUE(test::eventually([&] {
        std::lock_guard guard(r.state->tools.running_lock);
        return r.state->tools.running.empty();
    }));
    EXPECT_TRUE(r.playing("steam:S1"));
    EXPECT_TRUE(r.playing("steam:S2"));
    const auto games = r.games();
    ASSERT_EQ(games.size(), 3u);

    EXPECT_EQ(r.rig.text("pcgames.stop", {{"store", "steam"}, {"id", "S1"}}), "null");
    EXPECT_TRUE(test::eventually([&] { return !process_alive(games[1]); }));
    ASSERT_TRUE(test::eventually([&] { return !events_named("pcgameEnded").empty(); },
                                 std::chrono::seconds(20)));
    EXPECT_EQ(events_named("pcgameEnded"), std::vector<Json>{ended("steam", "S1")});
    EXPECT_TRUE(process_alive(*daemon));
    EXPECT_TRUE(process_alive(games[0])) << "started before the launch";
    EXPECT_TRUE(process_alive(games[2])) << "the other launch's";
    EXPECT_TRUE(r.playing("steam:S2"));

    EXPECT_EQ(r.rig.text("pcgames.stop", {{"store", "steam"}, {"id", "S2"}}), "null");
    EXPECT_TRUE(test::eventually([&] { return events_named("pcgameEnded").size() == 2; },
                                 std::chrono::seconds(20)));
    EXPECT_FALSE(process_alive(games[2]));
    EXPECT_TRUE(process_alive(*daemon));
    EXPECT_TRUE(process_alive(games[0]));
}

// On the virtual clock: the Steam daemon never comes up, so the launch waits in its set-up; a stop
// then has nothing registered to end. The launch ends at its next look, with no game and no error.
TEST(PcGamesLaunch, AStopDuringTheSetUpStartsNoGame) {
    PlayRig r;
    r.add("steam", "40");
    r.scenario(
        {{"aurelia daemon", {{"sleep", 2}}},
         {"aurelia play 40 --json", {{"game", {{"seconds", 25}}}, {"answer", {{"ok", true}}}}}});
    async::ManualClock clock;
    async::ScopedClock use(clock);
    EXPECT_EQ(r.rig.text("pcgames.launch", {{"store", "steam"}, {"id", "40"}}), "null");
    ASSERT_TRUE(clock.await_sleepers(1)); // waiting for the daemon
    EXPECT_EQ(r.rig.text("pcgames.stop", {{"store", "steam"}, {"id", "40"}}), "null");
    ASSERT_TRUE(test::eventually([&] {
        if (clock.sleepers() > 0) clock.advance(std::chrono::milliseconds(300));
        return !events_named("pcgameEnded").empty();
    }));
    EXPECT_EQ(events_named("pcgameEnded"), std::vector<Json>{ended("steam", "40")});
    // The daemon's start is logged by the daemon itself, in its own time.
    ASSERT_TRUE(test::eventually([&] { return !r.argvs("aurelia").empty(); }));
    EXPECT_EQ(r.argvs("aurelia"), std::vector<Json>{Json::array({"daemon"})});
    EXPECT_TRUE(r.games().empty());
    EXPECT_FALSE(r.playing("steam:40"));
    // The mark doesn't outlive its launch: the next one plays.
    EXPECT_TRUE(launch_wanted(*r.state, "steam:40"));
}

} // namespace
} // namespace vt::pcgames
