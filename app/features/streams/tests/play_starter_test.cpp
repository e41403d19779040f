// The best-stream starter: local copies, fallbacks, tokens and progress lines.

#include "features/streams/tests/title_rig.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace vt::streams {
namespace {

const QJsonObject kFilm{{"id", "tt1"}, {"type", "movie"}, {"name", "Film"}};

// As it stands the request asks for a local copy first; tests that set fallback go straight to the
// core's play.
PlayStarter::Request filmRequest() {
    PlayStarter::Request request;
    request.meta = kFilm;
    request.videoId = "tt1";
    return request;
}

// start stays empty until the starter answers, which tells "no answer" apart from an answer that
// says no.
struct Started {
    std::optional<QJsonObject> start;
    QStringList status;
};

// Both callbacks write to out by reference, so it must live as long as the rig may still deliver a
// line or an answer.
void begin(test::TitleRig& rig, Started& out, PlayStarter::Request request) {
    request.onStatus = [&out](const QString& line) { out.status << line; };
    rig.starter.start(std::move(request), [&out](const QJsonObject& s) { out.start = s; });
}

TEST(PlayStarterTest, AFinishedDownloadPlaysWithoutAskingTheAddons) {
    test::TitleRig rig;
    Started started;
    begin(rig, started, filmRequest());
    // The video id is all the local check sends; the token comes only with the play itself.
    EXPECT_EQ(rig.core.calls.back().args, (QJsonObject{{"videoId", "tt1"}}));
    // The reply is the bare path of the file, and the starter wraps it in a start object with ok,
    // url and title.
    rig.answer(vt::names::cmd::downloads_local, QJsonValue("/videos/Film.mkv"));
    ASSERT_TRUE(started.start);
    EXPECT_TRUE(started.start->value("ok").toBool());
    EXPECT_EQ(started.start->value("url").toString(), "/videos/Film.mkv");
    EXPECT_EQ(started.start->value("title").toString(),
              QString::fromUtf8("Downloaded · on this PC"));
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::play_best), 0);
}

TEST(PlayStarterTest, WithoutADownloadTheBestIsAskedWithTheFullArguments) {
    test::TitleRig rig;
    // A null reply means there is no local copy. An error from the check counts the same, so a
    // download list that isn't ready doesn't stop the play.
    for (const tl::expected<QJsonValue, QString>& local :
         {tl::expected<QJsonValue, QString>(QJsonValue()),
          tl::expected<QJsonValue, QString>(tl::unexpected(QString("Downloads aren't ready")))}) {
        Started started;
        PlayStarter::Request request = filmRequest();
        request.runtime = 112;
        begin(rig, started, request);
        rig.answer(vt::names::cmd::downloads_local, local);
        // Both rounds share one rig, so the newest call is the one to look at.
        const auto* call = rig.lastCall(vt::names::cmd::play_best);
        ASSERT_TRUE(call);
        EXPECT_EQ(call->args.value("meta").toObject(), kFilm);
        EXPECT_EQ(call->args.value("runtime").toInt(), 112);
        EXPECT_EQ(call->args.value("display").toObject(),
                  (QJsonObject{{"hdr", true}, {"dolbyVision", false}}));
        // An empty exclude list is still sent, while a binge group that wasn't set is left out
        // altogether.
        EXPECT_EQ(call->args.value("exclude").toArray(), QJsonArray());
        EXPECT_FALSE(call->args.contains("bingeGroup"));
        rig.answer(vt::names::cmd::play_best, QJsonObject{{"ok", true}, {"url", "http://a/1"}});
        ASSERT_TRUE(started.start);
        EXPECT_EQ(started.start->value("url").toString(), "http://a/1");
    }
}

TEST(PlayStarterTest, AFallbackSkipsTheLocalCheckAndSendsItsExcludeList) {
    test::TitleRig rig;
    Started started;
    PlayStarter::Request request = filmRequest();
    request.fallback = true;
    request.exclude = {"http://a/bad"};
    request.bingeGroup = "group-1";
    begin(rig, started, request);
    // A fallback has its own command, play_fallback, and never asks for a local copy.
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::downloads_local), 0);
    const auto* call = rig.lastCall(vt::names::cmd::play_fallback);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->args.value("exclude").toArray(), QJsonArray{"http://a/bad"});
    EXPECT_EQ(call->args.value("bingeGroup").toString(), "group-1");
}

TEST(PlayStarterTest, FailuresBecomeTheManualPlaySentenceAndRefusalsKeepTheirs) {
    struct Case {
        tl::expected<QJsonValue, QString> reply;
        QString message;
    };
    const QString unreachable = "Couldn't reach your addons. Try Play manually.";
    // A failed call and a reply that isn't an object both give the fixed sentence, so the core's
    // raw error text never reaches the user. A proper refusal keeps the message it came with.
    const std::vector<Case> cases{
        {tl::unexpected(QString("unknown method play.best")), unreachable},
        {QJsonValue("not an object"), unreachable},
        {QJsonObject{{"ok", false}, {"message", "No playable source found. Try Play manually."}},
         "No playable source found. Try Play manually."}};
    for (const Case& c : cases) {
        // A fresh rig for each case, so no call or token is left over from the one before.
        test::TitleRig rig;
        Started started;
        PlayStarter::Request request = filmRequest();
        request.fallback = true;
        begin(rig, started, request);
        rig.answer(vt::names::cmd::play_fallback, c.reply);
        ASSERT_TRUE(started.start);
        EXPECT_FALSE(started.start->value("ok").toBool());
        EXPECT_EQ(started.start->value("message").toString(), c.message);
    }
}

TEST(PlayStarterTest, ConsecutiveStartsTakeConsecutiveTokensAndHearOnlyTheirOwnLines) {
    test::TitleRig rig;
    Started first, second;
    PlayStarter::Request request = filmRequest();
    request.fallback = true;
    begin(rig, first, request);
    begin(rig, second, request);
    // With fallback set, the first call of each start is the play itself, so calls 0 and 1 carry
    // the two tokens.
    const qint64 a = rig.core.calls[0].args.value("token").toInteger();
    const qint64 b = rig.core.calls[1].args.value("token").toInteger();
    EXPECT_EQ(b, a + 1);
    rig.core.emitEvent("playStatus", QJsonObject{{"token", a}, {"text", "Asking 3 addons"}});
    rig.core.emitEvent("playStatus", QJsonObject{{"token", b}, {"text", "Checking debrid"}});
    // Nobody took this token, so the line must turn up in neither list.
    rig.core.emitEvent("playStatus", QJsonObject{{"token", b + 40}, {"text", "stray"}});
    EXPECT_EQ(first.status, QStringList{"Asking 3 addons"});
    EXPECT_EQ(second.status, QStringList{"Checking debrid"});
    // A stream list opened later draws the next token from the same counter.
    EXPECT_EQ(rig.tokens.take(), b + 1);
}

TEST(PlayStarterTest, AStatusLineAfterTheReplyIsDropped) {
    test::TitleRig rig;
    Started started;
    PlayStarter::Request request = filmRequest();
    request.fallback = true;
    begin(rig, started, request);
    const qint64 token = rig.core.calls[0].args.value("token").toInteger();
    rig.answer(vt::names::cmd::play_fallback, QJsonObject{{"ok", true}, {"url", "http://a/1"}});
    rig.core.emitEvent("playStatus", QJsonObject{{"token", token}, {"text", "late"}});
    EXPECT_TRUE(started.status.isEmpty());
    // The listener itself is gone after the reply; the late line isn't merely ignored.
    EXPECT_FALSE(rig.playStatus.listening(token));
}

// The user went back: the core's play of that token is closed once, and neither its later
// lines nor its answer reach the screen.
TEST(PlayStarterTest, AStoppedStartClosesItsPlayAndNeverAnswers) {
    test::TitleRig rig;
    Started started;
    begin(rig, started, filmRequest());
    rig.answer(vt::names::cmd::downloads_local, QJsonValue());
    const auto* play = rig.lastCall(vt::names::cmd::play_best);
    ASSERT_TRUE(play);
    const qint64 token = play->args.value("token").toInteger();
    rig.starter.stop(token);
    // The second stop must do nothing: the check below expects a single close command.
    rig.starter.stop(token);
    EXPECT_EQ(rig.sentCommands(), QStringList{vt::names::cmd::streams_close});
    EXPECT_EQ(rig.core.sent.back().args, (QJsonObject{{"token", token}}));
    rig.core.emitEvent("playStatus", QJsonObject{{"token", token}, {"text", "late"}});
    // The core may still answer a play that was closed. That refusal must not be taken for a
    // result, so start stays empty.
    rig.answer(vt::names::cmd::play_best, QJsonObject{{"ok", false}, {"message", "Play stopped."}});
    EXPECT_TRUE(started.status.isEmpty());
    EXPECT_FALSE(started.start);

    // Stopped while the downloads are asked: the best play is never sent.
    Started early;
    PlayStarter::Request request = filmRequest();
    request.onStatus = [&early](const QString& line) { early.status << line; };
    // The token is taken from start() itself, because the local check, the only call made so far,
    // doesn't carry it.
    const qint64 second =
        rig.starter.start(std::move(request), [&early](const QJsonObject& s) { early.start = s; });
    rig.starter.stop(second);
    rig.answer(vt::names::cmd::downloads_local, QJsonValue());
    // The one call counted is from the first start above; the stopped one added none, though its
    // local check was answered.
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::play_best), 1);
    EXPECT_FALSE(early.start);
}

} // namespace
} // namespace vt::streams
