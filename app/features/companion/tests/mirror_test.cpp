// The companion on the fake core and a virtual clock, without QML: when the screen is
// described and sent, how the phone's operations reach the screen, and the pairing dialog's
// life. The screen and the pages are fakes that record what they were asked.

#include "features/companion/companion.h"
#include "features/companion/mirror.h"
#include "testing/input_fakes.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::companion {
namespace {

using input::test::FakeClock;
using input::test::FakeCore;

// Offers one text box under id 1 and one button under id 2. What is done to them goes into one
// log, so a test can check the order of the calls as well as the calls.
class FakeScreen final : public MirrorScreen {
  public:
    FakeScreen() {
        box.setObjectName("box");
        button.setObjectName("button");
    }
    // Each walk is counted and reads `text` afresh, so a test changes the next description by
    // setting `text`.
    ScreenFound find() override {
        ++walks;
        ScreenFound found;
        found.fields.push_back({{{"id", 1}, {"label", "Name"}, {"text", text}}, &box});
        found.actions.push_back({{{"id", 2}, {"kind", "button"}, {"title", "Save"}}, &button});
        return found;
    }
    // A test puts an object in `gone` to make it leave the screen after it was described, while
    // its id is still known.
    bool shows(QObject* target) const override { return !gone.contains(target); }
    void show(QObject* target) override { log << "show " + target->objectName(); }
    void setText(QObject* target, const QString& t) override {
        log << "text " + target->objectName() + " " + t;
    }
    void submit(QObject* target) override { log << "submit " + target->objectName(); }
    void press(QObject* target) override { log << "press " + target->objectName(); }

    QObject box;
    QObject button;
    QString text = "Ada";
    QList<QObject*> gone;
    QStringList log;
    int walks = 0;
};

class FakePages final : public MirrorPages {
  public:
    QJsonArray pages() const override { return {QJsonObject{{"id", "player"}}}; }
    QJsonValue page() const override { return QJsonValue::Null; }
    // The name is recorded even when it is refused, so a test sees the request as well as its
    // result.
    bool open(const QString& name) override {
        opened << name;
        return name == "player";
    }
    QStringList opened;
};

// The dialog's host as CompanionPairing is to the companion: it shows when asked, if it can.
class FakePairingHost : public QObject {
    Q_OBJECT
  public:
    // The companion gets the host as a plain QObject, so it can reach showPin only by name through
    // the meta-object; it must stay invokable.
    Q_INVOKABLE QVariant showPin() {
        ++shown;
        return canShow;
    }
    int shown = 0;
    bool canShow = true;
};

// The companion is declared last and so destroyed first, together with the mirror it owns, which
// was built on the core, clock, screen and pages above it.
struct Rig {
    FakeCore core;
    FakeClock clock;
    FakeScreen screen;
    FakePages pages;
    Companion companion{core};

    // Kept apart from construction so that a test can set the core's last values first.
    void start() { companion.start(std::make_unique<CompanionMirror>(core, clock, screen, pages)); }
    void state(const QJsonObject& value) { core.emitEvent("companionState", value); }
    void input(const QJsonObject& value) { core.emitEvent("companionInput", value); }
    // Counts everything sent since the rig was made, so the tests compare running totals.
    int screensSent() const {
        int n = 0;
        for (const auto& s : core.sent)
            n += s.command == vt::names::cmd::companion_screen;
        return n;
    }
    int sentOf(const QString& command) const {
        int n = 0;
        for (const auto& s : core.sent)
            n += s.command == command;
        return n;
    }
};

TEST(CompanionMirrorTest, DescribesTheScreenOnlyWhileAPhoneIsConnected) {
    Rig rig;
    rig.start();
    rig.state({{"connected", 0}});
    rig.clock.advanceMs(2000);
    EXPECT_EQ(rig.screen.walks, 0) << "no phone, no description";
    EXPECT_EQ(rig.screensSent(), 0);

    rig.state({{"connected", 1}});
    ASSERT_EQ(rig.screensSent(), 1) << "the first phone is told at once";
    // The ASSERT above guarantees that something was sent, so back() is valid.
    const QJsonObject sent = rig.core.sent.back().args;
    EXPECT_EQ(sent["fields"].toArray()[0].toObject()["text"].toString(), "Ada");
    EXPECT_EQ(sent["actions"].toArray()[0].toObject()["title"].toString(), "Save");
    EXPECT_EQ(sent["pages"].toArray().size(), 1);
    EXPECT_TRUE(sent["page"].isNull());

    // The walk at connection plus the ticks at 300, 600 and 900 ms make 4.
    rig.clock.advanceMs(900);
    EXPECT_EQ(rig.screen.walks, 4) << "described every 300 ms";
    EXPECT_EQ(rig.screensSent(), 1) << "an unchanged screen is not sent again";
    rig.screen.text = "Ada L";
    rig.clock.advanceMs(300);
    EXPECT_EQ(rig.screensSent(), 2);

    rig.state({{"connected", 2}});
    EXPECT_EQ(rig.screensSent(), 2) << "every state describes, the same text is not sent";
    // The count is read after the state that disconnects, so a walk made by that state itself
    // doesn't matter. The 3000 ms that follow would hold ten ticks if the timer still ran.
    rig.state({{"connected", 0}});
    const int walks = rig.screen.walks;
    rig.clock.advanceMs(3000);
    EXPECT_EQ(rig.screen.walks, walks) << "the timer stops with the last phone";
    // The text is still "Ada L", as in the second send. A third send shows that the comparison
    // with the last sent screen starts over when a phone connects after none was left.
    rig.state({{"connected", 1}});
    EXPECT_EQ(rig.screensSent(), 3) << "a new phone gets the same screen again";
}

// Fields and actions are looked up apart: id 1 is known only as a field and id 2 only as an
// action, so an operation with the other kind's id does nothing.
TEST(CompanionMirrorTest, ThePhonesOperationsReachWhatTheLastDescriptionNamed) {
    struct Case {
        const char* what;
        QJsonObject op;
        QStringList log;
        bool described; // a description follows at once
        const char* opened;
    };
    // A field operation shows the box before it sets the text, and the log checks that order.
    // Field and focus describe at once, while submit, action and page don't walk the screen within
    // the call.
    const Case cases[] = {
        {"field",
         {{"t", "field"}, {"id", 1}, {"text", "Grace"}},
         {"show box", "text box Grace"},
         true,
         nullptr},
        {"field without text empties it",
         {{"t", "field"}, {"id", 1}},
         {"show box", "text box "},
         true,
         nullptr},
        {"an id as text",
         {{"t", "field"}, {"id", "1"}, {"text", "x"}},
         {"show box", "text box x"},
         true,
         nullptr},
        {"field of an unknown id", {{"t", "field"}, {"id", 7}, {"text", "x"}}, {}, false, nullptr},
        {"field given a button's id",
         {{"t", "field"}, {"id", 2}, {"text", "x"}},
         {},
         false,
         nullptr},
        {"focus", {{"t", "focus"}, {"id", 1}}, {"show box"}, true, nullptr},
        {"focus of an unknown id still describes", {{"t", "focus"}, {"id", 9}}, {}, true, nullptr},
        {"submit", {{"t", "submit"}, {"id", 1}}, {"submit box"}, false, nullptr},
        {"action", {{"t", "action"}, {"id", 2}}, {"press button"}, false, nullptr},
        {"action of a box's id", {{"t", "action"}, {"id", 1}}, {}, false, nullptr},
        {"page", {{"t", "page"}, {"id", "player"}}, {}, false, "player"},
        {"page of no section", {{"t", "page"}, {"id", "nowhere"}}, {}, false, "nowhere"},
        {"another operation", {{"t", "key"}, {"id", 1}}, {}, false, nullptr},
    };
    // Each case gets its own rig, so logs and walks from one can't leak into the next. The clock
    // never advances here, so an extra walk can come only from the operation.
    for (const Case& c : cases) {
        Rig rig;
        rig.start();
        rig.state({{"connected", 1}});
        const int walks = rig.screen.walks;
        rig.input(c.op);
        EXPECT_EQ(rig.screen.log, c.log) << c.what;
        EXPECT_EQ(rig.screen.walks, walks + (c.described ? 1 : 0)) << c.what;
        EXPECT_EQ(rig.pages.opened, c.opened ? QStringList{c.opened} : QStringList{}) << c.what;
    }
}

TEST(CompanionMirrorTest, APressIsDescribedAgain150MsLaterEvenWhenNothingChanged) {
    Rig rig;
    rig.start();
    rig.state({{"connected", 1}});
    // The box was described while it was visible, so id 1 is still known. The operation must also
    // ask whether its target still shows.
    rig.screen.gone << &rig.screen.box;
    rig.input({{"t", "field"}, {"id", 1}, {"text", "x"}});
    EXPECT_TRUE(rig.screen.log.isEmpty()) << "a box that left the screen is dropped";

    // The press comes at 100 ms, so its description is due at 250 ms, before the tick at 300 ms.
    // The steps of 149 and 1 ms land on 249 and 250, so the second send can't be the timer's.
    rig.clock.advanceMs(100); // between two ticks of the 300 ms timer
    ASSERT_EQ(rig.screensSent(), 1);
    rig.input({{"t", "action"}, {"id", 2}});
    EXPECT_EQ(rig.screen.log, QStringList{"press button"});
    rig.clock.advanceMs(149);
    EXPECT_EQ(rig.screensSent(), 1);
    rig.clock.advanceMs(1);
    EXPECT_EQ(rig.screensSent(), 2) << "the screen as the press left it, though unchanged";
}

TEST(CompanionTest, StartAppliesTheBridgesLastStateThenTheReply) {
    Rig rig;
    // Set after the companion was built and without an event, so only start() can pick it up.
    rig.core.lastValues["companionState"] = QJsonObject{{"connected", 1}};
    rig.start();
    EXPECT_EQ(rig.screensSent(), 1) << "the last state counts from the start";
    ASSERT_EQ(rig.core.callsOf(vt::names::cmd::companion_state), 1);
    // The callback is copied out of the queue, which lets the test answer the same request twice:
    // first with a value to ignore, then with a real state.
    auto [name, done] = rig.core.pending.front();
    done(QJsonValue("not an object"));
    EXPECT_TRUE(rig.companion.mirror()->mirroring()) << "a value that isn't an object is ignored";
    done(QJsonObject{{"connected", 0}, {"name", "Vantrel on den"}});
    EXPECT_FALSE(rig.companion.mirror()->mirroring());
    EXPECT_EQ(rig.companion.name(), "Vantrel on den");
    // Events still count after the reply. The new connection describes the screen again, and the
    // operation then travels from the core's event through the companion and its mirror to the
    // box.
    rig.state({{"connected", 1}});
    rig.core.emitEvent("companionInput", QJsonObject{{"t", "submit"}, {"id", 1}});
    EXPECT_EQ(rig.screen.log, QStringList{"submit box"});
}

TEST(CompanionTest, ThePairingDialogShowsOnceAndWithdrawsAnUnusedCode) {
    Rig rig;
    FakePairingHost host;
    rig.start();
    // Without a host the code is kept but nothing shows. The same state is sent again below, so
    // showing must be tried on every state with a code, even an unchanged one.
    rig.state({{"pin", "0421"}, {"pinFor", "Ada's phone"}});
    EXPECT_FALSE(rig.companion.pinShowing()) << "no host over the root: nothing shows yet";
    rig.companion.setPairingHost(&host);
    rig.state({{"pin", "0421"}, {"pinFor", "Ada's phone"}});
    EXPECT_EQ(host.shown, 1);
    EXPECT_TRUE(rig.companion.pinShowing());
    EXPECT_EQ(rig.companion.pinTitleText(), "Pair Ada's phone");

    QSignalSpy withdrawn(&rig.companion, &Companion::pinWithdrawn);
    // An empty "pinFor" gives the general title. The dialog is already open, so the host isn't
    // asked again, and pinWithdrawn stays silent because a code still waits.
    rig.state({{"pin", "7730"}, {"pinFor", ""}});
    EXPECT_EQ(host.shown, 1) << "a second code updates the open dialog";
    EXPECT_EQ(rig.companion.pin(), "7730");
    EXPECT_EQ(rig.companion.pinTitleText(), "Pair your phone");
    EXPECT_EQ(withdrawn.size(), 0);

    // Closing while a code waits tells the core to cancel it. The fake core doesn't act on that,
    // so the next state can still carry the code and bring the dialog back.
    rig.companion.pinClosed(); // the user's Cancel
    EXPECT_EQ(rig.sentOf(vt::names::cmd::companion_cancelPin), 1);
    rig.state({{"pin", "7730"}});
    EXPECT_EQ(host.shown, 2) << "the code still waits: the dialog comes back";

    // A null pin means no code waits any more. The open dialog is told once through pinWithdrawn,
    // and the pinClosed() that follows must not send a cancel.
    rig.state({{"pin", QJsonValue()}, {"connected", 1}}); // the phone paired
    EXPECT_EQ(withdrawn.size(), 1);
    rig.companion.pinClosed();
    EXPECT_EQ(rig.sentOf(vt::names::cmd::companion_cancelPin), 1)
        << "closed because it paired: nothing sent";

    // showPin() now answers false, so the companion must not take the dialog as open; otherwise
    // later codes would only update a dialog nobody sees.
    host.canShow = false;
    rig.state({{"pin", "1111"}});
    EXPECT_FALSE(rig.companion.pinShowing()) << "a host that couldn't show leaves it to the next";
}

} // namespace
} // namespace vt::companion

#include "mirror_test.moc"
