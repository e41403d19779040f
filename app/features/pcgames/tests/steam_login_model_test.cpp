// The Steam dialog's model on the scripted core: the request's arguments, one request at a
// time, the status of each "pcgamesLogin" event, the guard code handed on, the QR mode kept, a
// failure's text ("cancelled" showing nothing), and the sign-in stopped when the dialog goes
// while it runs (and only then).

#include "features/pcgames/steam_login_model.h"
#include "vantrel_names.h"

#include "testing/feature_fakes.h"
#include "testing/signal_tally.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::pcgames {
namespace {

// Each test makes its own rig and model, so sent commands are counted from zero. The model sits in
// a unique_ptr so that a test can destroy it early with reset() and then still ask the fake core
// what was sent. rig is declared before model because the model is built from rig.env and must be
// destroyed first.
struct Steam {
    test::FeatureRig<> rig{QDateTime::currentDateTime()};
    std::unique_ptr<SteamLoginModel> model = std::make_unique<SteamLoginModel>(rig.env);
    void event(const QJsonObject& e) { rig.core.emitEvent("pcgamesLogin", e); }
    int cancels() const { return rig.core.sentCount(vt::names::cmd::pcgames_cancelLogin); }
};

TEST(SteamLogin, SignsInByPasswordWithAGuardCode) {
    Steam s;
    QSignalSpy finished(s.model.get(), &SteamLoginModel::finished);
    // The name is trimmed and the password is not: "  gabe  " is sent as "gabe", while " pass word
    // " keeps its outer spaces, which may belong to it.
    s.model->signIn("  gabe  ", " pass word ");
    EXPECT_TRUE(s.model->running());
    EXPECT_EQ(s.rig.core.lastCall(vt::names::cmd::pcgames_steamLogin)->args,
              QJsonObject({{"username", "gabe"}, {"password", " pass word "}}));
    // Both calls arrive while the first request is unanswered, so neither may send anything and
    // the two counts add up to 1. The refused useQrCode() must not switch the mode either.
    s.model->signIn("gabe", "again");
    s.model->useQrCode();
    EXPECT_EQ(s.rig.core.callsOf(vt::names::cmd::pcgames_steamLogin) +
                  s.rig.core.callsOf(names::cmd::pcgames_steamQr),
              1)
        << "one request at a time";
    EXPECT_FALSE(s.model->qrMode());

    s.event({{"event", "guard"}, {"kind", "email"}});
    EXPECT_EQ(s.model->guardKind(), "email");
    EXPECT_EQ(s.model->status(), "Enter the Steam Guard code Steam emailed you.");
    // The code is trimmed, and the row and status change as soon as it is sent, before any answer
    // to the guard command.
    s.model->sendGuard(" 7QX2K ");
    EXPECT_EQ(s.rig.core.lastCall(vt::names::cmd::pcgames_steamGuard)->args,
              QJsonObject({{"code", "7QX2K"}}));
    EXPECT_EQ(s.model->guardKind(), "") << "the code row goes";
    EXPECT_EQ(s.model->status(), "Checking the code…");
    // A guard event without a "kind" counts as "device". The sign-in request is still the first
    // one, so the model must take any number of guard rounds before its answer.
    s.event({{"event", "guard"}});
    EXPECT_EQ(s.model->guardKind(), "device") << "and comes back when Steam asks again";

    // A null value is a successful reply. It ends the request and emits finished once, after which
    // destroying the model must send no cancel.
    s.rig.core.answer(vt::names::cmd::pcgames_steamLogin, QJsonValue());
    EXPECT_FALSE(s.model->running());
    EXPECT_EQ(finished.size(), 1);
    s.model.reset();
    EXPECT_EQ(s.cancels(), 0) << "nothing to cancel after a success";
}

// The request and what the core says of it notify apart, each once a step.
TEST(SteamLogin, TheRequestAndItsProgressNotifyApart) {
    Steam s;
    const QStringList parts{"requestChanged", "progressChanged"};
    // Runs one step and gives the names from parts that notified during it. Comparing the whole
    // list catches an unwanted notification as well as a missing one.
    const auto fired = [&](const std::function<void()>& step) {
        return test::fired(*s.model, parts, step);
    };
    EXPECT_EQ(fired([&] { s.model->useQrCode(); }), QStringList{"requestChanged"})
        << "QR mode and running are one step";
    EXPECT_EQ(fired([&] {
                  s.event({{"event", "qr"}, {"url", "https://s.team/q/1/2"}});
              }),
              QStringList{"progressChanged"});
    EXPECT_EQ(fired([&] { s.event({{"event", "qrScanned"}}); }), QStringList{"progressChanged"});
    // An event name the model doesn't know changes nothing, so neither signal may fire.
    EXPECT_EQ(fired([&] { s.event({{"event", "other"}}); }), QStringList{});
    EXPECT_EQ(fired([&] {
                  s.rig.core.answer(names::cmd::pcgames_steamQr, tl::unexpected(QString("no")));
              }),
              (QStringList{"requestChanged", "progressChanged"}))
        << "the error, and the QR code gone";
}

// The table includes incomplete events: a null "kind" reads as the device code, a confirm without
// a "message" gets a standard line, and an object without "event" leaves the status empty even
// though it has a "kind".
TEST(SteamLogin, ShowsEachEventsStatus) {
    const struct {
        QJsonObject event;
        const char* status;
    } cases[] = {
        {{{"event", "qr"}, {"url", "https://s.team/q/1/2"}},
         "Scan this with the Steam app on your phone."},
        {{{"event", "qrScanned"}}, "Scanned. Approve the sign-in in the Steam app."},
        {{{"event", "guard"}, {"kind", "device"}}, "Enter the code from the Steam app."},
        {{{"event", "guard"}, {"kind", QJsonValue()}}, "Enter the code from the Steam app."},
        {{{"event", "confirm"}, {"message", "Confirm on your phone"}}, "Confirm on your phone"},
        {{{"event", "confirm"}}, "Approve the sign-in in the Steam app."},
        {{{"event", "result"}}, ""},
        {{{"kind", "email"}}, ""},
    };
    for (const auto& c : cases) {
        // A new model for each case keeps the previous status from passing for this one, which
        // matters most for the cases expecting an empty text. No request runs here, so the status
        // depends on the event alone.
        Steam s;
        s.event(c.event);
        EXPECT_EQ(s.model->status(), c.status) << QJsonDocument(c.event).toJson().toStdString();
    }
}

TEST(SteamLogin, QrModeIsNeverLeftAndAFailureClearsTheCode) {
    Steam s;
    s.model->useQrCode();
    EXPECT_TRUE(s.model->qrMode());
    EXPECT_TRUE(s.rig.core.lastCall(names::cmd::pcgames_steamQr));
    s.event({{"event", "qr"}, {"url", "https://s.team/q/1/2"}});
    EXPECT_EQ(s.model->qrAddress(), "https://s.team/q/1/2");
    // The failure ends the request and clears the address, but the mode stays, so the dialog can
    // show the error in its QR form.
    s.rig.core.answer(names::cmd::pcgames_steamQr,
                      tl::unexpected(QString("Steam didn't sign in. Try again.")));
    EXPECT_FALSE(s.model->running());
    EXPECT_TRUE(s.model->qrMode());
    EXPECT_EQ(s.model->qrAddress(), "");
    EXPECT_EQ(s.model->error(), "Steam didn't sign in. Try again.");
    // Nothing is running at this point, so it is the QR mode and not a pending request that stops
    // the password sign-in.
    s.model->signIn("gabe", "pw");
    EXPECT_EQ(s.rig.core.callsOf(vt::names::cmd::pcgames_steamLogin), 0)
        << "no password form in QR mode";
}

TEST(SteamLogin, ClosingWhileRunningCancelsAndACancelledFailureShowsNothing) {
    {
        Steam s;
        s.model.reset();
        EXPECT_EQ(s.cancels(), 0) << "the idle form cancels nothing";
    }
    {
        Steam s;
        s.model->signIn("gabe", "pw");
        s.model.reset();
        EXPECT_EQ(s.cancels(), 1);
        // The answer and the event reach the core after the model has gone. There is nothing to
        // compare: the step passes if neither callback touches the destroyed model.
        s.rig.core.answer(vt::names::cmd::pcgames_steamLogin, tl::unexpected(QString("cancelled")));
        s.event({{"event", "guard"}}); // nobody listens any more
    }
    {
        Steam s;
        s.model->signIn("gabe", "pw");
        s.model->signIn("gabe", "pw");
        // This text is longer than the bare word "cancelled", and it too must leave error() empty
        // while still ending the request.
        s.rig.core.answer(vt::names::cmd::pcgames_steamLogin,
                          tl::unexpected(QString("Sign-in cancelled")));
        EXPECT_EQ(s.model->error(), "");
        EXPECT_FALSE(s.model->running());
        s.model.reset();
        EXPECT_EQ(s.cancels(), 0) << "after a failure nothing is cancelled";
    }
}

} // namespace
} // namespace vt::pcgames
