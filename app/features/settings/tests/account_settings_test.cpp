// The Account page's view models on a scripted core and a virtual clock: which body shows,
// the link view's texts and countdown, the commands the buttons send, Stremio's sign-in guards
// and what "Open in browser" hands to the opener.

#include "features/settings/account_settings_model.h"
#include "input/web_links.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace vt::settings {
namespace {

using input::test::FakeClock;
using input::test::FakeCore;

// Wall-clock milliseconds at which each rig starts. The states give expiry and sync times as
// offsets from it, so `kNow + 125400` lies 125.4 s ahead until a test moves the clock.
constexpr qint64 kNow = 1900000000000;

// Member order matters here. `model` keeps hold of the core, the clock and lambdas that read
// `startUs` and `links`, so those are declared before it. Destruction runs in reverse, which
// removes the model while everything it refers to still exists.
struct AccountRig {
    FakeCore core;
    FakeClock clock;
    // Read once when the rig is built, so `now()` measures elapsed virtual time whatever value the
    // fake clock begins at.
    qint64 startUs = clock.nowUs();
    QStringList opened;
    input::WebLinks links{nullptr};
    // Both lambdas capture `this`, so a rig must stay where it was built: a copy's model would
    // still call into the first one. The address given here is what the expected page texts, and
    // the fallback for a link without a url, are based on.
    AccountSettingsModel model{core, clock, [this] { return now(); },
                               "https://account.plenwick.test",
                               [this](const QString& url) { return links.open(url); }};
    AccountRig() {
        // The sink records addresses instead of starting a browser. An address that is refused on
        // the way never reaches it, so `opened` stays empty in that case.
        links.setSink([this](const QUrl& url) { opened << url.toString(); });
        model.start();
    }
    // The clock counts microseconds and the model is given milliseconds: one second forward adds
    // 1000000 / 1000 = 1000 to `kNow`.
    qint64 now() const { return kNow + (clock.nowUs() - startUs) / 1000; }
    VantrelPanelModel& vantrel() { return *model.vantrel(); }
    LinkCodeModel& link() { return *model.vantrel()->link(); }
    StremioPanelModel& stremio() { return *model.stremio(); }
    // Keeps only the command names, in sending order. A test that also needs the arguments reads
    // `core.sent` directly.
    QStringList sent() const {
        QStringList out;
        for (const auto& s : core.sent)
            out << s.command;
        return out;
    }
};

// The "link" key is present even when `link` is empty. That differs from a state without the key:
// the first shows the link view, the second the signed-out body.
QJsonObject linkState(QJsonObject link) {
    return {{"signedIn", false}, {"link", link}};
}

// A true "signedIn" wins even when a link is present. The string "true" does not count as signed
// in, and a null link does not count as a link, while an empty link object does.
TEST(AccountSettingsTest, TheBodyFollowsSignedInThenTheLink) {
    const QJsonObject link{{"userCode", "ABCD1234"}, {"url", "https://x.test/l"}};
    // The states are `QJsonValue` rather than `QJsonObject` so that the first case can post null,
    // which must give the same body as an empty object.
    const std::pair<QJsonValue, const char*> cases[] = {
        {QJsonValue(), "signedOut"},
        {QJsonObject{}, "signedOut"},
        {QJsonObject{{"signedIn", true}, {"link", link}}, "signedIn"},
        {QJsonObject{{"signedIn", "true"}, {"link", QJsonValue()}}, "signedOut"},
        {linkState(link), "link"},
        {linkState({}), "link"},
    };
    for (const auto& [state, body] : cases) {
        // A fresh rig for each case keeps the body from depending on the state posted before it.
        AccountRig rig;
        rig.core.emitEvent("plenwick", state);
        // `toObject()` turns the null state into an empty object, so a failure in either of the
        // first two cases prints the same text.
        EXPECT_EQ(rig.vantrel().body(), body) << QJsonDocument(state.toObject()).toJson().data();
    }
}

TEST(AccountSettingsTest, TheLinkViewTexts) {
    struct Case {
        QJsonObject link;
        bool hasCode;
        const char* grouped;
        const char* status;
        bool error;
        const char* url;
    };
    // 125400 ms is 125 whole seconds, or 2 × 60 + 5, shown as 2:05 with the fraction dropped.
    // Codes are grouped in fours, so ten letters become 4 + 4 + 2, and a code that arrives with
    // its space gains no second one. An error replaces the waiting text whether or not there is a
    // code, and a missing url falls back to the account page.
    const Case cases[] = {
        {{{"userCode", "ABCDEFGHIJ"},
          {"url", "https://a.test/l?c=1"},
          {"expiresAt", kNow + 125400}},
         true,
         "ABCD EFGH IJ",
         "Waiting for approval · code expires in 2:05",
         false,
         "https://a.test/l?c=1"},
        {{{"userCode", "ABCD EFGH"}, {"expiresAt", kNow + 600000}},
         true,
         "ABCD EFGH",
         "Waiting for approval · code expires in 10:00",
         false,
         "https://account.plenwick.test/account"},
        // A past or absent expiry shows zero until the core says the code expired.
        {{{"userCode", "ABC"}, {"expiresAt", kNow - 90000}},
         true,
         "ABC",
         "Waiting for approval · code expires in 0:00",
         false,
         "https://account.plenwick.test/account"},
        {{{"userCode", "ABC"}},
         true,
         "ABC",
         "Waiting for approval · code expires in 0:00",
         false,
         "https://account.plenwick.test/account"},
        {{{"userCode", ""}, {"url", "https://a.test/l"}},
         false,
         "",
         "Getting a code…",
         false,
         "https://a.test/l"},
        {{{"userCode", "ABCD"}, {"error", "That code expired. Start again for a new one."}},
         true,
         "ABCD",
         "That code expired. Start again for a new one.",
         true,
         "https://account.plenwick.test/account"},
        {{{"error", "<b>Nope</b>"}},
         false,
         "",
         "<b>Nope</b>",
         true,
         "https://account.plenwick.test/account"},
    };
    for (const Case& c : cases) {
        AccountRig rig;
        rig.core.emitEvent("plenwick", linkState(c.link));
        // The two cases that end at 0:00 share this trace text, so for them the trace alone does
        // not tell which row failed.
        SCOPED_TRACE(c.status);
        EXPECT_EQ(rig.link().hasCode(), c.hasCode);
        EXPECT_EQ(rig.link().groupedCode(), QString::fromUtf8(c.grouped));
        EXPECT_EQ(rig.link().statusLine(), QString::fromUtf8(c.status));
        EXPECT_EQ(rig.link().statusIsError(), c.error);
        EXPECT_EQ(rig.link().url(), c.url);
        // The same for every case, even where the core sent its own url: the page text is built
        // from the configured address without its scheme, not from the link.
        EXPECT_EQ(rig.link().pageText(), "account.plenwick.test/account");
    }
}

TEST(AccountSettingsTest, CopyTakesTheCodeWithoutSpaces) {
    AccountRig rig;
    rig.core.emitEvent("plenwick", linkState({{"userCode", "ABCDEFGHIJ"}}));
    EXPECT_EQ(rig.link().groupedCode(), "ABCD EFGH IJ");
    // The spaces belong to the displayed form only, so what is copied is the ten letters as the
    // core sent them.
    EXPECT_EQ(rig.link().copyText(), "ABCDEFGHIJ");
}

TEST(AccountSettingsTest, TheCountdownTicksOnlyTheStatusLineAndStopsWithTheView) {
    AccountRig rig;
    rig.core.emitEvent("plenwick", linkState({{"userCode", "ABCD"}, {"expiresAt", kNow + 3000}}));
    // The spies are attached after the first event, so they count only what the ticking causes and
    // not the signals of the link's arrival.
    QSignalSpy status(&rig.link(), &LinkCodeModel::statusChanged);
    QSignalSpy changed(&rig.link(), &LinkCodeModel::changed);
    QSignalSpy account(&rig.vantrel(), &VantrelPanelModel::accountChanged);
    QSignalSpy error(&rig.vantrel(), &VantrelPanelModel::errorChanged);
    EXPECT_EQ(rig.link().statusLine(),
              QString::fromUtf8("Waiting for approval · code expires in 0:03"));
    // 3000 ms minus 1000 ms leaves 0:02, the first of the three status changes counted below.
    rig.clock.advanceMs(1000);
    EXPECT_EQ(rig.link().statusLine(),
              QString::fromUtf8("Waiting for approval · code expires in 0:02"));
    // This moves to 6 s after the start, 3 s past the expiry. The countdown stops at zero instead
    // of going negative.
    rig.clock.advanceMs(5000);
    EXPECT_EQ(rig.link().statusLine(),
              QString::fromUtf8("Waiting for approval · code expires in 0:00"));
    // 0:02, 0:01, 0:00 and nothing after: a tick that changes no text emits nothing.
    EXPECT_EQ(status.count(), 3);
    // The code and the address do not change with time, so their signal must stay silent while the
    // seconds run.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(account.count() + error.count(), 0);
    // Reaching zero does not end the countdown; only a state without the link view does.
    EXPECT_TRUE(rig.link().running());

    // Signing in takes the link away and must stop the countdown. The empty state that follows
    // shows the signed-out body and must not start it again.
    rig.core.emitEvent("plenwick", QJsonObject{{"signedIn", true}, {"name", "Ada"}});
    EXPECT_FALSE(rig.link().running());
    rig.core.emitEvent("plenwick", QJsonObject{});
    EXPECT_FALSE(rig.link().running());
}

TEST(AccountSettingsTest, SignedInTextsAndTheFifteenSecondRedraw) {
    AccountRig rig;
    // The name carries markup on purpose: the model passes it on unchanged, neither stripping nor
    // escaping it.
    const QJsonObject base{{"signedIn", true}, {"name", "Ada <i>L</i>"}, {"email", "ada@x.test"}};
    rig.core.emitEvent("plenwick", base);
    EXPECT_EQ(rig.vantrel().displayName(), "Ada <i>L</i>");
    EXPECT_EQ(rig.vantrel().avatarName(), "Ada <i>L</i>");
    EXPECT_EQ(rig.vantrel().email(), "ada@x.test");
    const QString synced =
        QString::fromUtf8("Library, watch progress, addons and profiles in sync · last synced ");
    // With no "lastSync" in the state the line says "never". The status still counts as on,
    // because the account is signed in with no sync running and no error.
    EXPECT_EQ(rig.vantrel().statusLine(), synced + "never");
    EXPECT_TRUE(rig.vantrel().statusOn());

    QJsonObject recent = base;
    recent["lastSync"] = kNow - 10000;
    rig.core.emitEvent("plenwick", recent);
    EXPECT_EQ(rig.vantrel().statusLine(), synced + "just now");
    QSignalSpy status(&rig.vantrel(), &VantrelPanelModel::statusChanged);
    // The sync was 10 s old at the start and is 25 s old now, which still reads "just now". The
    // redraw runs but finds the same text.
    rig.clock.advanceMs(15000);
    EXPECT_EQ(status.count(), 0) << "still just now: nothing redrawn";
    // Redraws now fall at sync ages of 40, 55 and 70 s. The first still reads "just now" and the
    // other two each change the text, which gives the two signals counted below.
    rig.clock.advanceMs(45000);
    EXPECT_EQ(rig.vantrel().statusLine(), synced + "1 min ago");
    EXPECT_EQ(status.count(), 2) << "\"0 min ago\" at 55 s, \"1 min ago\" at 70 s";

    QJsonObject syncing = recent;
    syncing["syncing"] = true;
    // A running sync hides the error of an earlier one. The same error text shows again as soon as
    // "syncing" turns false.
    syncing["error"] = "Old failure.";
    rig.core.emitEvent("plenwick", syncing);
    EXPECT_EQ(rig.vantrel().statusLine(), QString::fromUtf8("Syncing…"));
    EXPECT_FALSE(rig.vantrel().statusIsError());
    EXPECT_FALSE(rig.vantrel().statusOn());
    syncing["syncing"] = false;
    rig.core.emitEvent("plenwick", syncing);
    EXPECT_EQ(rig.vantrel().statusLine(), "Old failure.");
    EXPECT_TRUE(rig.vantrel().statusIsError());

    // Without a name the two texts fall back differently: the heading becomes a fixed phrase,
    // while the avatar is given the email.
    rig.core.emitEvent("plenwick", QJsonObject{{"signedIn", true}, {"email", "ada@x.test"}});
    EXPECT_EQ(rig.vantrel().displayName(), "Signed in");
    EXPECT_EQ(rig.vantrel().avatarName(), "ada@x.test");
}

TEST(AccountSettingsTest, TheDomainComesFromTheAccountAddress) {
    AccountRig rig;
    EXPECT_EQ(rig.vantrel().eyebrow(),
              QString::fromUtf8("Vantrel account · account.plenwick.test"));
    // Only the parts that carry the domain are compared, so the rest of the wording can change
    // without breaking this test.
    EXPECT_TRUE(rig.vantrel().signedInNote().startsWith(
        "Changes you make here or on account.plenwick.test/account appear on the other"));
    EXPECT_TRUE(rig.vantrel().signedOutText().endsWith(" in sync with account.plenwick.test."));
}

TEST(AccountSettingsTest, EveryButtonSendsItsCommandWithoutWaiting) {
    AccountRig rig;
    // No state is posted first, so these commands must go out whatever the panels show. The
    // comparison below also fixes their order.
    rig.vantrel().startLink();
    rig.vantrel().cancelLink();
    rig.vantrel().syncNow();
    rig.vantrel().signOut();
    rig.stremio().syncNow();
    rig.stremio().disconnect();
    EXPECT_EQ(rig.sent(),
              (QStringList{vt::names::cmd::plenwick_startLink, vt::names::cmd::plenwick_cancelLink,
                           vt::names::cmd::plenwick_sync, vt::names::cmd::plenwick_signOut,
                           vt::names::cmd::stremio_sync, vt::names::cmd::stremio_disconnect}));
    // `calls` holds the requests that wait for a reply, so its being empty shows that each button
    // used the one-way path.
    EXPECT_TRUE(rig.core.calls.empty());
}

TEST(AccountSettingsTest, OpenInBrowserHandsOnOnlyAWebAddressWithACode) {
    // A missing url still opens the account page, but a url with another scheme is refused rather
    // than replaced by that page. Without a code nothing opens, even when the url is a good one.
    const std::tuple<QJsonObject, bool, const char*> cases[] = {
        {{{"userCode", "ABCD"}, {"url", "https://a.test/l?c=ABCD"}},
         true,
         "https://a.test/l?c=ABCD"},
        {{{"userCode", "ABCD"}}, true, "https://account.plenwick.test/account"},
        {{{"userCode", "ABCD"}, {"url", "file:///etc/passwd"}}, false, ""},
        {{{"userCode", "ABCD"}, {"url", "javascript:alert(1)"}}, false, ""},
        {{{"userCode", ""}, {"url", "https://a.test/l"}}, false, ""},
    };
    for (const auto& [link, opens, url] : cases) {
        AccountRig rig;
        rig.core.emitEvent("plenwick", linkState(link));
        EXPECT_EQ(rig.link().openInBrowser(), opens) << url;
        EXPECT_EQ(rig.opened, opens ? QStringList{url} : QStringList{});
    }
}

TEST(AccountSettingsTest, StremioSignInGuardsAndWhatItSends) {
    AccountRig rig;
    rig.stremio().login("   ", "secret");
    rig.stremio().login("ada@x.test", "");
    // The busy flag comes from the core's event. The third attempt has valid input, so only this
    // flag can hold it back.
    rig.core.emitEvent("stremio", QJsonObject{{"connected", false}, {"busy", true}});
    EXPECT_EQ(rig.stremio().signInLabel(), QString::fromUtf8("Signing in…"));
    rig.stremio().login("ada@x.test", "secret");
    // One check covers all three attempts: a blank email, an empty password and a login while
    // busy.
    EXPECT_TRUE(rig.core.sent.empty());

    rig.core.emitEvent("stremio", QJsonObject{{"connected", false}, {"busy", false}});
    EXPECT_EQ(rig.stremio().signInLabel(), "Sign in to Stremio");
    // The email is trimmed, tab included. The password goes out with its spaces, since they may be
    // part of it.
    rig.stremio().login("  ada@x.test \t", "  pass word ");
    ASSERT_EQ(rig.core.sent.size(), 1u);
    EXPECT_EQ(rig.core.sent[0].command, vt::names::cmd::stremio_login);
    EXPECT_EQ(rig.core.sent[0].args,
              (QJsonObject{{"email", "ada@x.test"}, {"password", "  pass word "}}));
}

TEST(AccountSettingsTest, StremioConnectedLines) {
    struct Case {
        QJsonObject state;
        const char* account;
        const char* status;
        bool error;
    };
    // The account line falls back to "Connected" without an email. Being busy hides an error, and
    // an error replaces both the message and the sync time. A message that is a number is ignored,
    // not turned into text. 7200000 ms is 7200 s, hence "2 h ago".
    const Case cases[] = {
        {{{"connected", true}, {"email", "ada@x.test"}}, "ada@x.test", "last synced never", false},
        {{{"connected", true}, {"busy", true}, {"error", "x"}},
         "Connected",
         "Syncing addons…",
         false},
        {{{"connected", true},
          {"error", "Session does not exist"},
          {"message", "4 addons in sync"}},
         "Connected",
         "Session does not exist",
         true},
        {{{"connected", true}, {"message", "4 addons in sync"}, {"lastSync", kNow - 5000}},
         "Connected",
         "4 addons in sync · last synced just now",
         false},
        {{{"connected", true}, {"message", 4}, {"lastSync", kNow - 7200000}},
         "Connected",
         "last synced 2 h ago",
         false},
    };
    for (const Case& c : cases) {
        AccountRig rig;
        rig.core.emitEvent("stremio", c.state);
        EXPECT_TRUE(rig.stremio().connected());
        EXPECT_EQ(rig.stremio().account(), c.account);
        EXPECT_EQ(rig.stremio().statusLine(), QString::fromUtf8(c.status));
        EXPECT_EQ(rig.stremio().statusIsError(), c.error);
    }
}

// Each part of a panel notifies when it changed, and only then; the status line has its own
// signal, moved by the state and the redraw alike.
TEST(AccountSettingsTest, EachPartOfAPanelNotifiesOnlyWhenItChanged) {
    AccountRig rig;
    struct Step {
        const char* name;
        QJsonObject state;
        QStringList fired;
    };
    // The clock stands still in this test, so the sync time cannot move the status line and each
    // signal comes from the posted state.
    const QJsonObject ada{{"signedIn", true}, {"name", "Ada"}, {"lastSync", kNow - 5000}};
    QJsonObject adaFailed = ada;
    adaFailed["error"] = "Offline.";
    QJsonObject adaRetrying = adaFailed;
    adaRetrying["syncing"] = true;
    QJsonObject adaMoreFields = ada;
    adaMoreFields["unused"] = 1;
    // The steps run in order on one rig, and each is compared with the state the step before it
    // left. Moving or removing a step changes what the next one should report.
    const Step vantrel[] = {
        {"signed in", ada, {"accountChanged", "statusChanged"}},
        {"a field nothing shows", adaMoreFields, {}},
        {"a failure", adaFailed, {"errorChanged", "statusChanged"}},
        {"syncing again", adaRetrying, {"errorChanged", "statusChanged"}}, // no longer an error
        {"the link view",
         linkState({{"userCode", "ABCD"}}),
         {"accountChanged", "errorChanged", "statusChanged"}},
        {"a new code", linkState({{"userCode", "EFGH"}}), {}}, // the link model's own
    };
    const QStringList vantrelParts{"accountChanged", "errorChanged", "statusChanged"};
    for (const Step& s : vantrel)
        EXPECT_EQ(vt::test::fired(rig.vantrel(), vantrelParts,
                                  [&] { rig.core.emitEvent("plenwick", s.state); }),
                  s.fired)
            << "account: " << s.name;

    const QJsonObject signedOut{{"connected", false}};
    const QJsonObject signingIn{{"connected", false}, {"busy", true}};
    const QJsonObject refused{{"connected", false}, {"error", "Wrong password."}};
    const QJsonObject connected{{"connected", true}, {"email", "ada@x.test"}};
    QJsonObject synced = connected;
    synced["message"] = "4 addons in sync";
    // The first step expects no signal because a new panel already starts out signed out.
    // "refused" carries no "busy" key, which counts as false, so busy changes there and not again
    // on connecting.
    const Step stremio[] = {
        {"signed out", signedOut, {}},
        {"signing in", signingIn, {"busyChanged", "statusChanged"}},
        {"refused", refused, {"errorChanged", "busyChanged", "statusChanged"}},
        {"connected", connected, {"accountChanged", "errorChanged", "statusChanged"}},
        {"a message", synced, {"statusChanged"}},
    };
    const QStringList stremioParts{"accountChanged", "errorChanged", "busyChanged",
                                   "statusChanged"};
    for (const Step& s : stremio)
        EXPECT_EQ(vt::test::fired(rig.stremio(), stremioParts,
                                  [&] { rig.core.emitEvent("stremio", s.state); }),
                  s.fired)
            << "Stremio: " << s.name;
}

} // namespace
} // namespace vt::settings
