// The TMDB key page's flows on a scripted core.

#include "features/settings/tmdb_settings_model.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <gtest/gtest.h>

namespace vt::settings {
namespace {

using input::test::FakeCore;

// Holds the model on a core that answers only when the test says so: each call waits in
// `core.pending` until answer() replies to it. The two counters record what the model did to the
// outside, refreshing the collections and asking for the field to be emptied. The lambdas capture
// the rig's address, so a rig must stay where it was made.
struct TmdbRig {
    // Declared before the model, which is built on it, and therefore destroyed after it.
    FakeCore core;
    int refreshed = 0;
    int cleared = 0;
    std::unique_ptr<TmdbSettingsModel> model = std::make_unique<TmdbSettingsModel>(
        core, [this] { ++refreshed; }, "https://tmdb.test");

    TmdbRig() {
        QObject::connect(model.get(), &TmdbSettingsModel::fieldCleared, [this] { ++cleared; });
    }
    // Answers the oldest pending call, which must be `command`.
    void answer(const QString& command, tl::expected<QJsonValue, QString> reply) {
        ASSERT_FALSE(core.pending.empty()) << command.toStdString();
        // The call is taken off the queue before its reply runs, because the reply may queue
        // another one: a stored key makes the model ask for the status at once.
        auto [name, done] = std::move(core.pending.front());
        core.pending.pop_front();
        // On a mismatch the call has already been removed and its reply is not run. The assertion
        // leaves only this helper, so later failures in the same test may stem from this one.
        ASSERT_EQ(name, command);
        done(std::move(reply));
    }
    static QJsonObject connectedTo(const char* ending) {
        return {{"hasKey", true}, {"ending", ending}};
    }
};

// A failed status is not taken for "no key": the line stays at "Checking…" and does not turn to
// "Not connected". Only an answer that says so does that.
TEST(TmdbSettingsTest, StatusLineFollowsTheAnswerAndAFailureKeepsChecking) {
    TmdbRig rig;
    rig.model->start();
    EXPECT_EQ(rig.model->statusLine(), QString::fromUtf8("Checking…"));
    rig.answer(vt::names::cmd::tmdb_status, tl::unexpected(QString("unknown method tmdb.status")));
    EXPECT_EQ(rig.model->statusLine(), QString::fromUtf8("Checking…"));
    EXPECT_FALSE(rig.model->connected());
    EXPECT_EQ(rig.model->addLabel(), "Add TMDB key");

    TmdbRig second;
    second.model->start();
    second.answer(vt::names::cmd::tmdb_status, QJsonValue(TmdbRig::connectedTo("9f3c")));
    EXPECT_EQ(second.model->statusLine(), QString::fromUtf8("Connected · key ending in 9f3c"));
    EXPECT_EQ(second.model->addLabel(), "Change key");
    // Starting again once the status is known sends nothing, so a page may call start() each time
    // it is shown.
    second.model->start();
    EXPECT_EQ(second.core.callsOf(vt::names::cmd::tmdb_status), 1) << "asked once";
}

// A save takes two calls in a row, storing the key and then asking for the status. The page stays
// busy across both, so the form is not offered again before the status line is right.
TEST(TmdbSettingsTest, ASavedKeyRefreshesCollectionsEmptiesTheFieldAndAsksAgain) {
    TmdbRig rig;
    rig.model->start();
    rig.answer(vt::names::cmd::tmdb_status, QJsonValue(QJsonObject{{"hasKey", false}}));
    EXPECT_EQ(rig.model->statusLine(), "Not connected");
    rig.model->edit();
    rig.model->save(" abcd1234 ");
    EXPECT_TRUE(rig.model->busy());
    EXPECT_EQ(rig.model->saveLabel(), QString::fromUtf8("Checking…"));
    // The key goes out with its spaces, so any trimming is left to the core.
    EXPECT_EQ(rig.core.calls.back().args.value("key").toString(), " abcd1234 ") << "as typed";
    // Both calls are dropped while the first save runs. Removal also goes through `tmdb_setKey`,
    // so the single count covers the two of them.
    rig.model->save("again");
    rig.model->remove();
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::tmdb_setKey), 1)
        << "a second save while busy does nothing";

    // An answer without an error means stored, whatever its value. The collections are refreshed,
    // the field emptied and the form closed right away, before the new status is known.
    rig.answer(vt::names::cmd::tmdb_setKey, QJsonValue());
    EXPECT_EQ(rig.refreshed, 1);
    EXPECT_EQ(rig.cleared, 1);
    EXPECT_FALSE(rig.model->editing());
    EXPECT_TRUE(rig.model->busy()) << "until the new status is in";
    rig.answer(vt::names::cmd::tmdb_status, QJsonValue(TmdbRig::connectedTo("1234")));
    EXPECT_FALSE(rig.model->busy());
    EXPECT_EQ(rig.model->statusLine(), QString::fromUtf8("Connected · key ending in 1234"));
}

TEST(TmdbSettingsTest, ARefusedKeyShowsTheCoresTextAndStaysEditing) {
    const QString refused = QString::fromUtf8(
        "TMDB didn't accept that key. Copy the API key (or the read access token) from "
        "https://tmdb.test › Settings › API.");
    TmdbRig rig;
    rig.model->start();
    rig.answer(vt::names::cmd::tmdb_status, QJsonValue(QJsonObject{{"hasKey", false}}));
    rig.model->edit();
    rig.model->save("bad");
    // The error text is shown word for word, and no status is asked for: the refusal alone ends
    // the busy state.
    rig.answer(vt::names::cmd::tmdb_setKey, tl::unexpected(refused));
    EXPECT_EQ(rig.model->error(), refused);
    EXPECT_TRUE(rig.model->editing());
    EXPECT_FALSE(rig.model->busy());
    EXPECT_EQ(rig.cleared, 0) << "the typed key stays to be corrected";
    EXPECT_EQ(rig.refreshed, 0);
    // Cancelling is what empties the field after a refusal. It also drops the error, so the form
    // does not open with an old message next time.
    rig.model->cancel();
    EXPECT_FALSE(rig.model->editing());
    EXPECT_EQ(rig.model->error(), "");
    EXPECT_EQ(rig.cleared, 1);
}

// There is no separate command for removal: an empty key removes the stored one. The label follows
// the key that is sent and not the method called, so saving an empty field also reads "Removing…".
TEST(TmdbSettingsTest, RemoveAndAnEmptySaveBothSendTheEmptyKey) {
    for (bool viaRemove : {true, false}) {
        TmdbRig rig;
        rig.model->start();
        rig.answer(vt::names::cmd::tmdb_status, QJsonValue(TmdbRig::connectedTo("abcd")));
        viaRemove ? rig.model->remove() : rig.model->save("");
        EXPECT_EQ(rig.model->removeLabel(), QString::fromUtf8("Removing…"));
        EXPECT_EQ(rig.core.calls.back().args, (QJsonObject{{"key", ""}}));
        rig.answer(vt::names::cmd::tmdb_setKey, QJsonValue());
        rig.answer(vt::names::cmd::tmdb_status, QJsonValue(QJsonObject{{"hasKey", false}}));
        EXPECT_EQ(rig.model->statusLine(), "Not connected");
        EXPECT_EQ(rig.model->addLabel(), "Add TMDB key");
    }
}

// The first status may come in while a save runs: the save stays busy until its own status.
TEST(TmdbSettingsTest, AStatusInDuringASaveLeavesItBusy) {
    TmdbRig rig;
    rig.model->start();
    // Two calls are now waiting, the status first and the save behind it. answer() takes the
    // oldest, so the replies below must come in that order.
    rig.model->save("key");
    // This status was asked for before the save, so it updates the line but must not end the busy
    // state. Otherwise a second save could start while the first is still unanswered.
    rig.answer(vt::names::cmd::tmdb_status, QJsonValue(QJsonObject{{"hasKey", false}}));
    EXPECT_EQ(rig.model->statusLine(), "Not connected");
    EXPECT_TRUE(rig.model->busy()) << "the save still runs";
    rig.answer(vt::names::cmd::tmdb_setKey, QJsonValue());
    EXPECT_TRUE(rig.model->busy());
    rig.answer(vt::names::cmd::tmdb_status, QJsonValue(TmdbRig::connectedTo("abcd")));
    EXPECT_FALSE(rig.model->busy());
}

TEST(TmdbSettingsTest, APageLeftDuringASaveIgnoresTheAnswer) {
    TmdbRig rig;
    rig.model->start();
    rig.answer(vt::names::cmd::tmdb_status, QJsonValue(QJsonObject{{"hasKey", false}}));
    rig.model->save("key");
    // The page goes away while its save is unanswered, so the reply that follows must not touch
    // the model. The refresh still runs, since the collections depend on the key and not on the
    // page.
    rig.model.reset();
    rig.answer(vt::names::cmd::tmdb_setKey, QJsonValue());
    EXPECT_EQ(rig.refreshed, 1) << "the key changed all the same";
    EXPECT_TRUE(rig.core.pending.empty()) << "no status asked for a page that is gone";
}

TEST(TmdbSettingsTest, TextsNameTheSite) {
    TmdbRig rig;
    EXPECT_EQ(rig.model->keyPage(), "https://tmdb.test/settings/api");
    // The hint and the note name the site by its host only, while the link above keeps the full
    // address.
    EXPECT_EQ(rig.model->fieldHint(), QString::fromUtf8("From tmdb.test › Settings › API"));
    EXPECT_EQ(rig.model->note(), QString::fromUtf8("A TMDB key is free: sign in at tmdb.test, "
                                                   "open Settings › API and request one."))
        << "a PC not signed in keeps the key to itself";
    rig.model->start();
    // The account's state arrives as an event, and signing in changes how the note ends without
    // any call to the core.
    rig.core.emitEvent("plenwick", QJsonObject{{"signedIn", true}});
    EXPECT_TRUE(rig.model->note().endsWith(
        "It's saved to your Vantrel account, so Vantrel on your other devices uses it too."));
}

// Each part of the page notifies when one of its own values moved, and only then.
TEST(TmdbSettingsTest, EachPartNotifiesOnlyWhenItChanged) {
    TmdbRig rig;
    const QStringList parts{"keyChanged", "formChanged", "noteChanged"};
    // Builds a step to be run later, so the command and the reply are captured by value: the
    // arguments are gone by the time the loop gets to it. Only the rig, which outlives the steps,
    // is captured by reference.
    const auto answer = [&](const char* command, tl::expected<QJsonValue, QString> reply) {
        return [&rig, command, reply] { rig.answer(command, reply); };
    };
    const auto account = [&](bool signedIn) {
        return [&rig, signedIn] {
            rig.core.emitEvent(names::event::plenwick, QJsonObject{{"signedIn", signedIn}});
        };
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps share one rig and each starts from the state the one before left, so their order
    // is part of the test. Starting and a failed status fire nothing, because the line reads
    // "Checking…" throughout. The new status fires two parts: the key's ending changed, and the
    // form stopped being busy. The first cancel finds nothing to change, while the last one has
    // the refusal's text to clear.
    const Step steps[] = {
        {"started", [&] { rig.model->start(); }, {}},
        {"the status fails", answer(names::cmd::tmdb_status, tl::unexpected(QString("x"))), {}},
        {"signed out", account(false), {}},
        {"signed in", account(true), {"noteChanged"}},
        {"the form opens", [&] { rig.model->edit(); }, {"formChanged"}},
        {"opened again", [&] { rig.model->edit(); }, {}},
        {"a key is saved", [&] { rig.model->save("k"); }, {"formChanged"}},
        {"the key is stored", answer(names::cmd::tmdb_setKey, QJsonValue()), {"formChanged"}},
        {"the status is in",
         answer(names::cmd::tmdb_status, QJsonValue(TmdbRig::connectedTo("1234"))),
         {"keyChanged", "formChanged"}},
        {"cancelled while closed", [&] { rig.model->cancel(); }, {}},
        {"removal", [&] { rig.model->remove(); }, {"formChanged"}},
        {"removal refused",
         answer(names::cmd::tmdb_setKey, tl::unexpected(QString("No."))),
         {"formChanged"}},
        {"cancelled", [&] { rig.model->cancel(); }, {"formChanged"}},
    };
    // Each step must give exactly its listed signals, so one signal too many fails as surely as a
    // missing one. The step's name in the message tells which one went wrong.
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(*rig.model, parts, s.run), s.fired) << s.name;
}

} // namespace
} // namespace vt::settings
