// The button engine on a virtual clock: one table over its rules (repeats, echoes, mappings,
// learning, clicks, the foreground and a running game), then the memories it keeps.
#include "dispatch/bridge.h"
#include "remotes/engine.h"
#include "runtime/clock.h"
#include "support/capture.h"
#include "support/scratch.h"

#include "foreground_fake.h"
#include "input_inject_fake.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace vt::remotes {
namespace {

using namespace std::chrono_literals;
using test::Capture;
using Kind = OsEcho::Kind;
using Answer = platform::FakeForeground::Answer;

// A button for which the system produces no event of its own; the log shows it as "os=Nothing".
constexpr OsEcho kNothing{};
// The number is written in decimal in the log, so key(0x7c) in the table appears as "os=Key(124)".
constexpr OsEcho key(std::uint16_t vk) {
    return {Kind::Key, vk};
}
constexpr OsEcho kAppCommand{Kind::AppCommand, 0};
constexpr OsEcho kLeftClick{Kind::Mouse, 1};
constexpr auto Pass = Verdict::Pass;
// Swallow is expected where the engine takes over an event the system would also act on. A button
// with kNothing gets Pass even when its action runs, as there is nothing to hold back.
constexpr auto Swallow = Verdict::Swallow;

// The rig's devices by their short names: a named remote, a remote of a built-in kind, an air
// mouse, a keyboard that is no remote and an unnamed Bluetooth keyboard.
const std::map<std::string, LiveDevice>& devices() {
    // Built once and never changed, so the references that Rig::id hands out stay valid for the
    // whole run. The ids are written out by hand in the form device_key gives.
    static const std::map<std::string, LiveDevice> all = {
        {"R", {.id = "bluetooth:1234:0001:tv remote", .name = "TV Remote", .vendor = 0x1234}},
        {"S",
         {.id = "bluetooth:0955:7214:shield remote", .name = "SHIELD Remote", .vendor = 0x0955}},
        {"A",
         {.id = "usb:1d57:ad03:air mouse", .name = "Air Mouse", .vendor = 0x1d57, .usb = true}},
        {"K",
         {.id = "usb:046d:c31c:usb keyboard",
          .name = "USB Keyboard",
          .vendor = 0x046d,
          .usb = true}},
        {"B", {.id = "bluetooth:05ac:0255:bluetooth remote", .name = "Bluetooth remote"}},
    };
    return all;
}

// "{R}" and the other short names in a text become the devices' ids.
std::string with_ids(std::string text) {
    for (const auto& [name, device] : devices()) {
        const std::string mark = "{" + name + "}";
        // Searching from the start again after each replacement ends only because no id contains a
        // mark itself.
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), device.id);
    }
    return text;
}

// One registry on a virtual clock with every outside service recorded.
class Rig {
  public:
    Rig() {
        bridge::set_poster(&Capture::post);
        bridge::set_port(8);
        // The bridge and the capture are shared by the whole process and outlive a rig. What an
        // earlier case left there has to go, or it could show up among this one's events.
        bridge::clear_last_events();
        Capture::instance().clear();
        remotes.log = [this](std::string_view line) { lines.emplace_back(line); };
        remotes.foreground = [this] { return desktop.own_window_active(); };
        remotes.tap_keysym = inject.tapper();
        // The link reads the two flags at each call, so a case's setup can change them after the
        // rig is built. Pausing only counts; it leaves the flags as they are.
        remotes.game.set(GameLink{[this] {
                                      return GameState{session, playing, false};
                                  },
                                  [this] { ++pauses; }});
        for (const auto& [_, device] : devices())
            remotes.registry.live[device.id] = device;
    }
    // at() throws on a short name that isn't in the map, so a mistyped one ends the test instead
    // of adding a device.
    const std::string& id(const std::string& name) { return devices().at(name).id; }
    // Writes into the registry directly, past the command that would also save and post, so a
    // case's setup leaves no events behind.
    void map(const std::string& device, const std::string& code, const std::string& action) {
        remotes.registry.saved[id(device)].mappings[code] = action;
    }
    // "*" stands for any remote and is stored as it is; other names become ids. The start time
    // comes from the virtual clock, which lets a case age the learning by moving that clock on.
    void learn(const std::string& who) {
        remotes.registry.learning = who == "*" ? who : id(who);
        remotes.registry.learn_started = async::now();
    }
    // The events posted since the last call, as "name value"; of a "remotes" state only its
    // learning.
    std::vector<std::string> posted() {
        std::vector<std::string> out;
        for (const auto& text : Capture::instance().texts()) {
            const Json m = Json::parse(text);
            if (m["n"] == "remotes")
                out.push_back("remotes learning=" + json::dump(m["v"]["learning"]));
            else
                out.push_back(m["n"].get<std::string>() + " " + json::dump(m["v"]));
        }
        Capture::instance().clear();
        return out;
    }
    // Hands over the lines and leaves the list empty for the next step.
    std::vector<std::string> take_lines() { return std::exchange(lines, {}); }

    async::ManualClock clock;
    // Installed before the engine's state below is constructed and removed after it is destroyed,
    // since members are built in this order and torn down in reverse. Moving it under remotes
    // would let that state see another clock.
    async::ScopedClock in_use{clock};
    Remotes remotes;
    platform::FakeForeground desktop;
    platform::inject::FakeInject inject;
    int pauses = 0;
    // Both true is a game playing; session alone is a game paused.
    bool session = false, playing = false; // the retro game the link reports
    std::vector<std::string> lines;
};

// One event and everything it may cause. The lists are compared whole, so one left empty demands
// that nothing was posted, logged or tapped. For a "move" only the device and the time count: os,
// down and verdict are ignored.
struct Step {
    int after_ms;       // the virtual clock moves on this much first
    const char* device; // a short name
    const char* code;   // "move": the device moves the pointer
    OsEcho os;
    bool down;
    Verdict verdict;
    std::vector<std::string> posted = {};
    std::vector<std::string> logged = {};
    std::vector<std::uint32_t> taps = {};
    // Calls of the pause callback during this step. Back causes one while a game plays, and so
    // does a press of home while another program is in front, even though that case reports no
    // session.
    int pauses = 0;
};

// An empty setup leaves the rig as built: all devices connected, no mappings, no learning and no
// game.
struct Case {
    const char* name;
    std::function<void(Rig&)> setup;
    std::vector<Step> steps;
};

// "consumer:0042" is the D-pad's up button and has the action "up" without any mapping, so the
// cases about timing and focus can use it with no setup.
const std::string kPressUp = "press {R} consumer:0042 down=true os=Nothing -> Pass";
const std::string kUpDown = R"(remoteButton {"id":"{R}","action":"up","down":true})";
// Not posted for every press. A case's first handled press posts it, one 150 ms later doesn't, and
// one 30 s later does again. It isn't counted per device either: in the learning case a second
// remote pressed 10 ms after the first posts none.
const std::string kActivity = R"(remoteActivity {"id":"{R}"})";

// An air mouse's arrow, the first step of the click cases.
const Step kAirMouseArrow{0,
                          "A",
                          "key:down",
                          key(40),
                          true,
                          Pass,
                          {R"(remoteActivity {"id":"{A}"})"},
                          {"press {A} key:down down=true os=Key(40) -> Pass"}};

// Times add up within a case. In the first, steps at 0, 149 and 1 ms put the third press at 150 ms
// after the handled one, where it counts as new; the repeat at 149 ms didn't extend the window.
// Clicks depend on two memories, the last arrow and the last pointer move: 30 s after an arrow a
// click is OK, but not if the pointer moved 1 s before, nor 2 minutes after the arrow. A click
// taken as OK is swallowed on its release too, which is not logged.
const Case kCases[] = {
    {"repeats inside 150 ms get the first answer; the first at 150 ms is handled again",
     {},
     {{0, "R", "consumer:0042", kNothing, true, Pass, {kActivity, kUpDown}, {kPressUp}},
      {149, "R", "consumer:0042", kNothing, true, Pass},
      {1, "R", "consumer:0042", kNothing, true, Pass, {kUpDown}, {kPressUp}}}},
    {"a release 10 ms after the press is handled in full",
     {},
     {{0, "R", "consumer:0042", kNothing, true, Pass, {kActivity, kUpDown}, {kPressUp}},
      {10,
       "R",
       "consumer:0042",
       kNothing,
       false,
       Pass,
       {R"(remoteButton {"id":"{R}","action":"up","down":false})"},
       {"press {R} consumer:0042 down=false os=Nothing -> Pass"}}}},
    {"an echoed key without a mapping passes and runs nothing",
     {},
     {{0,
       "R",
       "key:up",
       key(38),
       true,
       Pass,
       {kActivity},
       {"press {R} key:up down=true os=Key(38) -> Pass"}}}},
    {"a key mapped to search is swallowed and reported on press and release",
     [](Rig& r) { r.map("R", "key:up", "search"); },
     {{0,
       "R",
       "key:up",
       key(38),
       true,
       Swallow,
       {kActivity, R"(remoteButton {"id":"{R}","action":"search","down":true})"},
       {"press {R} key:up down=true os=Key(38) -> Swallow"}},
      {20,
       "R",
       "key:up",
       key(38),
       false,
       Swallow,
       {R"(remoteButton {"id":"{R}","action":"search","down":false})"},
       {"press {R} key:up down=false os=Key(38) -> Swallow"}}}},
    {"an application-command button mapped to home",
     [](Rig& r) { r.map("R", "consumer:00b0", "home"); },
     {{0,
       "R",
       "consumer:00b0",
       kAppCommand,
       true,
       Swallow,
       {kActivity, R"(remoteButton {"id":"{R}","action":"home","down":true})"},
       {"press {R} consumer:00b0 down=true os=AppCommand -> Swallow"}}}},
    {"a mapping to none silences an echoed key",
     [](Rig& r) { r.map("R", "key:enter", "none"); },
     {{0,
       "R",
       "key:enter",
       key(13),
       true,
       Swallow,
       {kActivity},
       {"press {R} key:enter down=true os=Key(13) -> Swallow"}}}},
    {"volumeUp taps the desktop's volume key on the press only",
     [](Rig& r) { r.map("R", "key:up", "volumeUp"); },
     {{0,
       "R",
       "key:up",
       key(38),
       true,
       Swallow,
       {kActivity},
       {"press {R} key:up down=true os=Key(38) -> Swallow"},
       {0x1008FF13}},
      {30,
       "R",
       "key:up",
       key(38),
       false,
       Swallow,
       {},
       {"press {R} key:up down=false os=Key(38) -> Swallow"}}}},
    {"a button without any action is reported unmapped on its press; an echoed one is not",
     {},
     {{0,
       "R",
       "button:7",
       kNothing,
       true,
       Pass,
       {kActivity,
        R"(remoteUnmapped {"id":"{R}","name":"TV Remote","code":"button:7","label":"Button 7"})"},
       {"press {R} button:7 down=true os=Nothing -> Pass"}},
      {10,
       "R",
       "button:7",
       kNothing,
       false,
       Pass,
       {},
       {"press {R} button:7 down=false os=Nothing -> Pass"}},
      {10,
       "R",
       "vk:7c",
       key(0x7c),
       true,
       Pass,
       {},
       {"press {R} vk:7c down=true os=Key(124) -> Pass"}}}},
    {"the power button of a built-in kind does nothing and is not unmapped",
     {},
     {{0,
       "S",
       "consumer:0030",
       kNothing,
       true,
       Pass,
       {R"(remoteActivity {"id":"{S}"})"},
       {"press {S} consumer:0030 down=true os=Nothing -> Pass"}}}},
    {"learning any remote reports the presses of two and swallows echoed releases silently",
     [](Rig& r) { r.learn("*"); },
     {{0,
       "R",
       "consumer:0042",
       kNothing,
       true,
       Pass,
       {kActivity,
        R"(remoteLearn {"id":"{R}","code":"consumer:0042","label":"D-pad up","action":"up"})"},
       {"learn {R} consumer:0042"}},
      {10,
       "S",
       "key:up",
       key(38),
       true,
       Swallow,
       {R"(remoteLearn {"id":"{S}","code":"key:up","label":"Up","action":"up"})"},
       {"learn {S} key:up"}},
      {10, "S", "key:up", key(38), false, Swallow}}},
    {"learning outranks the click rules: a learned air mouse's click is reported",
     [](Rig& r) { r.learn("A"); },
     {{0,
       "A",
       "mouse:left",
       kLeftClick,
       true,
       Swallow,
       {R"(remoteActivity {"id":"{A}"})",
        R"x(remoteLearn {"id":"{A}","code":"mouse:left","label":"OK (air-mouse click)","action":"select"})x"},
       {"learn {A} mouse:left"}}}},
    {"while another remote is learned a click goes through the mapping rules",
     [](Rig& r) { r.learn("R"); },
     {{0,
       "A",
       "mouse:left",
       kLeftClick,
       true,
       Pass,
       {R"(remoteActivity {"id":"{A}"})",
        R"(remoteButton {"id":"{A}","action":"select","down":true})"},
       {"press {A} mouse:left down=true os=Mouse(1) -> Pass"}}}},
    {"learning that began 181 s ago ends at the next button, which then acts",
     [](Rig& r) { r.learn("*"); },
     {{181000,
       "R",
       "consumer:0042",
       kNothing,
       true,
       Pass,
       {kActivity, "remotes learning=null", kUpDown},
       {kPressUp}}}},
    {"another program in front: a press is logged as ignored, its release and home pass silently",
     [](Rig& r) { r.desktop.answer = Answer::behind; },
     {{0,
       "R",
       "consumer:0042",
       kNothing,
       true,
       Pass,
       {},
       {"ignored {R} consumer:0042 (Vantrel isn't in front)"}},
      {10, "R", "consumer:0042", kNothing, false, Pass},
      {10, "R", "consumer:0223", kNothing, true, Pass, {}, {}, {}, 1}}},
    {"without the desktop's answer the interface's focus report decides",
     [](Rig& r) {
         // The focus report counts only because the desktop gives no answer; setting it alone
         // would leave the fake's own answer in charge.
         r.desktop.answer = Answer::unknown;
         r.remotes.registry.focused = false;
     },
     {{0,
       "R",
       "consumer:0042",
       kNothing,
       true,
       Pass,
       {},
       {"ignored {R} consumer:0042 (Vantrel isn't in front)"}}}},
    {"a game playing: back pauses it, every other button passes silently",
     [](Rig& r) {
         // With a game playing even the up button, which otherwise posts and logs, must leave no
         // trace; only back reaches the pause callback.
         r.session = true;
         r.playing = true;
     },
     {{0, "R", "consumer:0224", kNothing, true, Pass, {}, {}, {}, 1},
      {10, "R", "consumer:0042", kNothing, true, Pass}}},
    {"a game paused: buttons act whatever window is in front",
     [](Rig& r) {
         r.session = true;
         // Another program in front would normally make the engine ignore the press, so the full
         // handling expected here shows that the paused game overrides that check.
         r.desktop.answer = Answer::behind;
     },
     {{0, "R", "consumer:0042", kNothing, true, Pass, {kActivity, kUpDown}, {kPressUp}}}},
    {"an air mouse's click 30 s after an arrow, pointer still, is its OK button",
     {},
     {kAirMouseArrow,
      {30000,
       "A",
       "mouse:left",
       kLeftClick,
       true,
       Swallow,
       {R"(remoteActivity {"id":"{A}"})",
        R"(remoteButton {"id":"{A}","action":"select","down":true})"},
       {"click {A} mouse:left -> select"}},
      {50,
       "A",
       "mouse:left",
       kLeftClick,
       false,
       Swallow,
       {R"(remoteButton {"id":"{A}","action":"select","down":false})"}}}},
    {"a click 1 s after the pointer moved is the mouse's own",
     {},
     {kAirMouseArrow,
      {29000, "A", "move", kNothing, false, Pass},
      {1000, "A", "mouse:left", kLeftClick, true, Pass, {R"(remoteActivity {"id":"{A}"})"}},
      {50, "A", "mouse:left", kLeftClick, false, Pass}}},
    {"a click 2 minutes after the last arrow is the mouse's own",
     {},
     {kAirMouseArrow,
      {120000, "A", "mouse:left", kLeftClick, true, Pass, {R"(remoteActivity {"id":"{A}"})"}}}},
    {"a keyboard that is no remote is left alone", {}, {{0, "K", "key:a", key(0x41), true, Pass}}},
    {"a keyboard's letters, digits and unnamed keys never reach the log",
     {},
     {{0,
       "B",
       "key:a",
       key(0x41),
       true,
       Pass,
       {R"(remoteActivity {"id":"{B}"})"},
       {"press {B} key:? down=true os=Key(?) -> Pass"}},
      {10,
       "B",
       "key:7",
       key(0x37),
       true,
       Pass,
       {},
       {"press {B} key:? down=true os=Key(?) -> Pass"}},
      {10,
       "B",
       "ev:30",
       kNothing,
       true,
       Pass,
       {R"(remoteUnmapped {"id":"{B}","name":"Bluetooth remote","code":"ev:30","label":"Key code 30"})"},
       {"press {B} key:? down=true os=Nothing -> Pass"}},
      {10,
       "B",
       "key:enter",
       key(13),
       true,
       Pass,
       {},
       {"press {B} key:enter down=true os=Key(13) -> Pass"}},
      {10,
       "B",
       "key:f5",
       key(0x74),
       true,
       Pass,
       {},
       {"press {B} key:f5 down=true os=Key(116) -> Pass"}}}},
};

// Each case gets a new rig, so no mapping, clock time or remembered press carries over. Within a
// case the steps share one rig on purpose: the repeat, click and learning rules depend on what
// came before.
TEST(ButtonEngine, FollowsItsRulesStepByStep) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Every code of the case counts as seen already: no step saves the profiles.
        for (const Step& s : c.steps)
            record_seen(rig.remotes.registry, rig.id(s.device), s.code);
        // Calling an empty std::function throws, and many cases have no setup.
        if (c.setup) c.setup(rig);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            // The clock moves before the event, so after_ms is the gap since the previous step and
            // not a time from the start of the case.
            rig.clock.advance(std::chrono::milliseconds(s.after_ms));
            // Marks the events of the unnamed keyboard as typing. That is what hides "key:a",
            // "key:7" and "ev:30" as "key:?" in the log, while "key:enter" and "key:f5" keep their
            // names. The posted remoteUnmapped event still carries the real code.
            const bool typed = std::string_view(s.device) == "B";
            const ButtonEvent event{rig.id(s.device), s.code, s.os, s.down, typed};
            // A pointer move has no verdict. It only updates what a later click is judged by, so
            // it goes through its own call.
            if (std::string_view(s.code) == "move")
                note_pointer_move(rig.remotes, event.device);
            else
                EXPECT_EQ(handle_button(rig.remotes, event), s.verdict);
            std::vector<std::string> posted, logged;
            for (const auto& p : s.posted)
                posted.push_back(with_ids(p));
            for (const auto& l : s.logged)
                logged.push_back(with_ids(l));
            // Posts and lines are drained even when a step expects none, so something unexpected
            // fails at the step that caused it and not at the next.
            EXPECT_EQ(rig.posted(), posted);
            EXPECT_EQ(rig.take_lines(), logged);
            EXPECT_EQ(rig.inject.taps(), s.taps);
            // Taps and pauses are reset here because reading them doesn't clear them, unlike the
            // posts and lines above.
            rig.inject.clear();
            EXPECT_EQ(rig.pauses, s.pauses);
            rig.pauses = 0;
        }
    }
}

// The limit is exclusive: at 999 ms the code still counts as handled, at 1000 ms it no longer
// does.
TEST(ButtonEngine, AMappedCommandButtonAnswersTheApplicationCommandForJustUnderASecond) {
    Rig rig;
    rig.map("R", "consumer:00b0", "home");
    handle_button(rig.remotes, {rig.id("R"), "consumer:00b0", kAppCommand, true});
    rig.clock.advance(999ms);
    EXPECT_TRUE(code_handled_recently(rig.remotes, "consumer:00b0"));
    rig.clock.advance(1ms);
    EXPECT_FALSE(code_handled_recently(rig.remotes, "consumer:00b0"));
    // Without the user's mapping the host's own table maps the command.
    handle_button(rig.remotes, {rig.id("S"), "consumer:00b1", kAppCommand, true});
    // Checked with no time passed, so the answer is false for want of a mapping and not because
    // the memory ran out.
    EXPECT_FALSE(code_handled_recently(rig.remotes, "consumer:00b1"));
}

TEST(ButtonEngine, ANewCodeIsSavedAndPostedOnceAndAnUnknownDeviceChangesNothing) {
    Rig rig;
    test::ScratchDir dir;
    // Gives the registry a file to save to. The codes aren't recorded beforehand as in the table
    // test, because the save for a new code is what is being tested.
    rig.remotes.registry.path = dir / "remotes.json";
    const ButtonEvent press{rig.id("R"), "button:9", kNothing, true};
    handle_button(rig.remotes, press);
    EXPECT_NE(test::slurp(dir / "remotes.json").find("button:9"), std::string::npos);
    // This call also empties the capture, so the comparison further down sees only the second
    // press.
    EXPECT_EQ(rig.posted().back(), "remotes learning=null");
    // With the file removed, a second save would show by bringing it back.
    std::filesystem::remove(dir / "remotes.json");
    // Longer than the 150 ms in which a repeat gets the first answer, so the second press is
    // really handled and can be reported unmapped again.
    rig.clock.advance(200ms);
    handle_button(rig.remotes, press);
    EXPECT_FALSE(std::filesystem::exists(dir / "remotes.json"));
    // Still unmapped, but no new code: no save and no state.
    EXPECT_EQ(rig.posted(), std::vector<std::string>{
                                R"(remoteUnmapped {"id":")" + rig.id("R") +
                                R"(","name":"TV Remote","code":"button:9","label":"Button 9"})"});

    EXPECT_EQ(handle_button(rig.remotes, {"usb:0000:0000:gone", "key:up", key(38), true}), Pass);
    // find() is used because operator[] would itself create the profile whose absence is being
    // checked.
    EXPECT_TRUE(rig.remotes.registry.saved.find("usb:0000:0000:gone") ==
                rig.remotes.registry.saved.end());
}

TEST(ButtonEngine, TheEventsOfADeviceWhoseIdNeedsEscapingAreStillJson) {
    Rig rig;
    // The id holds quotes, a backslash and a tab, each of which must be escaped inside a JSON
    // string.
    const std::string odd = "bluetooth:1234:0002:the \"den\" \\ remote\t";
    rig.remotes.registry.live[odd] = {.id = odd, .name = "The \"Den\" Remote", .vendor = 0x1234};
    Capture::instance().clear();
    handle_button(rig.remotes, {odd, "consumer:0042", kNothing, true});
    std::vector<std::string> names;
    for (const auto& text : Capture::instance().texts()) {
        const Json m = Json::parse(text);
        if (m["n"] == "remotes") continue; // the state, for the new code
        names.push_back(m["n"]);
        // Comparing the parsed id shows more than valid JSON: the escaping has to give back
        // exactly the same characters.
        EXPECT_EQ(m["v"]["id"], odd) << text;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"remoteActivity", "remoteButton"}));
}

TEST(ButtonEngine, AnswersAreForgottenAfterTwoSeconds) {
    Rig rig;
    // The events fall at 0, 600, 1200, 1800 and 2400 ms, presses and releases in turn. The gaps
    // are wider than the repeat window, so each one is handled in full. By the last event the
    // first press is 2.4 s old, while the presses at 1200 and 2400 ms are still within two
    // seconds.
    for (int i = 0; i < 5; ++i) {
        handle_button(rig.remotes, {rig.id("R"), "consumer:0042", kNothing, i % 2 == 0});
        rig.clock.advance(600ms);
    }
    // Only the answers of the last two seconds are kept (pruned on every handled event).
    EXPECT_LE(rig.remotes.registry.recent_presses.size(), 2u);
}

} // namespace
} // namespace vt::remotes
