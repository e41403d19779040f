// Remote devices, learning, notices and the in-use flags behind the hidden pointer.

#include "input/remote_device.h"
#include "input/remote_input.h"
#include "testing/input_fakes.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::input {
namespace {

// These tests feed a RemoteInput with fake core events, pointer moves and keys, then read its
// getters, its signals and the commands the fake core recorded. Time passes only when a test
// advances the fake clock, so timeouts can be checked to the millisecond. The rig does not call
// start() itself: each test does, which leaves room to seed the core's last values first. Reading
// a device and choosing pad hints need no running input and are tested without a rig.
struct Rig {
    test::FakeClock clock;
    test::FakeCore core;
    test::FakeShell shell;
    test::FakeFocus focus;
    // Must stay the last member: it is built from the four fakes, so they have to exist before it
    // and outlive it.
    RemoteInput input{clock, core, shell, focus};
};

TEST(RemoteDeviceTest, ReadsDevicesLeniently) {
    const QJsonObject json{
        {"id", "d1"},
        {"name", "Pad"},
        {"vendor", 0x45E},
        {"product", "765"},
        {"bus", "usb"},
        {"readable", false},
        {"remote", 1},
        {"remoteChoice", false},
        {"buttons",
         QJsonArray{QJsonObject{{"code", "c"}, {"action", "warp"}, {"defaultAction", "back"}}}}};
    // Ids may come as numbers or as decimal text: "765" is 0x2FD, and both halves are padded to
    // four upper-case hex digits, giving 045E:02FD.
    const QVariantMap device = readDevice(json);
    EXPECT_EQ(device["ids"].toString(), "045E:02FD");
    EXPECT_EQ(device["busLabel"].toString(), "USB");
    EXPECT_FALSE(device["readable"].toBool());
    EXPECT_FALSE(device["remote"].toBool()); // only exactly true counts
    // An explicit false is a choice and is kept as a valid value, unlike the absent profile below,
    // which reads as an invalid QVariant.
    EXPECT_EQ(device["remoteChoice"], QVariant(false));
    EXPECT_FALSE(device["profile"].isValid());
    const QVariantMap button = device["buttons"].toList().at(0).toMap();
    // "warp" names no command, so the action is left invalid instead of passing the unknown text
    // on; the default action beside it is unaffected.
    EXPECT_FALSE(button["action"].isValid());
    EXPECT_EQ(button["defaultAction"].toString(), "back");

    // An empty object still gives a full device. Readable defaults to true, the opposite of
    // remote, which needs an explicit true.
    const QVariantMap bare = readDevice({});
    EXPECT_EQ(bare["ids"].toString(), "0000:0000");
    EXPECT_TRUE(bare["readable"].toBool());
    EXPECT_TRUE(bare["buttons"].toList().isEmpty());
    EXPECT_EQ(busLabel("bluetooth"), "Bluetooth");
    // A bus without a label of its own is shown by its raw name.
    EXPECT_EQ(busLabel("i2c"), "i2c");
    EXPECT_EQ(busLabel(""), "");
}

TEST(RemoteStatusTest, DeviceListFollowsTheStateFromItsLastValueOn) {
    Rig rig;
    // Set before start(), which takes this stored state over without waiting for an event.
    rig.core.lastValues["remotes"] =
        QJsonObject{{"devices", QJsonArray{QJsonObject{{"id", "a"}}}}, {"learning", "a"}};
    rig.input.start();
    ASSERT_EQ(rig.input.devices().size(), 1);
    EXPECT_EQ(rig.input.learningId(), "a");
    // An event replaces the whole state and is not merged into it: the missing device list empties
    // the old one, and a null learning id reads as an empty string.
    rig.core.emitEvent("remotes", QJsonObject{{"learning", QJsonValue()}});
    EXPECT_TRUE(rig.input.devices().isEmpty());
    EXPECT_EQ(rig.input.learningId(), "");
}

TEST(RemoteStatusTest, CommandsOfTheSettingsPages) {
    Rig rig;
    rig.input.start();
    rig.input.startLearning("d");
    rig.input.stopLearning();
    // An invalid QVariant clears the choice and is sent as an explicit JSON null. An absent key
    // would read as undefined and fail the isNull check below.
    rig.input.setRemote("d", QVariant());
    rig.input.setRemote("d", true);
    ASSERT_EQ(rig.core.sent.size(), 4u);
    EXPECT_EQ(rig.core.sent[0].args, (QJsonObject{{"id", "d"}}));
    EXPECT_TRUE(rig.core.sent[1].args.isEmpty());
    EXPECT_TRUE(rig.core.sent[2].args.value("remote").isNull());
    EXPECT_EQ(rig.core.sent[3].args.value("remote"), QJsonValue(true));

    // The reply has to be in place before the call, because the fake answers without the clock
    // being advanced.
    rig.core.replies[vt::names::cmd::remotes_setAction] = QJsonValue(true);
    bool answered = false;
    // No command at all is sent as the word "system", not as null or a missing key.
    rig.input.setAction("d", "k", std::nullopt, [&](auto reply) { answered = reply.has_value(); });
    rig.input.setAction("d", "k", RemoteCommand::mute, [](auto) {});
    EXPECT_TRUE(answered);
    EXPECT_EQ(rig.core.calls[0].args.value("action").toString(), "system");
    EXPECT_EQ(rig.core.calls[1].args.value("action").toString(), "mute");

    QSignalSpy learned(&rig.input, &RemoteInput::learned);
    rig.core.emitEvent(
        "remoteLearn",
        QJsonObject{{"id", "d"}, {"code", "k"}, {"label", "OK"}, {"action", "bogus"}});
    ASSERT_EQ(learned.size(), 1);
    const QVariantMap button = learned[0][0].toMap();
    EXPECT_EQ(button["label"].toString(), "OK");
    // A learned button is read as leniently as a listed one: the unknown action is dropped, the
    // label still arrives.
    EXPECT_FALSE(button["action"].isValid());
}

TEST(RemoteStatusTest, NoticesLastFourSecondsAndReplaceEachOther) {
    Rig rig;
    rig.input.start();
    rig.core.emitEvent("padConnected", QJsonObject{{"name", "Xbox"}});
    EXPECT_EQ(rig.input.noticeTitle(), "Controller connected");
    EXPECT_EQ(rig.input.noticeName(), "Xbox");
    rig.clock.advanceMs(3000);
    // Replaces the first notice after 3000 ms and starts a new four seconds: it is still up at
    // 6999 ms and gone at 7000, while the first would have ended at 4000. Without a name in the
    // event, the old "Xbox" is cleared too.
    rig.core.emitEvent("remoteConnected", QJsonObject{});
    EXPECT_EQ(rig.input.noticeTitle(), "Remote connected");
    EXPECT_EQ(rig.input.noticeName(), "");
    rig.clock.advanceMs(3999);
    EXPECT_TRUE(rig.input.noticeShown());
    rig.clock.advanceMs(1);
    EXPECT_FALSE(rig.input.noticeShown());
}

TEST(RemoteStatusTest, UnmappedButtonNoticesAreThrottledTo20Seconds) {
    Rig rig;
    rig.input.start();
    // Attached after start(), so it counts only the changes the events and timeouts below cause.
    QSignalSpy notices(&rig.input, &RemoteInput::noticeChanged);
    rig.core.emitEvent("remoteUnmapped", QJsonObject{{"label", "Red"}});
    EXPECT_TRUE(rig.input.remoteInUse());
    EXPECT_EQ(rig.input.noticeTitle(), "\"Red\" does nothing yet");
    EXPECT_EQ(rig.input.noticeName(),
              QString::fromUtf8("Choose what it does in Settings › Remotes"));
    rig.clock.advanceMs(3000);
    // Dropped at 3000 ms. It neither replaces the "Red" notice nor restarts the 20 seconds;
    // otherwise "Blue" would still be held back at 21000 ms, where it is shown.
    rig.core.emitEvent("remoteUnmapped", QJsonObject{{"label", "Blue"}});
    EXPECT_EQ(notices.size(), 1);
    // Now at 19999 ms, one short of the limit. The second change counted below is the first notice
    // ending at 4000 ms.
    rig.clock.advanceMs(16999);
    rig.core.emitEvent("remoteUnmapped", QJsonObject{{"label", "Blue"}});
    EXPECT_EQ(notices.size(), 2); // the notice timed out; nothing new
    rig.clock.advanceMs(1001);
    rig.core.emitEvent("remoteUnmapped", QJsonObject{{"label", "Blue"}});
    EXPECT_EQ(rig.input.noticeTitle(), "\"Blue\" does nothing yet");
}

TEST(RemoteStatusTest, PointerReturnsAfterMoreThan24PixelsFromWhereItWasFirstSeen) {
    Rig rig;
    rig.input.start();
    // Were this taken as the anchor, the move to (100, 100) below would already count as far
    // enough and end the use.
    rig.input.pointerMoved({0, 0}); // nothing hidden yet: no anchor is taken
    rig.core.emitEvent("pad", QJsonObject{{"button", "z"}, {"down", true}});
    EXPECT_TRUE(rig.input.remoteInUse());
    EXPECT_TRUE(rig.input.padInUse());
    rig.input.pointerMoved({100, 100});
    // Exactly 24 pixels from the anchor at x = 100, which is not yet more than 24.
    rig.input.pointerMoved({124, 100});
    EXPECT_TRUE(rig.input.remoteInUse());
    rig.core.emitEvent("remoteActivity", QJsonValue()); // a use clears the anchor
    rig.input.pointerMoved({124, 100});
    // The anchor is now x = 124, so this is 16 pixels away. Measured from the old anchor it would
    // be 40 and bring the pointer back.
    rig.input.pointerMoved({140, 100});
    EXPECT_TRUE(rig.input.remoteInUse());
    // 25 pixels from 124: both flags drop together.
    rig.input.pointerMoved({149, 100});
    EXPECT_FALSE(rig.input.remoteInUse());
    EXPECT_FALSE(rig.input.padInUse());
}

// Only a pointer that moved hovers: it rests where it is at the start, and where it was last
// seen after each key, until it moves more than 24 pixels from there.
TEST(RemoteStatusTest, ThePointerRestsUntilItMovesAndAgainAfterAKey) {
    Rig rig;
    rig.input.start();
    EXPECT_TRUE(rig.input.pointerResting());
    // Gives the starting place: x = 510 is 10 pixels from it and still rests, x = 530 is 30 away
    // and hovers.
    rig.input.restPointer(QPointF(500, 500));
    rig.input.pointerMoved({510, 500}); // the content slid; the pointer stayed about put
    EXPECT_TRUE(rig.input.pointerResting());
    rig.input.pointerMoved({530, 500});
    EXPECT_FALSE(rig.input.pointerResting());
    // The key makes the pointer rest again at x = 530, where it was last seen, not at the 500 it
    // started from.
    rig.input.handleKey({Qt::Key_R, true, false, false, true}); // typing in the search
    EXPECT_TRUE(rig.input.pointerResting());
    rig.input.handleKey({Qt::Key_R, false, false, false, true});
    rig.input.pointerMoved({550, 500});
    EXPECT_TRUE(rig.input.pointerResting());
    // Distance counts from the resting place, not from the previous move: this is 5 pixels past
    // 550 but 25 from 530.
    rig.input.pointerMoved({555, 500});
    EXPECT_FALSE(rig.input.pointerResting());
    // Not known at the start: the first place it is seen.
    Rig unknown;
    // With no known place, the move to (10, 10) only sets the anchor, and (40, 10) is then 30
    // pixels from it.
    unknown.input.restPointer(std::nullopt);
    unknown.input.pointerMoved({10, 10});
    EXPECT_TRUE(unknown.input.pointerResting());
    unknown.input.pointerMoved({40, 10});
    EXPECT_FALSE(unknown.input.pointerResting());
}

TEST(RemoteStatusTest, PadHintsByRoute) {
    // Flattens each hint to "glyph=text", so one list comparison checks glyphs, texts and their
    // order.
    auto texts = [](const QVariantList& hints) {
        QStringList out;
        for (const QVariant& h : hints)
            out << h.toMap()["glyph"].toString() + "=" + h.toMap()["text"].toString();
        return out;
    };
    EXPECT_EQ(texts(RemoteInput::padHints(RouteKind::main, "")),
              (QStringList{"a=Select", "b=Back", "bumpers=Tabs", "y=Search", "menu=Menu"}));
    // On the games route the second argument decides: "retro" gets six hints, "windows" only
    // select and back.
    EXPECT_EQ(texts(RemoteInput::padHints(RouteKind::games, "retro")),
              (QStringList{"a=Select", "b=Back", "x=Quick play", "y=Search", "bumpers=Systems",
                           "menu=Options"}));
    EXPECT_EQ(texts(RemoteInput::padHints(RouteKind::games, "windows")),
              (QStringList{"a=Select", "b=Back"}));
}

} // namespace
} // namespace vt::input
