// The input router: commands by name, the twin test, the screensaver, screen handlers, the
// default actions, direction repeat, the keyboard and the pad.

#include "features/details/details_route.h"
#include "input/remote_input.h"
#include "testing/input_fakes.h"

#include <QJSEngine>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <stdexcept>

namespace vt::input {
namespace {

using test::FakeClock;
using test::FakeCore;
using test::FakeFocus;
using test::FakeShell;

// These tests send commands into a started RemoteInput by each of its ways in: remote and pad
// events, keys, focus requests, host commands and direct calls. The result is read from the
// returned text and from the fakes, which record the focus index and moves, the shell's actions
// and the log lines. The clock has two separate controls: advanceMs() passes time for twins,
// repeats and logging, while frame() stands for a drawn frame, which releases waiting moves and
// delayed focus changes. Many checks depend on the order in which a test uses the two.
struct Rig {
    FakeClock clock;
    FakeCore core;
    FakeShell shell;
    FakeFocus focus;
    RemoteInput input{clock, core, shell, focus};

    // Runs after all members are built, so events emitted from a test's first line on reach a
    // started router.
    Rig() { input.start(); }
    // The event carries a command name, not a physical button; a release is sent with down set to
    // false.
    void button(const char* action, bool down) {
        core.emitEvent("remoteButton", QJsonObject{{"action", action}, {"down", down}});
    }
    // Sends presses only. A held button is imitated by passing repeat, with no release in between.
    void pad(const char* button, bool repeat = false) {
        core.emitEvent("pad", QJsonObject{{"button", button}, {"down", true}, {"repeat", repeat}});
    }
    // Returns whether the router took the key; false leaves it to the focused control. The fifth
    // flag, which marks typed text, is not passed here, so tests about typing call handleKey
    // directly.
    bool key(int k, bool down = true, bool repeat = false) {
        return input.handleKey({k, down, repeat, false});
    }
};

TEST(RemoteCommandTest, NamesAndLabelsFollowTheFixedOrder) {
    EXPECT_EQ(commandNames().size(), 31);
    struct Row {
        int index;
        const char* name;
        const char* label;
    };
    for (const Row& row :
         {Row{0, "none", "Nothing"}, Row{5, "select", "OK / Select"},
          Row{9, "playPause", "Play/Pause"}, Row{13, "fastForward", "Fast-forward"},
          Row{28, "favorites", "Favorites"}, Row{30, "refresh", "Refresh"}}) {
        const auto command = commandByName(row.name);
        // Has to be an ASSERT, as the next lines dereference the optional.
        ASSERT_TRUE(command) << row.name;
        // The enum value is also the position in the list, so inserting a command in the middle
        // shifts those after it and fails here.
        EXPECT_EQ(static_cast<int>(*command), row.index);
        EXPECT_EQ(commandLabel(*command), QString::fromUtf8(row.label));
    }
    EXPECT_FALSE(commandByName(""));
    // Names are matched with their exact case. "system" below is no command either, although it is
    // what setAction sends when no command is given.
    EXPECT_FALSE(commandByName("Select"));
    EXPECT_FALSE(commandByName("system"));
}

TEST(RemoteInputTest, TwinFromAnotherSourceWithin400msIsDropped) {
    Rig rig;
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::down, "remote"), "moved");
    rig.clock.advanceMs(150);
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::down, "key"), "dropped as a twin");
    EXPECT_EQ(rig.focus.focused, 1);
    // The dropped twin was recorded, so the remote's next press within 400 ms of it drops too.
    rig.clock.advanceMs(300);
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::down, "remote"), "dropped as a twin");
    // Now at 851 ms, 401 after the last recorded press, so a different source is accepted again.
    rig.clock.advanceMs(401);
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::down, "key"), "moved");
}

TEST(RemoteInputTest, SameSourceAndRepeatsAreNeverTwins) {
    Rig rig;
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::right, "key"), "moved");
    rig.clock.advanceMs(150);
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::right, "key"), "moved");
    rig.clock.advanceMs(10);
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::right, "repeat"), "moved");
    rig.clock.advanceMs(10);
    // The key press at 150 ms is only 20 ms old and came from another source, which alone would
    // make this a twin. The repeat in between is what lets it through.
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::right, "remote"),
              "moved"); // the repeat causes no drop
    EXPECT_EQ(rig.focus.focused, 4);
}

TEST(RemoteInputTest, ScreensaverOnlyWakes) {
    Rig rig;
    rig.shell.ambient = true;
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::up, "remote"), "woke the screensaver");
    EXPECT_TRUE(rig.focus.moves.empty());
    // The command that woke the screen moves nothing, yet it still sets the label and counts as an
    // interaction.
    EXPECT_EQ(rig.input.lastCommandLabel(), "Up");
    EXPECT_EQ(rig.shell.interactions, 1);
}

TEST(RemoteInputTest, NewestScreenHandlerIsAskedFirst) {
    Rig rig;
    QStringList asked;
    // The comma notes the call and then returns true, so this handler takes every command it is
    // asked about.
    rig.input.addHandler([&](RemoteCommand) { return asked << "old", true; });
    // Takes playPause only. Back is offered here first, refused, and then goes on to the older
    // handler.
    const int newer = rig.input.addHandler(
        [&](RemoteCommand c) { return asked << "new", c == RemoteCommand::playPause; });
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::playPause, "media"), "taken by a screen handler");
    EXPECT_EQ(asked, (QStringList{"new"}));
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::back, "media"), "taken by a screen handler");
    EXPECT_EQ(asked, (QStringList{"new", "new", "old"}));
    // The id returned by addHandler is the only thing needed to remove a handler; the older one
    // stays in place.
    rig.input.removeHandler(newer);
    asked.clear();
    rig.input.runCommand(RemoteCommand::stop, "media");
    EXPECT_EQ(asked, (QStringList{"old"}));
}

TEST(RemoteInputTest, SelectRecoversOpensKeyboardOrActivates) {
    Rig rig;
    // Lost focus is dealt with before anything else: this press only brings the focus back and
    // activates nothing.
    rig.shell.focusLost = true;
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::select, "key"), "recovered focus");
    EXPECT_EQ(rig.focus.activations, 0);
    rig.shell.focusLost = false;
    // Only its address matters: a box pointer that is set means a text box has the focus.
    QObject box;
    rig.focus.textBox.box = &box;
    rig.clock.advanceMs(500);
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::select, "key"), "on-screen keyboard");
    EXPECT_TRUE(rig.shell.actions.contains("keyboard"));
    rig.focus.textBox = {};
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::select, "key"), "activated");
    rig.focus.activatable = false;
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::select, "key"), "nothing to activate");
}

TEST(RemoteInputTest, UpAtTheTopGoesToTheTopMenuUnlessAPopupIsOpen) {
    Rig rig;
    // The first control, with nothing above it. Going to the top menu still reports "moved".
    rig.focus.focused = 0;
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::up, "key"), "moved");
    EXPECT_TRUE(rig.shell.topMenu);
    rig.shell.topMenu = false;
    // With a popup open the top menu is out of reach, so the same press at the same place has
    // nowhere to go.
    rig.shell.popup = true;
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::up, "key"), "nowhere to move");
    EXPECT_FALSE(rig.shell.topMenu);
}

TEST(RemoteInputTest, TabCommandsResetNavigationAndKeepTopMenuFocus) {
    Rig rig;
    // The focus sits in the top menu when the tab changes, so it has to be put back there
    // afterwards.
    rig.shell.topMenu = true;
    rig.input.runCommand(RemoteCommand::guide, "key");
    EXPECT_EQ(rig.shell.currentTab, "calendar");
    EXPECT_TRUE(rig.clock.framePending());
    // Cleared so that the check below sees only what the frame adds: the focus is set once the new
    // tab has been drawn, not during the command.
    rig.shell.actions.clear();
    rig.clock.frame();
    EXPECT_EQ(rig.shell.actions, (QStringList{"focusTopMenu"}));
    rig.input.runCommand(RemoteCommand::favorites, "key");
    EXPECT_EQ(rig.shell.currentTab, "library");
    rig.input.runCommand(RemoteCommand::fullscreen, "key");
    EXPECT_TRUE(rig.shell.actions.contains("toggleFullscreen"));
}

TEST(RemoteInputTest, RemoteCommandsAreLoggedWithTheFocusBeforeAndAfter) {
    Rig rig;
    rig.shell.top = {RouteKind::player, {}};
    rig.button("down", true);
    rig.button("down", false);
    // Nothing is logged at the press itself. The line also names the focus after the command, and
    // has been written once 120 ms have passed.
    EXPECT_TRUE(rig.core.logLines().isEmpty());
    rig.clock.advanceMs(120);
    EXPECT_EQ(
        rig.core.logLines(),
        (QStringList{"down (remote): moved; focus Control0 -> Control1 on PlayerRoute/home"}));
    // Waiting 500 ms rules out a line that is merely late.
    rig.input.run(RemoteCommand::down, "key");
    rig.clock.advanceMs(500);
    EXPECT_EQ(rig.core.logLines().size(), 1); // keys are not logged
}

// A failing screen handler ends the run with one line: " @ " and the stack, a script's own
// for a QML handler, the router's frames for a C++ one.
TEST(RemoteInputTest, FailedRunsAreLoggedWithTheirStack) {
    Rig rig;
    QJSEngine engine;
    // The file name passed to evaluate() is what puts player.js:1 into the logged stack. The
    // handler is called with the command's name, hence "no player for playPause".
    const QJSValue fn = engine.evaluate(
        "(function screenHandler(name) { throw new Error('no player for ' + name) })", "player.js");
    const int id = rig.input.addHandler(fn);
    rig.button("playPause", true);
    rig.clock.advanceMs(500);
    QStringList lines = rig.core.logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(
        lines[0].startsWith("playPause (remote) FAILED: no player for playPause @ screenHandler@"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("player.js:1")) << lines[0].toStdString();

    rig.input.removeHandler(id);
    // A C++ exception is caught and logged the same way, with its what() text as the message;
    // neither failure reaches the caller.
    rig.input.addHandler([](RemoteCommand) -> bool { throw std::runtime_error("boom"); });
    rig.input.appCommand("command", QString("stop"));
    rig.clock.advanceMs(500);
    lines = rig.core.logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith("stop (appcommand) FAILED: boom @ ")) << lines[1].toStdString();
    // Takes everything after the first " @ " and splits it at " | ", so the logged C++ stack must
    // have exactly four frames.
    EXPECT_EQ(lines[1].section(" @ ", 1).split(" | ").size(), 4);
}

TEST(RemoteInputTest, HeldDirectionRepeatsAfter450msThenEvery110msOncePerFrame) {
    Rig rig;
    rig.button("right", true);
    EXPECT_EQ(rig.focus.focused, 1);
    // Marks the first move as drawn. Without it the tick at 450 ms would be dropped, as the one at
    // 560 ms is below.
    rig.clock.frame();
    rig.clock.advanceMs(449);
    EXPECT_EQ(rig.focus.focused, 1);
    rig.clock.advanceMs(1);
    EXPECT_EQ(rig.focus.focused, 2);
    rig.clock.advanceMs(110); // no frame drawn since the last move: the tick is dropped
    EXPECT_EQ(rig.focus.focused, 2);
    // The dropped tick is not made up for: the next move comes with the regular tick at 670 ms,
    // and another at 780.
    rig.clock.frame();
    rig.clock.advanceMs(110);
    EXPECT_EQ(rig.focus.focused, 3);
    rig.clock.frame();
    rig.clock.advanceMs(110);
    EXPECT_EQ(rig.focus.focused, 4);
    // After the release a whole second with a drawn frame brings no further move.
    rig.button("right", false);
    rig.clock.frame();
    rig.clock.advanceMs(1000);
    EXPECT_EQ(rig.focus.focused, 4);
}

TEST(RemoteInputTest, ReleaseOfAnyButtonStopsTheRepeat) {
    Rig rig;
    rig.button("down", true);
    // A release of a different button than the one held ends the repeat too.
    rig.button("select", false);
    // Drawn first, so that a missing frame cannot be the reason why nothing moves.
    rig.clock.frame();
    rig.clock.advanceMs(1000);
    EXPECT_EQ(rig.focus.focused, 1);
    rig.button("nonsense", true); // unknown names are ignored
    EXPECT_FALSE(rig.input.padInUse());
}

TEST(RemoteInputTest, ArrowsLeaveAOneLineTextBoxOnlyAtItsEdges) {
    Rig rig;
    QObject box;
    // Start and end are the selection, equal for a plain cursor; handled says whether the arrow
    // leaves the box.
    struct Case {
        int key;
        int start, end, length;
        bool multiLine;
        bool handled;
    };
    // In one line of 5 characters, Left leaves at 0 but not at 2, and Right leaves at 5 but not
    // with 0 to 3 selected. Up and Down leave from anywhere, even with a selection, unless the box
    // has several lines. Positions of -1 count as being at the edge.
    const Case cases[] = {
        {Qt::Key_Left, 0, 0, 5, false, true},  {Qt::Key_Left, 2, 2, 5, false, false},
        {Qt::Key_Right, 5, 5, 5, false, true}, {Qt::Key_Right, 0, 3, 5, false, false},
        {Qt::Key_Up, 2, 2, 5, false, true},    {Qt::Key_Down, 2, 4, 5, false, true},
        {Qt::Key_Down, 2, 2, 5, true, false},  {Qt::Key_Left, -1, -1, 5, false, true},
    };
    for (const Case& c : cases) {
        rig.focus.textBox = {&box, c.multiLine, c.start, c.end, c.length};
        rig.focus.moves.clear();
        rig.clock.frame();
        EXPECT_EQ(rig.key(c.key), c.handled) << c.key << " " << c.start;
        // A handled arrow makes exactly one move; one left to the box makes none.
        EXPECT_EQ(rig.focus.moves.size(), c.handled ? 1u : 0u);
    }
    // A press of Left at this position would be taken, so only the release makes the difference.
    rig.focus.textBox = {&box, false, 0, 0, 5};
    EXPECT_FALSE(rig.key(Qt::Key_Left, false)); // releases stay with the box
}

TEST(RemoteInputTest, DirectionalRequestsSkipTextBoxesAndHoldRepeatsForTheFrame) {
    Rig rig;
    // Without a held key the request moves at once, with no frame needed.
    rig.input.directionalRequest(Direction::down);
    EXPECT_EQ(rig.focus.focused, 1);
    // A held arrow's repeats before the move is drawn: the first moves once the frame is
    // drawn, a second is dropped.
    rig.key(Qt::Key_Down, true, true);
    rig.input.directionalRequest(Direction::down);
    rig.input.directionalRequest(Direction::down);
    EXPECT_EQ(rig.focus.focused, 1);
    // Only one of the two requests was kept: this frame takes the focus from 1 to 2, and the next
    // one adds nothing.
    rig.clock.frame();
    EXPECT_EQ(rig.focus.focused, 2);
    rig.clock.frame();
    EXPECT_EQ(rig.focus.focused, 2);
    // Nothing is waiting any more, so even with the key still held this one moves right away; the
    // request after it has to wait again.
    rig.input.directionalRequest(Direction::down);
    EXPECT_EQ(rig.focus.focused, 3);
    // Released before the frame: the waiting repeat never moves.
    rig.input.directionalRequest(Direction::down);
    rig.key(Qt::Key_Down, false);
    rig.clock.frame();
    EXPECT_EQ(rig.focus.focused, 3);
    rig.clock.frame();
    QObject box;
    // With a text box focused the request is ignored, although a frame was drawn and nothing is
    // waiting.
    rig.focus.textBox.box = &box;
    rig.clock.frame();
    rig.input.directionalRequest(Direction::down);
    EXPECT_EQ(rig.focus.focused, 3);
}

// "Try it" names every command, the keyboard's arrows included (they go to the focus engine,
// not through the commands), and a media key after them.
TEST(RemoteInputTest, TheLastCommandsLabelNamesTheArrowKeysToo) {
    Rig rig;
    rig.key(Qt::Key_MediaTogglePlayPause);
    // Kept for comparison: getting the same label back at the end shows that it does not stay on
    // the last arrow.
    const QString play = rig.input.lastCommandLabel();
    EXPECT_FALSE(play.isEmpty());
    for (const auto& [key, command] :
         {std::pair{Qt::Key_Down, RemoteCommand::down}, std::pair{Qt::Key_Up, RemoteCommand::up},
          std::pair{Qt::Key_Left, RemoteCommand::left},
          std::pair{Qt::Key_Right, RemoteCommand::right}}) {
        rig.key(key);
        EXPECT_EQ(rig.input.lastCommandLabel(), vt::input::commandLabel(command));
    }
    rig.clock.advanceMs(1000);
    rig.key(Qt::Key_MediaTogglePlayPause);
    EXPECT_EQ(rig.input.lastCommandLabel(), play);
}

TEST(RemoteInputTest, KeysF11AndEscape) {
    Rig rig;
    EXPECT_TRUE(rig.key(Qt::Key_F11));
    // Repeat and release are taken as well, so they reach no control, but only the first press
    // toggles.
    EXPECT_TRUE(rig.key(Qt::Key_F11, true, true));
    EXPECT_TRUE(rig.key(Qt::Key_F11, false));
    EXPECT_EQ(rig.shell.actions.count("toggleFullscreen"), 1);

    QObject box;
    rig.focus.textBox.box = &box;
    // In a text box Escape leaves the box and does not go back. The second press, with the box
    // left, is Back.
    EXPECT_TRUE(rig.key(Qt::Key_Escape));
    EXPECT_EQ(rig.focus.leftTextBox, 1);
    EXPECT_FALSE(rig.shell.actions.contains("goBack"));
    EXPECT_TRUE(rig.key(Qt::Key_Escape, false));
    EXPECT_TRUE(rig.key(Qt::Key_Escape));
    EXPECT_TRUE(rig.shell.actions.contains("goBack"));

    // The release of a media key is taken even without a press before it; a plain letter is not
    // the router's.
    EXPECT_TRUE(rig.key(Qt::Key_MediaTogglePlayPause, false));
    EXPECT_FALSE(rig.key(Qt::Key_A));
}

// A remote whose OK sends Return can type: Return on a text box opens the on-screen keyboard
// unless a keyboard typed into that box; BackSpace is Back outside a text box only.
TEST(RemoteInputTest, ReturnOnATextBoxAndBackSpaceAsBack) {
    Rig rig;
    QObject box;
    rig.focus.textBox.box = &box;
    // The on-screen keyboard opens on the press. The release is taken too, but must not open it a
    // second time.
    EXPECT_TRUE(rig.key(Qt::Key_Return));
    EXPECT_TRUE(rig.key(Qt::Key_Return, false));
    EXPECT_EQ(rig.shell.actions.count("keyboard"), 1);
    // Inside a box BackSpace has to delete, so it is left to the box.
    EXPECT_FALSE(rig.key(Qt::Key_Backspace));
    EXPECT_FALSE(rig.shell.actions.contains("goBack"));
    // Typed on a keyboard: Return is the box's own, and submits.
    EXPECT_FALSE(rig.input.handleKey({Qt::Key_A, true, false, false, true}));
    EXPECT_FALSE(rig.key(Qt::Key_Enter));
    EXPECT_EQ(rig.shell.actions.count("keyboard"), 1);
    // Another box nobody typed into: the keyboard again.
    QObject other;
    // Typing is remembered for one box, not in general, so a different address starts afresh.
    rig.focus.textBox.box = &other;
    rig.clock.advanceMs(500);
    EXPECT_TRUE(rig.key(Qt::Key_Enter));
    EXPECT_EQ(rig.shell.actions.count("keyboard"), 2);

    rig.focus.textBox = {};
    // Without a text box Return is left to the focused control.
    EXPECT_FALSE(rig.key(Qt::Key_Return));
    EXPECT_TRUE(rig.key(Qt::Key_Backspace));
    EXPECT_TRUE(rig.shell.actions.contains("goBack"));
}

// A typing screen around the focus is offered every key first: what it takes (a space, a
// Backspace with something to delete, Return after typing) is neither the focused control's nor
// Back; what it leaves goes on as before.
TEST(RemoteInputTest, ATypingScreenTakesItsKeysBeforeTheControlAndBack) {
    Rig rig;
    // The fake's answer to every offered key, as if the screen used them all.
    rig.focus.typingTakes = true;
    EXPECT_TRUE(rig.key(Qt::Key_Backspace));
    EXPECT_TRUE(rig.key(Qt::Key_Return));
    EXPECT_FALSE(rig.shell.actions.contains("goBack"));
    EXPECT_EQ(rig.focus.offeredKeys, (std::vector<int>{Qt::Key_Backspace, Qt::Key_Return}));
    // Releases are never offered.
    EXPECT_FALSE(rig.key(Qt::Key_Space, false));
    EXPECT_EQ(rig.focus.offeredKeys.size(), 2u);
    // Left by the screen (an empty query): Backspace is Back.
    rig.focus.typingTakes = false;
    EXPECT_TRUE(rig.key(Qt::Key_Backspace));
    EXPECT_TRUE(rig.shell.actions.contains("goBack"));
    // Arrows still move the focus, untouched by the screen.
    rig.focus.typingTakes = true;
    rig.focus.offeredKeys.clear();
    // The screen would take this key if asked, so the empty list proves that arrows are not
    // offered at all.
    rig.key(Qt::Key_Down);
    EXPECT_TRUE(rig.focus.offeredKeys.empty());
}

TEST(RemoteInputTest, KeyThatWokeTheScreensaverOnlyRecordsItsRun) {
    Rig rig;
    // The shell reports this key as the one that woke the screen. It is taken without going back,
    // but still recorded, so the same press arriving through the remote 100 ms later is a twin and
    // does not go back either.
    rig.shell.swallowKey = Qt::Key_Back;
    EXPECT_TRUE(rig.key(Qt::Key_Back));
    EXPECT_FALSE(rig.shell.actions.contains("goBack"));
    rig.clock.advanceMs(100);
    EXPECT_EQ(rig.input.runCommand(RemoteCommand::back, "remote"), "dropped as a twin");
}

TEST(RemoteInputTest, BumpersWrapTheTabsOnTheMainRoute) {
    struct Case {
        const char* tab;
        const char* button;
        const char* expected;
    };
    for (const Case& c : {Case{"games", "lb", "calendar"}, Case{"games", "rb", "home"},
                          Case{"settings", "rb", "search"}, Case{"home", "lb", "games"}}) {
        // A new rig for each case, so no press or waiting frame carries over from the one before.
        Rig rig;
        rig.shell.currentTab = c.tab;
        rig.pad(c.button);
        EXPECT_EQ(rig.shell.currentTab, c.expected) << c.tab << " " << c.button;
        // The focus is recovered only once the new tab has been drawn.
        rig.clock.frame();
        EXPECT_TRUE(rig.shell.actions.contains("recoverFocus"));
    }
    Rig rig;
    rig.shell.popup = true;
    rig.pad("rb");
    // Under a popup the bumpers do nothing, so the tab is still the one the fake shell starts
    // with.
    EXPECT_EQ(rig.shell.currentTab, "home");
}

TEST(RemoteInputTest, PadButtonsByRoute) {
    Rig rig;
    QStringList seen;
    rig.input.addHandler([&](RemoteCommand c) { return seen << commandName(c), true; });
    rig.shell.top = {RouteKind::player, {}};
    // Six buttons give five commands, as lt has none in the player. x and y both give playPause
    // and both arrive: they share a source, so the second is no twin.
    for (const char* b : {"lb", "rb", "x", "y", "view", "lt"})
        rig.pad(b);
    EXPECT_EQ(seen, (QStringList{"rewind", "fastForward", "playPause", "playPause", "previous"}));
    EXPECT_TRUE(rig.input.padInUse());
    EXPECT_TRUE(rig.input.remoteInUse());

    seen.clear();
    // The route is looked up at each press: here rb is channelUp and y is search, where the player
    // had fastForward and playPause.
    rig.shell.top = {RouteKind::details, {}};
    rig.clock.advanceMs(1000);
    for (const char* b : {"rb", "y", "view", "menu", "a"})
        rig.pad(b);
    EXPECT_EQ(seen, (QStringList{"channelUp", "search", "home", "menu", "select"}));
    // Runs no command, so the handler that takes everything neither sees nor blocks it.
    rig.pad("x"); // the quick action goes straight to the control
    EXPECT_EQ(rig.focus.secondary, 1);
    EXPECT_EQ(seen.size(), 5);
}

TEST(RemoteInputTest, PadMenuOnTheMainRouteFocusesTheTopMenuThenLeavesIt) {
    Rig rig;
    rig.pad("menu");
    EXPECT_TRUE(rig.shell.topMenu);
    EXPECT_TRUE(rig.focus.moves.empty());
    // The second press leaves the top menu by an ordinary move down, the only move recorded.
    rig.pad("menu");
    ASSERT_EQ(rig.focus.moves.size(), 1u);
    EXPECT_EQ(rig.focus.moves[0], Direction::down);
}

TEST(RemoteInputTest, PadTriggersJumpUpToFourSteps) {
    Rig rig;
    rig.focus.focused = 10;
    rig.pad("rt");
    EXPECT_EQ(rig.focus.focused, 14);
    rig.focus.focused = 2;
    // With four controls the last index is 3, so the jump from 2 stops after one step instead of
    // failing or wrapping.
    rig.focus.count = 4;
    rig.pad("rt");
    EXPECT_EQ(rig.focus.focused, 3);
}

TEST(RemoteInputTest, PadRepeatIsDroppedWhileAMoveWaitsForItsFrame) {
    Rig rig;
    rig.pad("down");
    // Comes before the first move was drawn, so it is dropped and not kept for later; the frame
    // alone does not move the focus on.
    rig.pad("down", true);
    EXPECT_EQ(rig.focus.focused, 1);
    rig.clock.frame();
    rig.pad("down", true);
    EXPECT_EQ(rig.focus.focused, 2);
}

TEST(RemoteInputTest, PadScrollIsSquaredTimes34Pixels) {
    Rig rig;
    // 0.5 squared times 34 is 8.5. The zero dx causes no scroll call of its own.
    rig.core.emitEvent("padScroll", QJsonObject{{"dx", 0}, {"dy", 0.5}});
    // Squaring must not lose the direction: -1 gives -34. The missing dy counts as no movement.
    rig.core.emitEvent("padScroll", QJsonObject{{"dx", -1}});
    ASSERT_EQ(rig.focus.scrolls.size(), 2u);
    EXPECT_EQ(rig.focus.scrolls[0].first, Qt::Vertical);
    EXPECT_DOUBLE_EQ(rig.focus.scrolls[0].second, 8.5);
    EXPECT_EQ(rig.focus.scrolls[1].first, Qt::Horizontal);
    EXPECT_DOUBLE_EQ(rig.focus.scrolls[1].second, -34);
    EXPECT_TRUE(rig.input.padInUse());
    // No control has the focus, so there is nothing to scroll and the count stays at two.
    rig.focus.focused = -1;
    rig.core.emitEvent("padScroll", QJsonObject{{"dy", 1}});
    EXPECT_EQ(rig.focus.scrolls.size(), 2u);
}

TEST(RemoteInputTest, HostChannelOpensLinksAndRunsCommands) {
    Rig rig;
    QStringList opened;
    // Links go to this callback and run no command, so they leave no log line either.
    rig.input.setLinkOpener([&](const QString& link) { opened << link; });
    rig.input.appCommand("open", QString("vantrel://search/x"));
    rig.input.appCommand("command", QString("back"));
    // An unknown name, a missing value and an unknown channel are each ignored without a log line,
    // leaving one goBack and one line from the valid command.
    rig.input.appCommand("command", QString("warp"));
    rig.input.appCommand("command", QVariant());
    rig.input.appCommand("other", QString("back"));
    EXPECT_EQ(opened, (QStringList{"vantrel://search/x"}));
    EXPECT_EQ(rig.shell.actions.count("goBack"), 1);
    rig.clock.advanceMs(120);
    ASSERT_EQ(rig.core.logLines().size(), 1);
    EXPECT_TRUE(rig.core.logLines()[0].startsWith("back (appcommand): done; focus "));
}

} // namespace
} // namespace vt::input
