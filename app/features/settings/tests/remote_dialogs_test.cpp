// The learning dialog, the button editor and the action picker on scripted "remotes" and
// "remoteLearn" events: steps and results, refused bindings, the free part with the picker,
// another device's buttons, learning stopped however the dialog goes, the editor's rows and
// buttons, and the picker's chips.

#include "features/settings/button_editor_model.h"
#include "features/settings/learn_dialog_model.h"
#include "features/settings/remote_rows.h"
#include "features/settings/tests/remote_rig.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace vt::settings {
namespace {

using test::button;
using test::device;
using test::RemoteRig;

// Three kinds of button, given as code, label, action, default and custom flag: KEY_UP already
// does its default, KEY_RED does nothing now though its default is the menu, and KEY_BLUE is
// customized with no default behind it.
const QJsonArray kButtons{button("KEY_UP", "Up arrow", "up", "up"),
                          button("KEY_RED", "Red", QJsonValue(), "menu"),
                          button("KEY_BLUE", "Blue", "mute", QJsonValue(), true)};

// An open dialog on device r at its first step. The rig is the base class, so it is built before
// the model and destroyed after it, and the model can still send its stop command while it is
// being destroyed.
struct Learning : RemoteRig {
    Learning() {
        remotes({device("r", "Living room <i>remote</i>", {{"buttons", kButtons}}),
                 device("other", "Other")});
        model.setDeviceId("r");
        model.open();
        commands(); // the start is checked on its own
    }
    LearnDialogModel model{input};
};

// remotes.learn with an id starts learning, and with empty arguments it stops it. The stop has to
// go out from close() and from the destructor, but once in total, or the core would not be told
// when the dialog goes without closing.
TEST(LearnDialogTest, OpensLearningAndStopsItHoweverItCloses) {
    RemoteRig rig;
    {
        LearnDialogModel model(rig.input);
        model.setDeviceId("ghost");
        model.open();
        EXPECT_EQ(model.title(), "Learn remote buttons") << "an id not in the list";
        EXPECT_EQ(model.stepText(), "Step 1 of 9");
        EXPECT_EQ(model.prompt(), "Press the button you want for Up");
        EXPECT_EQ(model.result(), "");
    } // destroyed without close(): the dialog went some other way
    // The model was destroyed at the brace above, so the stop is already here. No device list was
    // sent: the unknown id is still passed on, and the title falls back to general words.
    EXPECT_EQ(rig.commands(), (QStringList{R"(remotes.learn {"id":"ghost"})", "remotes.learn {}"}));

    LearnDialogModel model(rig.input);
    model.setDeviceId("r");
    model.open();
    model.close();
    model.close();
    EXPECT_EQ(rig.commands(), (QStringList{R"(remotes.learn {"id":"r"})", "remotes.learn {}"}))
        << "stopped once";
}

// step() counts from 0 while the text counts from 1: step 0 reads "Step 1 of 9" and asks for Up,
// then come Down and Left. A step ends with a press that already does the action, with an accepted
// binding or with skip().
TEST(LearnDialogTest, MainSteps) {
    Learning t;
    EXPECT_EQ(t.model.title(), "Learn Living room <i>remote</i> buttons");
    // A button that already moves up is only counted.
    t.learn("r", "KEY_UP", "Up arrow", "up");
    // The press reports action up and the step wants up, so there is nothing to bind. The step
    // goes from 0 to 1 at once, and progress is the steps done over nine.
    EXPECT_TRUE(t.commands().isEmpty());
    EXPECT_EQ(t.model.result(), QString::fromUtf8("Got it: Up arrow → Up"));
    EXPECT_EQ(t.model.step(), 1);
    EXPECT_DOUBLE_EQ(t.model.progress(), 1.0 / 9);

    // Another device's buttons are ignored.
    t.learn("other", "KEY_X", "X", QJsonValue());
    EXPECT_EQ(t.model.step(), 1);

    // A refused binding keeps the step and shows nothing new.
    t.core.replies[vt::names::cmd::remotes_setAction] =
        tl::unexpected(QString("unknown action down"));
    t.learn("r", "KEY_RED", "Red", QJsonValue());
    // KEY_RED reports no action and step 1 wants Down, so a binding goes out. The scripted error
    // leaves step and result as KEY_UP left them. The arguments stand in alphabetical order
    // because QJsonObject sorts its keys.
    EXPECT_EQ(t.commands(),
              QStringList{R"(remotes.setAction {"action":"down","code":"KEY_RED","id":"r"})"});
    EXPECT_EQ(t.model.step(), 1);
    EXPECT_EQ(t.model.result(), QString::fromUtf8("Got it: Up arrow → Up"));

    // While a binding waits for its reply, another press is not taken for the same step.
    t.core.replies.erase(vt::names::cmd::remotes_setAction);
    // With no scripted reply the fake core keeps the call in pending. The refusal before must have
    // freed the dialog, or this second try with KEY_RED would send nothing.
    t.learn("r", "KEY_RED", "Red", QJsonValue());
    t.learn("r", "KEY_BLUE", "Blue", "mute");
    // One call and not two: KEY_BLUE came while KEY_RED was waiting. Taking it would have asked
    // for two buttons on Down, and two replies could have moved the dialog two steps.
    ASSERT_EQ(t.core.pending.size(), 1u);
    t.core.pending.front().second(QJsonValue());
    t.core.pending.clear();
    // The step moves on the reply, not on the press, and a null value in the reply still means
    // success.
    EXPECT_EQ(t.model.step(), 2);
    EXPECT_EQ(t.model.result(), QString::fromUtf8("Got it: Red → Down"));
    EXPECT_EQ(t.model.prompt(), "Press the button you want for Left");

    // Skip to the end of the main steps.
    for (int i = 2; i < 9; ++i)
        t.model.skip();
    // Seven skips, for i from 2 to 8, take the step from 2 to 9, one past the index of the last
    // main step. There progress is 9/9.
    EXPECT_TRUE(t.model.freeMode());
    EXPECT_EQ(t.model.stepText(), "");
    EXPECT_EQ(t.model.prompt(), "Main buttons done. Press any other button on the remote to "
                                "choose what it does, or finish.");
    EXPECT_DOUBLE_EQ(t.model.progress(), 1.0);
    t.model.skip();
    EXPECT_EQ(t.model.step(), 9) << "no skipping in the free part";
}

// At step 0 the press asks to bind KEY_RED to Up and the call stays pending. The reply then
// reaches a model that is closed but still alive; if the close were not taken into account, the
// step would go to 1 and a result would appear.
TEST(LearnDialogTest, AReplyAfterTheDialogClosedChangesNothing) {
    Learning t;
    t.learn("r", "KEY_RED", "Red", QJsonValue());
    t.model.close();
    ASSERT_EQ(t.core.pending.size(), 1u);
    t.core.pending.front().second(QJsonValue());
    EXPECT_EQ(t.model.step(), 0);
    EXPECT_EQ(t.model.result(), "");
}

// After nine skips no step names the action, so a press asks for one: pickRequested carries the
// label, the current action and the default. The model is busy from the press until the pick is
// cancelled or its binding is answered.
TEST(LearnDialogTest, TheFreePartAsksThePicker) {
    Learning t;
    for (int i = 0; i < 9; ++i)
        t.model.skip();
    QSignalSpy asked(&t.model, &LearnDialogModel::pickRequested);
    t.core.replies[vt::names::cmd::remotes_setAction] = QJsonValue();

    // The picker opens with the button's real default from the device's buttons.
    t.learn("r", "KEY_RED", "Red", QJsonValue());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0][0].toString(), "Red");
    // The null action arrives as an invalid QVariant, not as empty text. The remoteLearn event has
    // no field for the default, so "menu" comes from the KEY_RED entry in the device list.
    EXPECT_FALSE(asked[0][1].isValid());
    EXPECT_EQ(asked[0][2].toString(), "menu");
    EXPECT_TRUE(t.model.busy());
    // A press while it is open is ignored.
    t.learn("r", "KEY_BLUE", "Blue", "mute");
    EXPECT_EQ(asked.size(), 1);
    // pickAction gets no code, because the model keeps the press that opened the picker. The
    // command naming KEY_RED also shows that the ignored KEY_BLUE press did not replace it.
    t.model.pickAction("search");
    EXPECT_EQ(t.commands(),
              QStringList{R"(remotes.setAction {"action":"search","code":"KEY_RED","id":"r"})"});
    EXPECT_FALSE(t.model.busy());
    EXPECT_EQ(t.model.result(), QString::fromUtf8("Got it: Red → Search"));

    // Cancelling changes nothing and keeps the last result.
    t.learn("r", "KEY_BLUE", "Blue", "mute");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_FALSE(asked[1][2].isValid()) << "no default: the picker says nothing";
    t.model.cancelPick();
    EXPECT_TRUE(t.commands().isEmpty());
    EXPECT_EQ(t.model.result(), QString::fromUtf8("Got it: Red → Search"));

    // The default chip restores the default ("system").
    t.learn("r", "KEY_BLUE", "Blue", "mute");
    // "system" is sent in the place of an action name. KEY_BLUE has no default of its own, and the
    // command goes out all the same.
    t.model.pickDefault();
    EXPECT_EQ(t.commands(),
              QStringList{R"(remotes.setAction {"action":"system","code":"KEY_BLUE","id":"r"})"});
    EXPECT_EQ(t.model.result(), QString::fromUtf8("Got it: Blue → default"));

    // A refused binding frees the next press and keeps the result.
    t.core.replies[vt::names::cmd::remotes_setAction] =
        tl::unexpected(QString("unknown action none"));
    t.learn("r", "KEY_UP", "Up arrow", "up");
    t.model.pickAction("none");
    EXPECT_FALSE(t.model.busy());
    EXPECT_EQ(t.model.result(), QString::fromUtf8("Got it: Blue → default"));
    t.learn("r", "KEY_UP", "Up arrow", "up");
    // Five requests: KEY_RED, KEY_BLUE cancelled, KEY_BLUE set to default, KEY_UP refused and
    // KEY_UP again. The press made while the picker was open is not among them.
    EXPECT_EQ(asked.size(), 5);
}

// Each part of the dialog notifies when it changed, and only then.
TEST(LearnDialogTest, EachPartNotifiesOnlyWhenItChanged) {
    Learning t;
    const QStringList parts{"remoteChanged", "stepChanged", "statusChanged"};
    const QString setAction = names::cmd::remotes_setAction;
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The rows run in order on one model and later ones rely on the state left before them, so
    // moving or adding a row can change what the rest expect. KEY_UP ends step 0, the refused
    // KEY_RED stays at step 1, and one skip leads to step 2.
    const Step steps[] = {
        {"the same device list",
         [&] {
             t.remotes({device("r", "Living room <i>remote</i>", {{"buttons", kButtons}}),
                        device("other", "Other")});
         },
         {}},
        {"the remote is renamed", [&] { t.remotes({device("r", "Den")}); }, {"remoteChanged"}},
        {"another device is pressed", [&] { t.learn("other", "KEY_X", "X", "up"); }, {}},
        {"a button that already does it",
         [&] { t.learn("r", "KEY_UP", "Up arrow", "up"); },
         {"stepChanged", "statusChanged"}},
        {"a binding is sent",
         [&] { t.learn("r", "KEY_RED", "Red", QJsonValue()); },
         {"statusChanged"}},
        {"a press while it waits", [&] { t.learn("r", "KEY_BLUE", "Blue", QJsonValue()); }, {}},
        {"the binding is refused",
         [&] { t.core.answer(setAction, tl::unexpected(QString("no"))); },
         {"statusChanged"}},
        {"another id while open", [&] { t.model.setDeviceId("other"); }, {}},
        {"a skip", [&] { t.model.skip(); }, {"stepChanged"}},
        {"to the free part",
         [&] {
             // Step 2 is already reached, so the free part at step 9 takes 9 - 2 = 7 more skips,
             // with one stepChanged apiece.
             for (int i = 2; i < LearnDialogModel::kMainSteps; ++i)
                 t.model.skip();
         },
         QStringList(LearnDialogModel::kMainSteps - 2, "stepChanged")},
        {"no skip in the free part", [&] { t.model.skip(); }, {}},
        {"the picker opens",
         [&] { t.learn("r", "KEY_RED", "Red", QJsonValue()); },
         {"statusChanged"}},
        {"the picker is cancelled", [&] { t.model.cancelPick(); }, {"statusChanged"}},
        {"nothing to cancel", [&] { t.model.cancelPick(); }, {}},
        {"a picked action is bound",
         [&] {
             // Three actions but two signals: the press makes the model busy, the pick turns the
             // open picker into a waiting binding while busy stays true, and the answer ends it
             // with a new result.
             t.learn("r", "KEY_RED", "Red", QJsonValue());
             t.model.pickAction("search");
             t.core.answer(setAction, QJsonValue());
         },
         QStringList{"statusChanged", "statusChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(t.model, parts, s.run), s.fired) << s.name;
}

TEST(ButtonEditorTest, RowsAndButtonsFollowTheDevice) {
    RemoteRig rig;
    ButtonEditorModel editor(rig.input);
    editor.setDeviceId("r");
    EXPECT_TRUE(editor.gone());

    const QJsonArray buttons{
        button("A", "OK", "select", "select"),
        button("B", "Red", "none", "none"),
        button("C", "Green", QJsonValue(), QJsonValue()),
        button("D", "Blue", "mute", "menu", true),
        button("E", "Yellow", "none", QJsonValue(), true),
    };
    rig.remotes({device("r", "Den remote", {{"buttons", buttons}, {"connected", false}})});
    EXPECT_FALSE(editor.gone());
    EXPECT_EQ(editor.title(), "Den remote buttons");
    EXPECT_EQ(editor.note(), "Choose a button to change what it does.");
    EXPECT_FALSE(editor.canLearn()) << "not connected";
    // Two buttons above are marked custom, yet reset is not offered: canReset follows the device's
    // own customized flag, which device() sets to false.
    EXPECT_FALSE(editor.canReset()) << "not customized";

    struct Row {
        const char* subtitle;
        const char* action;
    };
    // In the order of the buttons above. The custom flag decides first: Yellow does nothing but
    // reads "Changed", while Red and Green, not custom, read "Does nothing" whether the action is
    // "none" or null.
    const Row rows[] = {{"Default", "OK / Select"},
                        {"Does nothing", "Nothing"},
                        {"Does nothing", "Nothing"},
                        {"Changed · default: Menu", "Mute"},
                        {"Changed · default: nothing", "Nothing"}};
    ASSERT_EQ(editor.buttons()->count(), 5);
    for (int i = 0; i < 5; ++i) {
        const QVariantMap row = editor.buttons()->at(i);
        EXPECT_EQ(row["subtitle"].toString(), QString::fromUtf8(rows[i].subtitle)) << i;
        EXPECT_EQ(row["actionLabel"].toString(), QString::fromUtf8(rows[i].action)) << i;
    }

    // device() fills in what is left out, so this list also connects the remote and empties its
    // buttons. That is why Learn becomes possible and the note changes too.
    rig.remotes({device("r", "Den remote", {{"customized", true}})});
    EXPECT_TRUE(editor.canLearn());
    EXPECT_TRUE(editor.canReset());
    EXPECT_EQ(editor.note(),
              "No buttons yet. Press buttons on the remote or use Learn, and they show up here.");
    editor.reset();
    EXPECT_EQ(rig.commands(), QStringList{R"(remotes.reset {"id":"r"})"});

    rig.remotes({device("s", "Someone else's")});
    EXPECT_TRUE(editor.gone()) << "\"This remote is gone.\"";
    EXPECT_EQ(editor.buttons()->count(), 0);
    editor.reset();
    EXPECT_TRUE(rig.commands().isEmpty());
}

// Unlike the learning dialog, the editor takes the code along with the answer: choose() asks for a
// pick, and pickAction or pickDefault names the button again. An unknown code in choose() asks
// nothing.
TEST(ButtonEditorTest, ARowGoesThroughThePicker) {
    RemoteRig rig;
    ButtonEditorModel editor(rig.input);
    editor.setDeviceId("r");
    rig.remotes(
        {device("r", "Den", {{"buttons", QJsonArray{button("D", "Blue", "mute", "menu", true)}}})});
    QSignalSpy asked(&editor, &ButtonEditorModel::pickRequested);
    editor.choose("D");
    editor.choose("nope");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0][1].toString(), "Blue");
    EXPECT_EQ(asked[0][2].toString(), "mute");
    EXPECT_EQ(asked[0][3].toString(), "menu");
    editor.pickAction("D", "home");
    editor.pickDefault("D");
    editor.pickAction("D", "warp"); // not a command: nothing sent
    EXPECT_EQ(rig.commands(),
              (QStringList{R"(remotes.setAction {"action":"home","code":"D","id":"r"})",
                           R"(remotes.setAction {"action":"system","code":"D","id":"r"})"}));

    // One binding changed by the core: one row changes, in place.
    QSignalSpy data(editor.buttons(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(editor.buttons(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(editor.buttons(), &QAbstractItemModel::rowsRemoved);
    rig.remotes(
        {device("r", "Den", {{"buttons", QJsonArray{button("D", "Blue", "home", "menu", true)}}})});
    EXPECT_EQ(data.size(), 1);
    EXPECT_EQ(reset.size() + removed.size(), 0);
    EXPECT_EQ(editor.buttons()->at(0)["actionLabel"].toString(), "Home");
}

// Each part of the editor notifies when it changed, and only then.
TEST(ButtonEditorTest, EachPartNotifiesOnlyWhenItChanged) {
    RemoteRig rig;
    ButtonEditorModel editor;
    // The steps show what belongs to which signal: remoteChanged to the input and the id,
    // deviceChanged to the title, the note and the gone state, buttonsChanged to Learn and Reset.
    // In spite of its name, buttonsChanged stays silent when a row is added or rebound.
    const QStringList parts{"remoteChanged", "deviceChanged", "buttonsChanged"};
    const QJsonArray one{button("A", "OK", "select", "select")};
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    const Step steps[] = {
        {"the input, no device yet", [&] { editor.setInput(&rig.input); }, {"remoteChanged"}},
        {"the same input", [&] { editor.setInput(&rig.input); }, {}},
        {"an id not in the list", [&] { editor.setDeviceId("r"); }, {"remoteChanged"}},
        {"the device comes",
         [&] {
             // Not connected and not customized, so Learn and Reset stay off as they were without
             // a device, and buttonsChanged has no reason to fire.
             rig.remotes({device("r", "Den", {{"connected", false}})});
         },
         {"deviceChanged"}},
        {"the same list",
         [&] {
             rig.remotes({device("r", "Den", {{"connected", false}})});
         },
         {}},
        {"a binding changes only a row",
         [&] {
             rig.remotes({device("r", "Den", {{"connected", false}, {"buttons", one}})});
         },
         {"deviceChanged"}}, // the note: no longer "No buttons yet"
        {"another binding",
         [&] {
             rig.remotes({device("r", "Den",
                                 {{"connected", false},
                                  {"buttons", QJsonArray{button("A", "OK", "home", "select")}}})});
         },
         {}},
        {"it connects and is customized",
         [&] {
             // connected is left out and so becomes true: Learn and Reset both turn on under one
             // buttonsChanged. The action also goes back to select, which concerns the row alone.
             rig.remotes({device("r", "Den", {{"customized", true}, {"buttons", one}})});
         },
         {"buttonsChanged"}},
        {"it is renamed",
         [&] {
             rig.remotes({device("r", "Den TV", {{"customized", true}, {"buttons", one}})});
         },
         {"deviceChanged"}},
        {"it leaves the list", [&] { rig.remotes({}); }, {"deviceChanged", "buttonsChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(editor, parts, s.run), s.fired) << s.name;
}

// Setting an equal value must not signal. For the default, empty text and an invalid QVariant
// count as equal: after QString() clears "menu", QVariant() changes nothing.
TEST(ActionPickerTest, EachPartNotifiesOnlyWhenItChanged) {
    ActionPickerModel picker;
    const QStringList parts{"labelChanged", "actionChanged", "defaultActionChanged"};
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    const Step steps[] = {
        {"a label", [&] { picker.setLabel("Red"); }, {"labelChanged"}},
        {"the same label", [&] { picker.setLabel("Red"); }, {}},
        {"an action", [&] { picker.setAction("mute"); }, {"actionChanged"}},
        {"the same action", [&] { picker.setAction(QString("mute")); }, {}},
        {"a default", [&] { picker.setDefaultAction("menu"); }, {"defaultActionChanged"}},
        {"no default", [&] { picker.setDefaultAction(QString()); }, {"defaultActionChanged"}},
        {"QML's undefined is no default too", [&] { picker.setDefaultAction(QVariant()); }, {}},
        {"no action", [&] { picker.setAction(QVariant()); }, {"actionChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(picker, parts, s.run), s.fired) << s.name;
}

TEST(ActionPickerTest, TitleDefaultChipAndTheOfferedActions) {
    ActionPickerModel picker;
    picker.setLabel("Red");
    picker.setAction("mute");
    EXPECT_EQ(picker.title(), "What should \"Red\" do?");
    EXPECT_EQ(picker.defaultChip(), "Default (nothing)");
    picker.setDefaultAction("menu");
    EXPECT_EQ(picker.defaultChip(), "Default (Menu)");
    picker.setDefaultAction(QString());
    EXPECT_EQ(picker.defaultChip(), "Default (nothing)") << "QML's empty text is no default";

    const QVariantList chips = picker.chips();
    QStringList labels, selected;
    for (const QVariant& chip : chips) {
        labels << chip.toMap()["label"].toString();
        if (chip.toMap()["selected"].toBool()) selected << chip.toMap()["name"].toString();
    }
    // The full list in order, 27 chips. None of them stands for the default, which has its own
    // text in defaultChip().
    EXPECT_EQ(labels,
              (QStringList{"Up",           "Down",      "Left",         "Right",      "OK / Select",
                           "Back",         "Home",      "Menu",         "Play/Pause", "Play",
                           "Pause",        "Stop",      "Fast-forward", "Rewind",     "Next",
                           "Previous",     "Volume up", "Volume down",  "Mute",       "Search",
                           "Library",      "Calendar",  "Settings",     "Fullscreen", "Channel up",
                           "Channel down", "Nothing"}));
    EXPECT_EQ(selected, QStringList{"mute"});
    picker.setAction(QVariant());
    // No action at all differs from the action "none", so the "Nothing" chip must stay unselected
    // too. The editor's rows, in contrast, label both as "Nothing".
    for (const QVariant& chip : picker.chips())
        EXPECT_FALSE(chip.toMap()["selected"].toBool());
}

} // namespace
} // namespace vt::settings
