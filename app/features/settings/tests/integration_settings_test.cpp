// The Integrations page's view models on a scripted core: the service panels' body order and
// texts, the code view's address, where a failed connect shows, the key panels' load, save
// and remove, and the Discord row.

#include "features/settings/integration_settings_model.h"
#include "input/web_links.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::settings {
namespace {

using input::test::FakeCore;

// The clock handed to the model, in milliseconds and frozen so relative times come out the same on
// every run. A lastSync of kNow - 120000 lies 120 seconds back, which gives "synced 2 min ago".
constexpr qint64 kNow = 1900000000000;

// Joins the model to a scripted core and records the addresses it opens. Members are initialised
// in the order declared, so core and links exist before the model that is built from them, and the
// model is destroyed first. The lambdas hold this, so a rig must stay where it was constructed.
struct IntegrationRig {
    FakeCore core;
    QStringList opened;
    input::WebLinks links{nullptr};
    IntegrationSettingsModel model{core,
                                   [] { return kNow; },
                                   {"https://trakt.test/activate", "https://simkl.test/pin",
                                    "https://mdblist.test", "https://aistudio.test"},
                                   [this](const QString& url) { return links.open(url); }};
    explicit IntegrationRig(bool start = true) {
        // Each address that passes links.open lands in opened, so a test can tell a refused
        // address (no entry) from an opened one.
        links.setSink([this](const QUrl& url) { opened << url.toString(); });
        if (start) model.start();
    }
    // Answers the oldest pending call, which must be command.
    void answer(const QString& command, tl::expected<QJsonValue, QString> reply) {
        // An ASSERT in a helper leaves only the helper: the failure is recorded, done is never
        // called, and the calling test runs on.
        ASSERT_FALSE(core.pending.empty()) << command.toStdString();
        // The callback is moved out and the entry popped before done runs, because done may queue
        // another call: a stored key makes the panel ask for its status at once. The name is
        // checked after the pop, so a wrong command has still used up its entry.
        auto [name, done] = std::move(core.pending.front());
        core.pending.pop_front();
        ASSERT_EQ(name, command);
        done(std::move(reply));
    }
    // Answers the three calls the page makes when it starts.
    void answerStart(QJsonValue info = QJsonObject{{"discord", true}},
                     QJsonValue mdblist = QJsonObject{{"hasKey", false}},
                     QJsonValue gemini = QJsonObject{{"hasKey", false}}) {
        // start() queues these calls in this order, and answer checks each name, so a changed
        // order fails here. The defaults stand for a page with Discord available and neither key
        // stored.
        answer(vt::names::cmd::integrations_info, info);
        answer(vt::names::cmd::mdblist_status, mdblist);
        answer(vt::names::cmd::aisubs_status, gemini);
    }
    // Lists the names of commands sent without waiting for a reply, such as sync or cancel. Calls
    // that expect an answer wait in core.pending instead and don't show up here, which is why the
    // start-up calls never appear in the result.
    QStringList sent() const {
        QStringList out;
        for (const auto& s : core.sent)
            out << s.command;
        return out;
    }
};

const QJsonObject kCode{{"userCode", "5055CC52"}, {"url", "https://trakt.tv/activate"}};

TEST(IntegrationSettingsTest, ServiceBodiesInOrder) {
    struct Case {
        QJsonValue state;
        const char* body;
        const char* header;
    };
    const char* description = "Watched history and watchlist, both ways, for this profile. What "
                              "you watch is scrobbled as you watch it.";
    // The rows fix which state wins: configured false beats everything, then a code, then
    // connected, and otherwise "connect". The header is worked out separately, so an unconfigured
    // service can still read "Connected as ada". Only real booleans count: the strings "false" and
    // "yes" are as good as absent. A missing user becomes "your account", and a lastSync that is
    // missing or 0 becomes "never".
    const Case cases[] = {
        {QJsonValue(), "connect", description},
        {QJsonObject{{"configured", false}, {"code", kCode}}, "notSetUp", description},
        {QJsonObject{{"configured", false}, {"connected", true}, {"user", "ada"}}, "notSetUp",
         "Connected as ada · synced never"},
        {QJsonObject{{"configured", "false"}}, "connect", description},
        {QJsonObject{{"connected", true}, {"code", kCode}}, "code",
         "Connected as your account · synced never"},
        {QJsonObject{
             {"connected", true}, {"user", "ada"}, {"syncing", true}, {"lastSync", kNow - 120000}},
         "connected", "Connected as ada · synced 2 min ago · syncing…"},
        {QJsonObject{{"connected", true}, {"user", "<b>ada</b>"}, {"lastSync", 0}}, "connected",
         "Connected as <b>ada</b> · synced never"},
        {QJsonObject{{"connected", "yes"}}, "connect", description},
    };
    for (const Case& c : cases) {
        // A new rig for each row keeps one state from leaking into the next. The start-up calls
        // stay unanswered, since the event alone drives the service panel.
        IntegrationRig rig;
        rig.core.emitEvent("trakt", c.state);
        // toObject() turns the null state into an empty object, so that row is traced as {}.
        SCOPED_TRACE(QJsonDocument(c.state.toObject()).toJson().toStdString());
        EXPECT_EQ(rig.model.trakt()->body(), c.body);
        EXPECT_EQ(rig.model.trakt()->headerLine(), QString::fromUtf8(c.header));
    }
    IntegrationRig rig;
    EXPECT_EQ(rig.model.simkl()->notSetUpText(), "SIMKL isn't set up in this build yet.");
    EXPECT_EQ(rig.model.simkl()->connectLabel(), "Connect SIMKL");
}

TEST(IntegrationSettingsTest, TheCodeViewShowsTheAddressWithoutItsSchemeAndOpensItWhole) {
    struct Case {
        QJsonValue url;
        const char* goTo;
        const char* qr;
    };
    const Case cases[] = {
        {"https://trakt.tv/activate", "Go to trakt.tv/activate and enter",
         "https://trakt.tv/activate"},
        {"http://trakt.tv/a", "Go to trakt.tv/a and enter", "http://trakt.tv/a"},
        {"trakt.tv/activate", "Go to trakt.tv/activate and enter", "trakt.tv/activate"},
        {"HTTPS://x.test", "Go to HTTPS://x.test and enter", "HTTPS://x.test"},
        {QJsonValue(), "Go to trakt.test/activate and enter", "https://trakt.test/activate"},
    };
    for (const Case& c : cases) {
        IntegrationRig rig;
        rig.core.emitEvent(
            "trakt", QJsonObject{{"code", QJsonObject{{"userCode", "AB12"}, {"url", c.url}}}});
        ServicePanelModel& trakt = *rig.model.trakt();
        EXPECT_EQ(trakt.goToLine(), c.goTo);
        EXPECT_EQ(trakt.codeUrl(), c.qr);
        EXPECT_EQ(trakt.userCode(), "AB12");
        trakt.openInBrowser();
        // The opener takes only an absolute web address.
        const bool web = QString(c.qr).toLower().startsWith("http");
        EXPECT_EQ(rig.opened.size(), web ? 1 : 0) << c.qr;
        if (web) {
            EXPECT_EQ(rig.opened[0].toLower(), QString(c.qr).toLower());
        }
    }
    IntegrationRig rig;
    // A null userCode reads as an empty string, and a url left out altogether falls back just as a
    // null one does.
    rig.core.emitEvent("simkl", QJsonObject{{"code", QJsonObject{{"userCode", QJsonValue()}}}});
    EXPECT_EQ(rig.model.simkl()->userCode(), "");
    EXPECT_EQ(rig.model.simkl()->goToLine(), "Go to simkl.test/pin and enter");
}

TEST(IntegrationSettingsTest, AFailedConnectShowsUnderItsServiceUntilTheNextConnect) {
    IntegrationRig rig;
    // answer takes the oldest call, so the start-up calls must be out of the way before the
    // connect reply can be given.
    rig.answerStart();
    rig.model.simkl()->connectService();
    rig.answer(vt::names::cmd::simkl_connect,
               tl::unexpected(QString("SIMKL isn't set up in this build yet.")));
    EXPECT_EQ(rig.model.simkl()->error(), "SIMKL isn't set up in this build yet.");
    EXPECT_EQ(rig.model.trakt()->error(), "");

    // The state's own error comes first.
    rig.core.emitEvent("simkl", QJsonObject{{"error", "The SIMKL code expired. Try again."}});
    EXPECT_EQ(rig.model.simkl()->error(), "The SIMKL code expired. Try again.");
    // An empty state removes only the state's own error. The connect error is kept apart from the
    // state, so it shows again.
    rig.core.emitEvent("simkl", QJsonObject{});
    EXPECT_EQ(rig.model.simkl()->error(), "SIMKL isn't set up in this build yet.");

    // The spy is created only now so that it counts the clearing below and not the earlier error
    // changes.
    QSignalSpy simklChanged(rig.model.simkl(), &ServicePanelModel::errorChanged);
    // Starting a connect on either service drops the kept error at once, before any reply, so
    // SIMKL's message goes when Trakt starts.
    rig.model.trakt()->connectService();
    EXPECT_EQ(rig.model.simkl()->error(), "");
    EXPECT_GE(simklChanged.count(), 1);
    // The reply carries a userCode, but the panel doesn't take it from there: the body stays
    // "connect" until a trakt event brings the code.
    rig.answer(vt::names::cmd::trakt_connect, QJsonObject{{"userCode", "X"}});
    EXPECT_EQ(rig.model.trakt()->error(), "");
    EXPECT_EQ(rig.model.trakt()->body(), "connect") << "the code comes with the state";
}

// Each part of a service panel notifies when one of its own values moved, and only then; a
// connect error kept by the page moves only the panel of the service that failed.
TEST(IntegrationSettingsTest, EachPartOfAServicePanelNotifiesOnlyWhenItChanged) {
    IntegrationRig rig;
    rig.answerStart();
    ServicePanelModel& trakt = *rig.model.trakt();
    ServicePanelModel& simkl = *rig.model.simkl();
    const QStringList parts{"accountChanged", "codeChanged", "errorChanged"};
    // The state builds up from step to step, as post changes one field and sends the whole object
    // again. The steps therefore depend on their order.
    QJsonObject state;
    // Returns a closure, so nothing changes while the table is being built. field and value are
    // copied because the parameters are gone by the time the step runs; rig and state are shared
    // by reference.
    const auto post = [&](const char* field, const QJsonValue& value) {
        return [&rig, &state, field, value] {
            // Undefined stands for "take the field out", which differs from storing a null under
            // its name.
            if (value.isUndefined())
                state.remove(field);
            else
                state[field] = value;
            rig.core.emitEvent(names::event::trakt, state);
        };
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // A code arriving while connected is true moves the body from "connected" to "code", so the
    // account part fires as well; changing only the address later fires codeChanged alone. When
    // SIMKL fails, this panel stays silent. Trakt's own connect then clears SIMKL's kept error,
    // which also leaves this panel silent, and only Trakt's failure fires errorChanged here.
    const Step steps[] = {
        {"the same state", [&] { rig.core.emitEvent(names::event::trakt, state); }, {}},
        {"a field nothing shows", post("extra", 1), {}},
        {"connected", post("connected", true), {"accountChanged"}},
        {"syncing", post("syncing", true), {"accountChanged"}},
        {"a code", post("code", kCode), {"accountChanged", "codeChanged"}},
        {"the code's address",
         post("code", QJsonObject{{"userCode", "5055CC52"}, {"url", "https://trakt.test/x"}}),
         {"codeChanged"}},
        {"the state's error", post("error", "The code expired."), {"errorChanged"}},
        {"the error goes", post("error", QJsonValue::Undefined), {"errorChanged"}},
        {"another service connects", [&] { simkl.connectService(); }, {}},
        {"and fails",
         [&] { rig.answer(names::cmd::simkl_connect, tl::unexpected(QString("No."))); },
         {}},
        {"this one connects", [&] { trakt.connectService(); }, {}},
        {"and fails",
         [&] { rig.answer(names::cmd::trakt_connect, tl::unexpected(QString("No."))); },
         {"errorChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(trakt, parts, s.run), s.fired) << s.name;
}

TEST(IntegrationSettingsTest, ServiceButtonsSendTheirCommands) {
    IntegrationRig rig;
    rig.model.trakt()->sync();
    rig.model.trakt()->disconnect();
    rig.model.simkl()->cancel();
    // The exact comparison also proves that no button sends a second command and that the start-up
    // calls are not counted.
    EXPECT_EQ(rig.sent(), (QStringList{vt::names::cmd::trakt_sync, vt::names::cmd::trakt_disconnect,
                                       vt::names::cmd::simkl_cancel}));
    // Being connected is not enough to sync: a sync already running turns the button off.
    rig.core.emitEvent("trakt", QJsonObject{{"connected", true}, {"syncing", true}});
    EXPECT_FALSE(rig.model.trakt()->syncEnabled());
}

// Both key panels run the same way; only their texts and commands differ.
struct KeyCase {
    const char* name;
    // A pointer to the accessor, so one test body can run against either panel.
    KeyPanelModel* (IntegrationSettingsModel::*panel)();
    const char* status;
    const char* set;
    // The full header once a key is stored. Its "k123" must match the ending that the status
    // replies carry.
    const char* withKey;
    // Only the beginning of the header without a key, as it is checked with startsWith.
    const char* withoutKeyStart;
    const char* addLabel;
    const char* hint;
    // The base address given to the rig plus the panel's own path.
    const char* page;
};
const KeyCase kKeys[] = {
    {"mdblist", &IntegrationSettingsModel::mdblist, vt::names::cmd::mdblist_status,
     vt::names::cmd::mdblist_setKey,
     "Connected · key ending in k123. Title pages show IMDb, Rotten Tomatoes, Metacritic and "
     "Letterboxd scores.",
     "Add a free MDBList key", "Add MDBList key", "From mdblist.test › Preferences › API",
     "https://mdblist.test/preferences"},
    {"gemini", &IntegrationSettingsModel::gemini, vt::names::cmd::aisubs_status,
     vt::names::cmd::aisubs_setKey,
     "Key ending in k123. In Live TV, C turns on subtitles made from the speech, in your "
     "subtitle language (Settings › Player).",
     "Live channels without subtitles", "Add Gemini key", "From aistudio.test › Get API key",
     "https://aistudio.test/apikey"},
};

// A rig whose start-up calls are answered, the panel under test with no key.
struct KeyRig : IntegrationRig {
    // A reference into kKeys, which lives as long as the program and so outlasts the rig.
    const KeyCase& c;
    // The base constructor has already called start(), so the calls are waiting when answerStart
    // runs.
    explicit KeyRig(const KeyCase& kc) : c(kc) { answerStart(); }
    // Calls the accessor that the case points to on this rig's model. The parentheses are needed
    // because a call binds tighter than .* does.
    KeyPanelModel& panel() { return *(model.*c.panel)(); }
};

TEST(IntegrationSettingsTest, KeyPanelsLoadSaveAndRemove) {
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.name);
        KeyRig rig(c);
        KeyPanelModel& panel = rig.panel();
        QSignalSpy cleared(&panel, &KeyPanelModel::fieldCleared);
        EXPECT_FALSE(panel.hasKey());
        EXPECT_TRUE(panel.headerLine().startsWith(c.withoutKeyStart));
        EXPECT_EQ(panel.editLabel(), c.addLabel);
        EXPECT_EQ(panel.fieldHint(), QString::fromUtf8(c.hint));

        panel.edit();
        // The spaces go to the core as typed: the panel doesn't trim the key, as the args check
        // below shows.
        panel.save("  typed-key ");
        EXPECT_EQ(panel.saveLabel(), QString::fromUtf8("Checking…"));
        panel.save("again"); // busy: ignored
        EXPECT_EQ(rig.core.callsOf(c.set), 1);
        EXPECT_EQ(rig.core.calls.back().args, (QJsonObject{{"key", "  typed-key "}}));
        // A null value is still a success. It closes the form and clears the field, then makes the
        // panel ask for the status, so two replies are needed before busy ends.
        rig.answer(c.set, QJsonValue());
        EXPECT_EQ(cleared.count(), 1);
        EXPECT_FALSE(panel.editing());
        EXPECT_TRUE(panel.busy()) << "until the new status is in";
        rig.answer(c.status, QJsonObject{{"hasKey", true}, {"ending", "k123"}});
        EXPECT_FALSE(panel.busy());
        EXPECT_EQ(panel.headerLine(), QString::fromUtf8(c.withKey));
        EXPECT_EQ(panel.editLabel(), "Change key");

        // Removal has no command of its own: it sends the set command with an empty key and then
        // follows the same two-reply path as a save.
        panel.remove();
        EXPECT_EQ(panel.removeLabel(), QString::fromUtf8("Removing…"));
        EXPECT_EQ(rig.core.calls.back().args, (QJsonObject{{"key", ""}}));
        rig.answer(c.set, QJsonValue());
        rig.answer(c.status, QJsonObject{{"hasKey", false}});
        EXPECT_FALSE(panel.hasKey());
        EXPECT_EQ(panel.removeLabel(), "Remove");

        // An empty field saves an empty key: the core removes it.
        panel.edit();
        panel.save("");
        EXPECT_EQ(rig.core.calls.back().args, (QJsonObject{{"key", ""}}));
        rig.answer(c.set, QJsonValue());
        // The key was already gone before this save, so hasKey stays false because the failed
        // status changes nothing. The failure must still end busy, or the panel would ignore later
        // saves.
        rig.answer(c.status, tl::unexpected(QString("unreachable")));
        EXPECT_FALSE(panel.hasKey()) << "a failed status leaves the panel as it was";
        EXPECT_FALSE(panel.busy());

        EXPECT_TRUE(panel.openKeyPage());
        // Comparing the whole list also shows that nothing earlier in the run opened a page.
        EXPECT_EQ(rig.opened, QStringList{c.page});
    }
}

TEST(IntegrationSettingsTest, ARefusedKeyKeepsTheFormAndShowsTheCoreSentence) {
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.name);
        KeyRig rig(c);
        KeyPanelModel& panel = rig.panel();
        QSignalSpy cleared(&panel, &KeyPanelModel::fieldCleared);
        panel.edit();
        panel.save("bad");
        // Both panels get this same sentence, which shows that the text comes straight from the
        // reply and not from the panel.
        const QString refusal = "MDBList didn't accept that key. Copy it from mdblist.test › "
                                "Preferences › API.";
        rig.answer(c.set, tl::unexpected(refusal));
        EXPECT_EQ(panel.error(), refusal);
        EXPECT_TRUE(panel.editing());
        EXPECT_FALSE(panel.busy());
        EXPECT_EQ(cleared.count(), 0) << "the typed key stays";
        // The one status call counted is the one made at start-up.
        EXPECT_EQ(rig.core.callsOf(c.status), 1) << "no reload after a refusal";
        // Cancel does what a refusal does not: it drops the error, closes the form and clears the
        // field.
        panel.cancel();
        EXPECT_EQ(panel.error(), "");
        EXPECT_FALSE(panel.editing());
        EXPECT_EQ(cleared.count(), 1);
    }
}

// Each part of a key panel notifies when one of its own values moved, and only then.
TEST(IntegrationSettingsTest, EachPartOfAKeyPanelNotifiesOnlyWhenItChanged) {
    const QStringList parts{"keyChanged", "formChanged"};
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.name);
        KeyRig rig(c);
        KeyPanelModel& panel = rig.panel();
        // Wraps a reply as a step to run later. The reply is captured by copy because the
        // parameter ends with this call.
        const auto answer = [&](const char* command, tl::expected<QJsonValue, QString> reply) {
            return [&rig, command, reply] { rig.answer(command, reply); };
        };
        // Used for two status replies, so the second brings nothing new and keyChanged must stay
        // silent.
        const QJsonObject withKey{{"hasKey", true}, {"ending", "k123"}};
        struct Step {
            const char* name;
            std::function<void()> run;
            QStringList fired;
        };
        // Storing the first key fires formChanged because the open form closes while the panel
        // stays busy. The later save starts with the form already closed, so "stored" changes
        // nothing visible, and only the status reply, which ends busy, fires. "Cancelled" fires
        // because the refused removal left an error to clear, and a second cancel finds nothing
        // left.
        const Step steps[] = {
            {"the form opens", [&] { panel.edit(); }, {"formChanged"}},
            {"opened again", [&] { panel.edit(); }, {}},
            {"a key is saved", [&] { panel.save("k"); }, {"formChanged"}},
            {"pressed again while checking", [&] { panel.save("k"); }, {}},
            {"the key is stored", answer(c.set, QJsonValue()), {"formChanged"}},
            {"the status is in", answer(c.status, withKey), {"keyChanged", "formChanged"}},
            {"removal", [&] { panel.remove(); }, {"formChanged"}},
            {"removal refused", answer(c.set, tl::unexpected(QString("No."))), {"formChanged"}},
            {"cancelled", [&] { panel.cancel(); }, {"formChanged"}},
            {"cancelled again", [&] { panel.cancel(); }, {}},
            {"saved again", [&] { panel.save("k"); }, {"formChanged"}},
            {"stored", answer(c.set, QJsonValue()), {}},
            {"the same status", answer(c.status, withKey), {"formChanged"}},
        };
        for (const Step& s : steps)
            EXPECT_EQ(test::fired(panel, parts, s.run), s.fired) << s.name;
    }
}

TEST(IntegrationSettingsTest, TheDiscordRowFollowsIntegrationsInfo) {
    const QString available = QString::fromUtf8(
        "Shows what you're watching on your Discord profile, like \"Watching Severance · "
        "S2:E5\". Needs the Discord app running on this PC.");
    {
        IntegrationRig rig;
        EXPECT_TRUE(rig.model.discordAvailable()) << "until the core answers";
        EXPECT_EQ(rig.model.discordSubtitle(), available);
        // integrations_info is the oldest call, so it can be answered alone; the two key status
        // calls stay pending.
        rig.answer(vt::names::cmd::integrations_info,
                   QJsonObject{{"discord", false}, {"trakt", true}});
        EXPECT_FALSE(rig.model.discordAvailable());
        EXPECT_EQ(rig.model.discordSubtitle(), "Not set up in this build yet.");
        // With Discord unavailable the toggle must do nothing, so no player setting is sent.
        rig.model.toggleDiscord();
        EXPECT_TRUE(rig.core.sent.empty());
    }
    {
        IntegrationRig rig;
        rig.answer(vt::names::cmd::integrations_info,
                   tl::unexpected(QString("Something went wrong.")));
        EXPECT_TRUE(rig.model.discordAvailable()) << "a failed call leaves it available";
    }
    {
        IntegrationRig rig;
        rig.answer(vt::names::cmd::integrations_info, QJsonObject{{"discord", true}});
        EXPECT_TRUE(rig.model.discordOn()) << "on by default";
        // The toggle sends the opposite of the current value: on by default, so it sends false.
        // Once playerSettings reports false, the next toggle sends true.
        rig.model.toggleDiscord();
        rig.core.emitEvent("playerSettings", QJsonObject{{"discord", false}});
        EXPECT_FALSE(rig.model.discordOn());
        rig.model.toggleDiscord();
        // ASSERT rather than EXPECT, as the lines below index into sent and would read past its
        // end if a command were missing.
        ASSERT_EQ(rig.core.sent.size(), 2u);
        EXPECT_EQ(rig.core.sent[0].command, vt::names::cmd::player_set);
        EXPECT_EQ(rig.core.sent[0].args, (QJsonObject{{"key", "discord"}, {"value", false}}));
        EXPECT_EQ(rig.core.sent[1].args, (QJsonObject{{"key", "discord"}, {"value", true}}));
    }
}

} // namespace
} // namespace vt::settings
