// The commands that steer a running game, over the fake player: the pause menu, resume, the
// save-state slots and the small switches.
#include "retro/control.h"
#include "session_rig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vt::retro {
namespace {

using namespace std::chrono_literals;
using test::events_named;
using test::eventually;
using test::SessionRig;

// The fake player runs a script of rules. A test that replaces the default script has to give this
// "started" line itself and put "serve" last, as the three tests here that call script.set do.
const std::string kStarted = R"(send {"t":"started","core":"Gambatte","fps":59.7,)"
                             R"("sample_rate":32768,"width":160,"height":144})";

// Each search goes on behind the text just put in, so a replacement that holds the pattern isn't
// replaced again: "aa" with "a" to "ab" gives "aba", then "abab", and stops. The pattern must not
// be empty, since an empty one is found at each position and the loop wouldn't end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// The slot list reports times in whole milliseconds, so the nanoseconds are cut, not rounded: 12 s
// and 345,678,901 ns give 12345. Call it for a file that exists, since the result of stat isn't
// looked at.
std::int64_t modified_ms(const fs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    // The seconds are widened before the multiplication, so the product is 64 bits wide whatever
    // the size of time_t.
    return std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

TEST(RetroControl, PauseMenuCarriesTheGameSlotsAndDiscs) {
    SessionRig s;
    // The player's scripted answer names this path before any file is there; the second half of
    // the test creates the file.
    const fs::path shot = s.rig.retro() / "paused.png";
    s.script.set({kStarted,
                  "on pause send {\"t\":\"paused\",\"screenshot\":\"" + shot.string() +
                      "\",\"fast_forward\":true,\"discs\":[\"Disc 1\",\"Disc 2\"],\"disc\":1}",
                  "serve"});
    // One used slot with its picture; both files have to be there before the pause, because the
    // expected menu describes them.
    test::touch(s.rig.retro() / "states" / "Test Cart.state1", "s");
    test::touch(s.rig.retro() / "states" / "Test Cart.state1.png", "p");
    {
        // The guard has its own block so that the lock is free again before play() starts the
        // session.
        std::lock_guard guard(s.state()->lock);
        s.state()->settings.systems["gb"] = {{"video_smooth", "false"}};
    }
    s.play();
    ASSERT_TRUE(s.call("retro.pause"));
    // The menu needs the player's "paused" answer, which may arrive after the call has returned,
    // so the event is polled for.
    ASSERT_TRUE(eventually([] { return !events_named("retroPause").empty(); }));
    std::string golden =
        test::slurp(test::source_tree() / "core/tests/retro/data/retro_pause.json");
    // The expected document holds placeholders for the two things that differ on each run: the
    // scratch folder's path and the save file's time.
    golden = replace_all(golden, "<RETRO>", s.rig.retro().string());
    golden =
        replace_all(golden, "<MODIFIED>",
                    std::to_string(modified_ms(s.rig.retro() / "states" / "Test Cart.state1")));
    // The comparison is on the serialized text, so key order and spacing in the data file count as
    // well as the values.
    EXPECT_EQ(events_named("retroPause")[0].dump(), golden);
    EXPECT_FALSE(s.state()->playing);
    EXPECT_EQ(s.priority.calls().back(), "normal");

    // Paused already: the menu again, with the picture on disk and fast forward off; no command.
    s.script.clear_record();
    // With the picture now on disk, the second menu can name it without asking the player for a
    // new one.
    test::touch(shot, "png");
    ASSERT_TRUE(s.call("retro.pause"));
    // There is no polling here: this menu needs no answer from the player, so it has to be posted
    // by the time the call returns.
    ASSERT_EQ(events_named("retroPause").size(), 2u);
    const auto again = events_named("retroPause")[1];
    EXPECT_EQ(again["screenshot"], shot.string());
    // The player's first answer said fast_forward true; the repeated menu doesn't carry that over.
    EXPECT_EQ(again["fastForward"], false);
    // That nothing was sent can't be polled for, so a stray command gets 200 ms to reach the
    // player's record before the check.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(s.script.recorded("cmd: ").empty());
}

TEST(RetroControl, AGameOutsideTheLibraryPausesWithAnEmptySystem) {
    SessionRig s;
    s.play();
    {
        std::lock_guard guard(s.state()->lock);
        // The library is emptied after the game has started, so the session still knows the id
        // "g1" while no library entry gives it a system.
        s.state()->library.clear();
        // An entry under the empty system name exists but holds no settings, and the menu must
        // still report systemSettings as false.
        s.state()->settings.systems[""] = {};
    }
    ASSERT_TRUE(s.call("retro.pause"));
    ASSERT_TRUE(eventually([] { return !events_named("retroPause").empty(); }));
    // This pins the menu's defaults: slots and discs are empty arrays rather than null, disc is 0,
    // and a screenshot path is given.
    EXPECT_EQ(events_named("retroPause")[0].dump(),
              Json({{"id", "g1"},
                    {"system", ""},
                    {"systemSettings", false},
                    {"slots", Json::array()},
                    {"screenshot", (s.rig.retro() / "paused.png").string()},
                    {"player", true},
                    {"stats", false},
                    {"fastForward", false},
                    {"discs", Json::array()},
                    {"disc", 0}})
                  .dump());
}

TEST(RetroControl, ResumeSendsTheSettingsThenWaitsForResumed) {
    SessionRig s;
    {
        std::lock_guard guard(s.state()->lock);
        // One extra setting is stored so that the test can find it again in the settings message
        // sent on resume.
        s.state()->settings.ra = {{"vt_cheats", "true"}};
    }
    s.play();
    // Not paused: nothing is sent.
    ASSERT_TRUE(s.call("retro.resume"));
    s.call("retro.pause");
    ASSERT_TRUE(eventually([] { return !events_named("retroPause").empty(); }));
    ASSERT_TRUE(s.call("retro.resume"));
    // No polling is needed: resume returns after the player has answered, so the player has read
    // both commands by then.
    const auto sent = s.script.recorded("cmd: ");
    // The pause, the settings and the resume make three. The check also guards the size() - 2
    // index below.
    ASSERT_GE(sent.size(), 3u);
    // The settings have to be the last command but one, so that the player has them before the
    // game moves again.
    const auto settings = Json::parse(sent[sent.size() - 2]);
    EXPECT_EQ(settings["t"], "settings");
    // The test stored vt_cheats alone, yet apply_cheats_after_load is sent too; both values are
    // the text "true", not a boolean.
    EXPECT_EQ(settings["settings"]["apply_cheats_after_load"], "true");
    EXPECT_EQ(settings["settings"]["vt_cheats"], "true");
    EXPECT_EQ(settings["shader"], nullptr);
    EXPECT_EQ(sent.back(), R"({"t":"resume"})");
    // This guard is declared after the rig, so it releases the lock before the rig is torn down.
    std::lock_guard guard(s.state()->lock);
    EXPECT_FALSE(s.state()->paused);
}

TEST(RetroControl, AResumeNobodyAnswersGivesUpAfterThreeSeconds) {
    SessionRig s;
    // "ignore" makes the fake player take the resume command without answering, which leaves the
    // caller to its timeout.
    s.script.set({kStarted, "on resume ignore", "serve"});
    s.play();
    s.call("retro.pause");
    ASSERT_TRUE(eventually([] { return !events_named("retroPause").empty(); }));
    const auto start = std::chrono::steady_clock::now();
    // A missing answer isn't an error to the caller: the call succeeds and the game counts as
    // resumed, and the log line is what tells of it.
    ASSERT_TRUE(s.call("retro.resume"));
    // Just the lower bound is checked, so a slow machine can't fail the test. The steady clock
    // isn't moved by changes to the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3s);
    const auto lines = test::log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "retro: the player didn't say it resumed"),
              lines.end());
    std::lock_guard guard(s.state()->lock);
    EXPECT_FALSE(s.state()->paused);
}

TEST(RetroControl, SlotsSaveAndLoadOrSayWhy) {
    SessionRig s;
    EXPECT_EQ(*s.call("retro.saveSlot", {{"slot", 1}}), Json::array()); // no game runs
    s.play();
    s.call("retro.pause");
    ASSERT_TRUE(eventually([] { return !events_named("retroPause").empty(); }));

    auto saved = s.call("retro.saveSlot", {{"slot", 2}});
    ASSERT_TRUE(saved) << saved.error();
    // The answer to a save is the whole list of four slots. Slots count from 1 and the array from
    // 0, so slot 2 is entry 1.
    ASSERT_EQ(saved->size(), 4u);
    const fs::path state2 = s.rig.retro() / "states" / "Test Cart.state2";
    EXPECT_EQ((*saved)[1], (Json{{"slot", 2},
                                 {"save", true},
                                 {"modified", modified_ms(state2)},
                                 {"image", state2.string() + ".png"}}));
    // A slot without a save is still listed, with null for its time and picture, so positions in
    // the list don't shift.
    EXPECT_EQ((*saved)[0],
              (Json{{"slot", 1}, {"save", false}, {"modified", nullptr}, {"image", nullptr}}));
    // Asking for the slots by game id must give the same list that the save returned.
    EXPECT_EQ(s.call("retro.slots", {{"id", "g1"}}), saved);
    // An unknown game gives an empty list, whereas a missing argument is an error.
    EXPECT_EQ(*s.call("retro.slots", {{"id", "nope"}}), Json::array());
    EXPECT_EQ(s.call("retro.saveSlot").error(), "missing slot");

    // A load of an empty slot: the player says ok false, the game stays paused.
    s.script.clear_record();
    EXPECT_EQ(s.call("retro.loadSlot", {{"slot", 3}}).error(), "That save couldn't be loaded.");
    // Exactly one command: after a failed load no resume may follow, or the game would run on
    // behind the menu.
    EXPECT_EQ(s.script.recorded("cmd: "), std::vector<std::string>{R"({"t":"loadSlot","slot":3})"});
    {
        std::lock_guard guard(s.state()->lock);
        EXPECT_TRUE(s.state()->paused);
    }
    // A load that works resumes.
    ASSERT_TRUE(s.call("retro.loadSlot", {{"slot", "2"}}));
    EXPECT_EQ(s.script.recorded("cmd: ").back(), R"({"t":"resume"})");
    {
        std::lock_guard guard(s.state()->lock);
        EXPECT_FALSE(s.state()->paused);
    }
}

TEST(RetroControl, ASaveThePlayerRefusesOrNeverAnswersFails) {
    // The first rule fills in the slot that was asked for and refuses it. The second reports
    // success for slot 9, which must not settle a save of slot 1.
    for (const std::string rule :
         {"on saveSlot send {\"t\":\"stateSaved\",\"slot\":$slot,\"ok\":false}",
          "on saveSlot send {\"t\":\"stateSaved\",\"slot\":9,\"ok\":true}"}) {
        SessionRig s;
        s.script.set({kStarted, rule, "serve"});
        s.play();
        const auto start = std::chrono::steady_clock::now();
        // Both ways of failing give the caller the same message; the cause goes to the log, in the
        // parentheses of the line looked for below.
        EXPECT_EQ(s.call("retro.saveSlot", {{"slot", 1}}).error(), "The game couldn't be saved.");
        const bool waited = std::chrono::steady_clock::now() - start >= 6s;
        // A refusal has to end the call before the 6 s timeout, while the answer for slot 9 has to
        // leave it waiting. The rule without "$slot" is therefore the one expected to have waited.
        EXPECT_EQ(waited, rule.find("$slot") == std::string::npos) << rule; // another slot's answer
        const auto lines = test::log_lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) {
            return l.starts_with("retro: saving slot 1 failed (");
        }));
    }
}

// A save answered while its coroutine goes on from the thread that read the answer: a second
// save started from there, and saves of four slots at once, each get their own answer.
awaitable<std::vector<std::string>> save_in_turn(std::shared_ptr<RetroState> state) {
    std::vector<std::string> slots;
    for (std::uint32_t slot : {1u, 3u}) {
        auto saved = co_await save_slot(state, slot);
        // A save returns the list of all slots, so its own entry is picked out: slot 3 is entry 2.
        // An error's text is kept in the same place, which makes the failed assertion show it.
        slots.push_back(saved ? (*saved)[slot - 1].dump() : saved.error());
    }
    co_return slots;
}

TEST(RetroControl, SavesInTurnAndAtOnceEachGetTheirAnswer) {
    SessionRig s;
    s.play();
    const auto in_turn = async::block_on(save_in_turn(s.state()));
    ASSERT_EQ(in_turn.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NE(in_turn[i].find(R"("save":true)"), std::string::npos) << in_turn[i];

    // The two saves above recorded commands for slots 1 and 3, which would upset the exact
    // comparison at the end.
    s.script.clear_record();
    // The handles are collected first, so all four saves are spawned before the first one is
    // joined.
    std::vector<async::TaskHandle<tl::expected<Json, std::string>>> saves;
    for (std::uint32_t slot = 1; slot <= 4; ++slot)
        saves.push_back(async::spawn(
            [state = s.state(), slot](async::CancelToken) { return save_slot(state, slot); }));
    for (std::uint32_t slot = 1; slot <= 4; ++slot) {
        const auto saved = async::block_on(saves[slot - 1].join());
        // Two layers are unwrapped: the outer one is empty when the task was aborted, the inner
        // one holds an error when the save failed.
        ASSERT_TRUE(saved && *saved) << (saved ? saved->error() : "aborted");
        EXPECT_TRUE((**saved)[slot - 1]["save"].get<bool>()) << (*saved)->dump();
    }
    auto commands = s.script.recorded("cmd: ");
    // Saves started together may reach the player in any order. Sorting the text puts them in slot
    // order, as the lines differ just in the digit.
    std::sort(commands.begin(), commands.end());
    EXPECT_EQ(commands, (std::vector<std::string>{
                            R"({"t":"saveSlot","slot":1})", R"({"t":"saveSlot","slot":2})",
                            R"({"t":"saveSlot","slot":3})", R"({"t":"saveSlot","slot":4})"}));
}

TEST(RetroControl, SwitchesGoToThePlayerAsTheyAre) {
    SessionRig s;
    // The text "true" counts as on, and the switch is kept in the state for a game started later.
    ASSERT_TRUE(s.call("retro.stats", {{"on", "true"}})); // stored without a game
    {
        std::lock_guard guard(s.state()->lock);
        EXPECT_TRUE(s.state()->frame_stats);
    }
    s.play();
    // Drops what was sent while the game started, so that the count of four below covers the
    // switches alone.
    s.script.clear_record();
    ASSERT_TRUE(s.call("retro.fastForward", {{"on", true}}));
    // The number 1 isn't taken as true: the player gets on:false.
    ASSERT_TRUE(s.call("retro.stats", {{"on", 1}}));
    // A fraction is cut off, not rounded, so 7.9 becomes disc 7.
    ASSERT_TRUE(s.call("retro.setDisc", {{"index", 7.9}}));
    EXPECT_EQ(s.call("retro.setDisc").error(), "missing index");
    ASSERT_TRUE(s.call("retro.pauseShown"));
    // Five calls make four commands, because the one without an index fails before anything is
    // sent. The commands may be recorded after the calls return, hence the polling.
    ASSERT_TRUE(eventually([&] { return s.script.recorded("cmd: ").size() == 4; }));
    EXPECT_EQ(
        s.script.recorded("cmd: "),
        (std::vector<std::string>{R"({"t":"fastForward","on":true})", R"({"t":"stats","on":false})",
                                  R"({"t":"disc","index":7})", R"({"t":"pauseShown"})"}));
    EXPECT_GE(s.window.raises, 1);
}

} // namespace
} // namespace vt::retro
