// The debrid page: the count and account lines, the panels' modes and the code view's polling
// on a scripted core and a virtual clock.

#include "features/settings/debrid_settings_model.h"
#include "input/web_links.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <gtest/gtest.h>

namespace vt::settings {
namespace {

using input::test::FakeClock;
using input::test::FakeCore;

// Drives the debrid settings model through a fake core and a hand-moved clock, then checks the
// texts, panel modes, commands and signals that come out. A DebridRig gives the model a service
// list before starting it; a test then posts new lists as events, or calls a panel and answers the
// command this leaves waiting in the fake core. Waiting calls are answered oldest first, so a test
// has to reply to one before it can reach the next. Wall time starts at this fixed moment and
// moves with the fake clock, which makes polls and countdowns exact.
constexpr qint64 kNow = 1900000000000;

QJsonObject service(const char* id, const char* name, bool code,
                    QJsonValue account = QJsonValue()) {
    return {{"id", id},           {"displayName", name},
            {"shortName", "XX"},  {"keyUrl", "example.test/apikey"},
            {"codeSignIn", code}, {"checksCache", false},
            {"account", account}};
}

// Gives the first `connected` services the same account, in list order: services(1) connects
// realdebrid, services(3) also alldebrid and torbox. The argument has to stay between 0 and 5, the
// length of the list, because the loop indexes the array directly.
QJsonArray services(int connected) {
    const QJsonObject account{{"username", "ada"}, {"premium", true}, {"premiumUntil", 0}};
    QJsonArray out{service("realdebrid", "Real-Debrid", true),
                   service("alldebrid", "AllDebrid", true), service("torbox", "TorBox", true),
                   service("premiumize", "Premiumize", false),
                   service("debridlink", "Debrid-Link", false)};
    for (int i = 0; i < connected; ++i) {
        // toObject() returns a copy, so the changed object has to be written back into the array
        // or the account would be lost.
        QJsonObject s = out[i].toObject();
        s["account"] = account;
        out[i] = s;
    }
    return out;
}

// Members are built from top to bottom and destroyed in reverse. The model works on core and
// clock, and its callbacks reach startUs and links through `this`, so it has to stay last.
struct DebridRig {
    FakeCore core;
    FakeClock clock;
    qint64 startUs = clock.nowUs();
    input::WebLinks links{nullptr};
    // The wall clock turns the fake clock's microseconds into milliseconds: after advanceMs(1000)
    // the difference is 1000000 and the model reads kNow + 1000. Expiry times built from kNow
    // therefore line up with virtual time.
    DebridSettingsModel model{
        core, clock, [this] { return kNow + (clock.nowUs() - startUs) / 1000; }, "plenwick.test",
        [this](const QString& url) { return links.open(url); }};
    DebridRig() {
        // The list has to be in place before start(): tests that post no event still need their
        // panels, and rd() dereferences the pointer without checking it.
        core.lastValues["debrid"] = services(0);
        model.start();
    }
    DebridPanelModel& rd() { return *model.panel("realdebrid"); }
    // Builds the object that answers debrid_startCode. expiresIn is in milliseconds and counts
    // from kNow, not from the current virtual time, so two calls with the same arguments give
    // equal objects however far the clock has moved.
    QJsonObject code(QJsonValue interval = 1, qint64 expiresIn = 600000) {
        QJsonObject c{{"provider", "realdebrid"},
                      {"userCode", "ABCD1234"},
                      {"verifyUrl", "https://real-debrid.test/device"},
                      {"qrUrl", "https://real-debrid.test/device?code=ABCD1234"},
                      {"deviceCode", "DEV"},
                      {"expiresAt", kNow + expiresIn}};
        // An undefined interval leaves the field out altogether, which is how a test reaches the
        // model's default interval.
        if (!interval.isUndefined()) c["intervalSeconds"] = interval;
        return c;
    }
    // Starts a code sign-in answered with c.
    void signInWith(const QJsonObject& c) {
        // startCode() has to run first, because answer() takes a call that is already waiting.
        rd().startCode();
        answer(vt::names::cmd::debrid_startCode, QJsonValue(c));
    }
    // Replies to the oldest waiting call after checking that it is the expected command. A failed
    // ASSERT leaves just this helper, so the test that called it goes on running.
    void answer(const QString& command, tl::expected<QJsonValue, QString> reply) {
        ASSERT_FALSE(core.pending.empty()) << command.toStdString();
        auto [name, done] = std::move(core.pending.front());
        // The entry leaves the queue before its callback runs, since a reply may lead the model to
        // queue another call.
        core.pending.pop_front();
        ASSERT_EQ(name, command);
        done(std::move(reply));
    }
    // Without a message the reply carries a JSON null there, which is how the "failed" case gets
    // the fallback text.
    static QJsonValue status(const char* s, QJsonValue message = QJsonValue()) {
        return QJsonObject{{"status", s}, {"message", message}};
    }
};

TEST(DebridSettingsTest, CountLineByNumberOfAccounts) {
    // Zero, one and several accounts have their own wording, and the plural adds the note about
    // trying the next service. The middle dot is why the expected text goes through fromUtf8().
    const std::pair<int, const char*> cases[] = {
        {0, "No services connected"},
        {1, "1 service connected"},
        {3, "3 services connected · a source not cached on one is tried on the next"}};
    for (const auto& [n, line] : cases) {
        DebridRig rig;
        rig.core.emitEvent("debrid", services(n));
        EXPECT_EQ(rig.model.countLine(), QString::fromUtf8(line));
        EXPECT_EQ(rig.model.connectedCount(), n);
    }
}

TEST(DebridSettingsTest, AccountLineByAccount) {
    // Local noon keeps the moment far from midnight, so the expected day is clear.
    const qint64 jan2 = QDateTime(QDate(2027, 1, 2), QTime(12, 0)).toMSecsSinceEpoch();
    // A date is shown only next to premium being true, and premium being false wins over a date
    // that is still set. A null or missing premium counts as plain "Connected", and a null name
    // drops the separator as well. The text "0" in premiumUntil is not taken as a date, and markup
    // in a name comes through unchanged.
    const std::pair<QJsonValue, const char*> cases[] = {
        {QJsonValue(), "Not connected"},
        {QJsonObject{{"username", "ada"}, {"premium", true}}, "ada  ·  Connected"},
        {QJsonObject{{"username", "ada"}, {"premium", true}, {"premiumUntil", jan2}},
         "ada  ·  Premium until Jan 2, 2027"},
        {QJsonObject{{"username", "ada"}, {"premium", false}, {"premiumUntil", jan2}},
         "ada  ·  Not premium: torrents won't play"},
        {QJsonObject{{"username", QJsonValue()}, {"premium", QJsonValue()}}, "Connected"},
        {QJsonObject{{"username", "<b>x</b>"}, {"premiumUntil", "0"}}, "<b>x</b>  ·  Connected"},
    };
    for (const auto& [account, line] : cases) {
        DebridRig rig;
        rig.core.emitEvent("debrid",
                           QJsonArray{service("realdebrid", "Real-Debrid", true, account)});
        EXPECT_EQ(rig.rd().accountLine(), QString::fromUtf8(line));
    }
}

TEST(DebridSettingsTest, PanelsKeepTheirStateAcrossEvents) {
    DebridRig rig;
    // The address is kept to show that an event updates the panel in place. The open key form
    // survives the new list while connected() already follows it, so a page holding the panel
    // loses nothing when the core posts.
    DebridPanelModel* before = &rig.rd();
    rig.rd().enterKey();
    rig.core.emitEvent("debrid", services(1));
    EXPECT_EQ(&rig.rd(), before);
    EXPECT_EQ(rig.rd().mode(), "enterKey");
    EXPECT_TRUE(rig.rd().connected());
    EXPECT_FALSE(rig.model.panel("premiumize")->codeSignIn());
    EXPECT_FALSE(rig.model.panel("debridlink")->codeSignIn());
    EXPECT_TRUE(rig.model.panel("torbox")->codeSignIn());
}

TEST(DebridSettingsTest, AKeyIsCheckedOnceAtATimeAndAFailureStaysInTheForm) {
    DebridRig rig;
    DebridPanelModel& tb = *rig.model.panel("torbox");
    int cleared = 0;
    QObject::connect(&tb, &DebridPanelModel::keyCleared, [&] { ++cleared; });
    tb.enterKey();
    EXPECT_EQ(tb.keyLabel(), "TorBox API key");
    EXPECT_EQ(tb.keyHint(), "Your key from example.test/apikey");
    // An empty key is still sent: the refusal text comes from the reply, not from a check in the
    // panel. The second saveKey() arrives while the first is waiting and is dropped, which leaves
    // one call.
    tb.saveKey("");
    EXPECT_EQ(tb.saveLabel(), QString::fromUtf8("Checking…"));
    tb.saveKey("again");
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::debrid_connectKey), 1);
    EXPECT_EQ(rig.core.calls[0].args, (QJsonObject{{"provider", "torbox"}, {"key", ""}}));
    // A refusal keeps the form open, shows the core's text and clears busy, so that the next
    // saveKey() goes out. keyCleared is counted over both replies; the total of 1 means the form
    // is not emptied twice.
    rig.answer(vt::names::cmd::debrid_connectKey, tl::unexpected(QString("Enter your API key.")));
    EXPECT_EQ(tb.message(), "Enter your API key.");
    EXPECT_EQ(tb.mode(), "enterKey");
    EXPECT_FALSE(tb.busy());
    tb.saveKey("good");
    rig.answer(vt::names::cmd::debrid_connectKey, QJsonValue());
    EXPECT_EQ(tb.mode(), "idle");
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(tb.message(), "");
}

TEST(DebridSettingsTest, TheFirstPollComesOneIntervalAfterTheCode) {
    // Runs once with an interval of 1 second and once with the field missing, where the model
    // falls back to 5 seconds.
    for (const QJsonValue& interval : {QJsonValue(1), QJsonValue(QJsonValue::Undefined)}) {
        const int ms = interval.isUndefined() ? 5000 : 1000;
        DebridRig rig;
        rig.signInWith(rig.code(interval));
        EXPECT_EQ(rig.rd().mode(), "code");
        EXPECT_TRUE(rig.rd().codeView()->hasCode());
        // Stopping one millisecond short pins the moment: with the default, nothing goes out at
        // 4999 ms and the first poll is there at 5000 ms.
        rig.clock.advanceMs(ms - 1);
        EXPECT_EQ(rig.core.callsOf(vt::names::cmd::debrid_pollCode), 0);
        rig.clock.advanceMs(1);
        ASSERT_EQ(rig.core.callsOf(vt::names::cmd::debrid_pollCode), 1);
        EXPECT_EQ(rig.core.calls.back().args.value("code").toObject(), rig.code(interval))
            << "the code goes back unchanged";
        // The next poll is checked after a reply has been given, so a pending answer and a failed
        // call both have to lead to another one.
        rig.answer(vt::names::cmd::debrid_pollCode, DebridRig::status("pending"));
        rig.clock.advanceMs(ms);
        EXPECT_EQ(rig.core.callsOf(vt::names::cmd::debrid_pollCode), 2);
        rig.answer(vt::names::cmd::debrid_pollCode, tl::unexpected(QString("timed out")));
        rig.clock.advanceMs(ms);
        EXPECT_EQ(rig.core.callsOf(vt::names::cmd::debrid_pollCode), 3)
            << "a failed call keeps polling";
    }
}

TEST(DebridSettingsTest, ExpiredFailedAndSignedInEndThePolling) {
    struct Case {
        QJsonValue reply;
        bool expired;
        const char* mode;
        const char* message;
    };
    // An expired code stays in the code view, marked as expired. A failure goes back to idle with
    // the core's message, or with "Sign-in failed." when the message is null. Success ends the
    // polling but leaves the mode at "code".
    const Case cases[] = {
        {DebridRig::status("expired"), true, "code", ""},
        {DebridRig::status("failed", "AllDebrid sign-in failed."), false, "idle",
         "AllDebrid sign-in failed."},
        {DebridRig::status("failed"), false, "idle", "Sign-in failed."},
        {DebridRig::status("success"), false, "code", ""},
    };
    for (const Case& c : cases) {
        DebridRig rig;
        rig.signInWith(rig.code());
        rig.clock.advanceMs(1000);
        rig.answer(vt::names::cmd::debrid_pollCode, c.reply);
        EXPECT_EQ(rig.rd().codeView()->expired(), c.expired);
        EXPECT_EQ(rig.rd().mode(), c.mode);
        EXPECT_EQ(rig.rd().message(), c.message);
        // Ten more intervals of one second pass, so a poll timer left running would raise the
        // count above 1.
        rig.clock.advanceMs(10000);
        EXPECT_EQ(rig.core.callsOf(vt::names::cmd::debrid_pollCode), 1);
        if (c.expired) {
            EXPECT_EQ(rig.rd().codeView()->statusLine(), "This code has expired. Get a new one.");
        }
    }
}

TEST(DebridSettingsTest, CountdownReachingZeroExpiresNothingAndNewCodeRestarts) {
    DebridRig rig;
    // With 61500 ms left the line reads 1:01: the half second is cut off, not rounded up.
    rig.signInWith(rig.code(1, 61500));
    CodeViewModel& view = *rig.rd().codeView();
    EXPECT_EQ(view.statusLine(), QString::fromUtf8("Waiting for approval · code expires in 1:01"));
    // Seventy seconds pass the 61.5 second expiry, yet the line stops at 0:00 and the code is not
    // marked expired. That takes an "expired" reply from the core. Each poll is answered within
    // the loop, so that none is left at the front of the queue.
    for (int i = 0; i < 70; ++i) {
        rig.clock.advanceMs(1000);
        rig.answer(vt::names::cmd::debrid_pollCode, DebridRig::status("pending"));
    }
    EXPECT_EQ(view.statusLine(), QString::fromUtf8("Waiting for approval · code expires in 0:00"));
    EXPECT_FALSE(view.expired());
    rig.clock.advanceMs(1000);
    rig.answer(vt::names::cmd::debrid_pollCode, DebridRig::status("expired"));
    EXPECT_TRUE(view.expired());

    // "New code": the view shows "Getting a code…" and starts over with the new object.
    rig.rd().startCode();
    // The old code and its expired mark go as soon as the new one is asked for, before the reply
    // arrives.
    EXPECT_FALSE(view.hasCode());
    EXPECT_FALSE(view.expired());
    QJsonObject fresh = rig.code(2);
    fresh["userCode"] = "NEWCODE1";
    rig.answer(vt::names::cmd::debrid_startCode, QJsonValue(fresh));
    // The fresh code brings its own interval of 2 seconds, so nothing may be waiting at 1999 ms.
    // The poll at 2000 ms has to carry the new object rather than the expired one.
    rig.clock.advanceMs(1999);
    EXPECT_TRUE(rig.core.pending.empty());
    rig.clock.advanceMs(1);
    EXPECT_EQ(rig.core.calls.back().args.value("code").toObject().value("userCode"), "NEWCODE1");
}

TEST(DebridSettingsTest, CancelAndAFailedStartReturnToIdleAndDropLateAnswers) {
    DebridRig rig;
    rig.rd().startCode();
    // Cancelling does not take the waiting call out of the core, so its answer still arrives. The
    // panel has to ignore it, or a code would appear and polling would begin after the user had
    // left.
    rig.rd().cancel();
    rig.answer(vt::names::cmd::debrid_startCode, QJsonValue(rig.code()));
    EXPECT_EQ(rig.rd().mode(), "idle");
    EXPECT_FALSE(rig.rd().codeView()->hasCode());
    rig.clock.advanceMs(10000);
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::debrid_pollCode), 0)
        << "a cancelled sign-in never polls";

    DebridPanelModel& pm = *rig.model.panel("premiumize");
    // startCode() sends the command even for a service without code sign-in; the refusal comes
    // from the core and becomes the panel's message.
    pm.startCode();
    rig.answer(vt::names::cmd::debrid_startCode,
               tl::unexpected(QString("Premiumize signs in with an API key.")));
    EXPECT_EQ(pm.mode(), "idle");
    EXPECT_EQ(pm.message(), "Premiumize signs in with an API key.");
}

TEST(DebridSettingsTest, DisconnectSendsRemoveAndOnlyWebAddressesOpen) {
    DebridRig rig;
    rig.core.emitEvent("debrid", services(1));
    rig.rd().disconnect();
    EXPECT_EQ(rig.core.sent.back().command, vt::names::cmd::debrid_remove);
    EXPECT_EQ(rig.core.sent.back().args, (QJsonObject{{"provider", "realdebrid"}}));

    QStringList opened;
    rig.links.setSink([&](const QUrl& url) { opened << url.toString(); });
    QJsonObject hostile = rig.code();
    // The browser address is taken from qrUrl. A file address makes openInBrowser() return false,
    // and the exact list at the end shows that it did not reach the sink.
    hostile["qrUrl"] = "file:///etc/passwd";
    rig.signInWith(hostile);
    EXPECT_FALSE(rig.rd().codeView()->openInBrowser());
    rig.rd().cancel();
    rig.signInWith(rig.code());
    EXPECT_TRUE(rig.rd().codeView()->openInBrowser());
    EXPECT_TRUE(rig.rd().openKeyPage());
    EXPECT_EQ(opened, (QStringList{"https://real-debrid.test/device?code=ABCD1234",
                                   "https://example.test/apikey"}));
}

// Each part of a panel notifies when one of its own values moved, and only then.
TEST(DebridSettingsTest, EachPartOfAPanelNotifiesOnlyWhenItChanged) {
    DebridRig rig;
    DebridPanelModel& rd = rig.rd();
    const QStringList parts{"serviceChanged", "keyTextsChanged", "statusChanged"};
    // The list is shared by the steps and keeps their changes, so each post differs from the one
    // before it in a single field.
    QJsonArray state = services(0);
    // Changes one field of the first service and posts the whole list.
    const auto post = [&](const char* field, const QJsonValue& value) {
        // The returned function runs later, when post's own parameters are gone, so field and
        // value are copied into it while the list stays a reference.
        return [&rig, &state, field, value] {
            QJsonObject first = state[0].toObject();
            first[field] = value;
            state[0] = first;
            rig.core.emitEvent(names::event::debrid, state);
        };
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps share one rig and depend on their order: "opened again" is silent because the form
    // is open already. A rename fires two signals because the name is also part of the key label,
    // as in "TorBox API key".
    const Step steps[] = {
        {"the same services", [&] { rig.core.emitEvent(names::event::debrid, state); }, {}},
        {"a field nothing shows", post("checksCache", true), {}},
        {"the account connects",
         post("account", QJsonObject{{"username", "ada"}}),
         {"serviceChanged"}},
        {"the key page moves", post("keyUrl", "example.test/keys"), {"keyTextsChanged"}},
        {"the service is renamed",
         post("displayName", "RD"),
         {"serviceChanged", "keyTextsChanged"}},
        {"the key form opens", [&] { rd.enterKey(); }, {"statusChanged"}},
        {"opened again", [&] { rd.enterKey(); }, {}},
        {"a key is checked", [&] { rd.saveKey("k"); }, {"statusChanged"}},
        {"pressed again while checking", [&] { rd.saveKey("k"); }, {}},
        {"the key is refused",
         [&] { rig.answer(names::cmd::debrid_connectKey, tl::unexpected(QString("Bad key."))); },
         {"statusChanged"}},
        {"cancelled", [&] { rd.cancel(); }, {"statusChanged"}},
        {"cancelled again", [&] { rd.cancel(); }, {}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(rd, parts, s.run), s.fired) << s.name;
}

// The code view tells a new code apart from the countdown, and a countdown stopped at 0:00
// tells nothing until the code expires.
TEST(DebridSettingsTest, EachPartOfTheCodeViewNotifiesOnlyWhenItChanged) {
    DebridRig rig;
    CodeViewModel& view = *rig.rd().codeView();
    const QStringList parts{"codeChanged", "statusChanged"};
    const auto advance = [&](int ms) { return [&rig, ms] { rig.clock.advanceMs(ms); }; };
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The code has 2 seconds left and polls after 60. The line changes at 1000 ms and at 2000 ms,
    // where it reaches 0:00. The next 57000 ms bring the clock to 59 seconds in silence, and the
    // last 1000 ms send the poll that the following step answers. The first request fires nothing
    // because there was no code to clear; the later one has both a code and an expired mark to
    // drop.
    const Step steps[] = {
        {"a code is asked for", [&] { rig.rd().startCode(); }, {}},
        {"the code comes",
         [&] { rig.answer(names::cmd::debrid_startCode, QJsonValue(rig.code(60, 2000))); },
         {"codeChanged", "statusChanged"}},
        {"half a second", advance(500), {}},
        {"a second", advance(500), {"statusChanged"}},
        {"the last second", advance(1000), {"statusChanged"}},
        {"at 0:00 until the poll", advance(57000), {}},
        {"the poll", advance(1000), {}},
        {"the code expired",
         [&] { rig.answer(names::cmd::debrid_pollCode, DebridRig::status("expired")); },
         {"statusChanged"}},
        {"a new code is asked for",
         [&] { rig.rd().startCode(); },
         {"codeChanged", "statusChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(view, parts, s.run), s.fired) << s.name;
}

} // namespace
} // namespace vt::settings
