// The corner and the core's mini window on a fake media player, a scripted core and a host
// that records the navigation.

#include "features/player/mini_player.h"
#include "features/player/tests/session_rig.h"
#include "vantrel_names.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::player {
namespace {

using test::kMovie;
using test::kSeries;
using test::Rig;
using vt::input::RemoteCommand;

// Tests how the mini player hands the video from the main player to the core's window and takes it
// back. Each test builds a Rig, most start playback and call enter(), and rig.reply then answers
// the pipwin_open command, which settles whether the window holds the video. From then on
// "pipWindow" events carry the window's state, tied to the open by its token; report() builds
// their payload and inWindow() brings a rig to that state with token 7. Effects are read from the
// commands sent to the core, the host's recorded actions and the player's log, so settings and
// routes are set before playback starts.
QJsonObject report(qint64 token, bool open, QJsonObject more = {}) {
    more.insert("token", token);
    more.insert("open", open);
    return more;
}

// A film at 10:00 of an hour; P pressed; the core answers the open with token 7.
Rig& inWindow(Rig& rig) {
    test::playing(rig, 600, 3600);
    // The third argument marks a repeated key press; it is false here, as for a first press, since
    // a repeat would open nothing.
    rig.session->overlay().key(Qt::Key_P, true, false, false);
    // Later reports must carry this same token to be followed; one with 6 is dropped.
    rig.reply(vt::names::cmd::pipwin_open, QJsonValue(QJsonObject{{"token", 7}}));
    return rig;
}

// The arguments of pipwin_open are compared as a whole object, so a key too many fails as surely
// as a missing one.
TEST(MiniPlayerEnter, ArgumentsFromTheMainPlayer) {
    struct Case {
        const char* name;
        // Values are text, as mpv gives them, and must reach the core as numbers where they are
        // delays: "0.250000" becomes 0.25 and "-1.000000" becomes -1.
        QMap<QString, QString> properties;
        QJsonObject expected; // beyond url, headers, title, startMs, volume
    };
    // A track of "no" or a delay of "n/a" is left out of the arguments altogether, the same as a
    // property that can't be read.
    const Case cases[] = {
        {"a track of the file",
         {{"aid", "2"}, {"sid", "3"}, {"sub-delay", "0.250000"}, {"audio-delay", "-1.000000"}},
         {{"aid", "2"}, {"sid", "3"}, {"subDelay", 0.25}, {"audioDelay", -1}}},
        // An add-on's subtitle is a file of its own: it goes as "subFile", never "sid".
        {"an add-on subtitle",
         {{"aid", "1"}, {"sid", "4"}, {"current-tracks/sub/external-filename", "http://s/x.srt"}},
         {{"aid", "1"}, {"subFile", "http://s/x.srt"}}},
        {"tracks off", {{"aid", "no"}, {"sid", "no"}, {"sub-delay", "n/a"}}, {}},
        {"nothing readable", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(kSeries, "tt1:1:2");
        rig.route.episodeLabel = "S1:E2";
        rig.route.headers = {{"Referer", "http://r/"}};
        test::playing(rig, 90.5, 3600);
        // Replaces the whole map after playback has begun, so enter() can read nothing but the
        // case's own properties.
        rig.player->values = c.properties;
        rig.session->mini().enter();
        // Stops the test here if nothing was opened, because the arguments are read from the last
        // call below.
        ASSERT_EQ(rig.core.callsOf(vt::names::cmd::pipwin_open), 1);
        // The start comes from the position in milliseconds: 90.5 s gives 90500. The title joins
        // the show's name and the episode label.
        QJsonObject expected{{"url", rig.route.url},
                             {"headers", QJsonObject{{"Referer", "http://r/"}}},
                             {"title", QString::fromUtf8("Show · S1:E2")},
                             {"startMs", 90500},
                             {"volume", 100}};
        // Adds the case's keys to the common ones.
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            expected.insert(it.key(), it.value());
        EXPECT_EQ(rig.core.calls.back().args, expected);
    }
}

// With night mode on and an eac3 track the window is given 116.59, where the plain case above gets
// 100: the window plays on its own, so the lift has to travel in the volume.
TEST(MiniPlayerEnter, TheVolumeCarriesNightModesLift) {
    Rig rig;
    rig.host.settings = {{"nightMode", true}};
    rig.start();
    rig.player->values["audio-codec-name"] = "eac3";
    rig.player->playAt(60, 3600);
    rig.session->mini().enter();
    // The tolerance only covers floating-point noise, so the volume has to arrive rounded to two
    // decimals.
    EXPECT_NEAR(rig.core.calls.back().args.value("volume").toDouble(), 116.59, 1e-9);
}

// Follows one open from request to answer, calling enter() at three moments: before the request,
// while it is unanswered, and once the window holds the video. Only the first may send a command.
TEST(MiniPlayerEnter, OpensPausesAndMovesToTheCorner) {
    Rig rig;
    rig.host.full = true; // the window wasn't full screen when the player opened: taken now
    test::playing(rig);
    rig.session->openUpNext(); // nothing: no next episode
    rig.session->mini().enter();
    rig.session->mini().enter(); // while the open is on its way
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::pipwin_open), 1);
    EXPECT_FALSE(rig.host.actions.contains("enterPip")) << "the corner waits for the answer";
    // The token comes as text here, and must still compare equal to the number 7.
    rig.reply(vt::names::cmd::pipwin_open, QJsonValue(QJsonObject{{"token", "7"}}));
    EXPECT_TRUE(rig.session->mini().holds());
    EXPECT_EQ(rig.session->mini().token(), 7) << "a text that holds a number";
    // The main player pauses once the window has the video; otherwise both would play.
    EXPECT_EQ(rig.player->log.back(), "pause");
    EXPECT_TRUE(rig.host.actions.contains("enterPip"));
    // The corner shows one of two things: the card while the window holds the video, or the
    // picture itself when it doesn't.
    EXPECT_TRUE(rig.session->mini().card());
    EXPECT_FALSE(rig.session->mini().cornerView());
    rig.session->mini().enter();
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::pipwin_open), 1)
        << "the window holds the video already";
}

// restoreFullscreen records whether the player was opened in full screen. When false, entering the
// mini player leaves full screen; when true, the window stays as it was.
TEST(MiniPlayerEnter, LeavesFullScreenItDidntStartIn) {
    for (bool started : {false, true}) {
        SCOPED_TRACE(started);
        Rig rig;
        rig.route.restoreFullscreen = started;
        rig.host.full = true;
        test::playing(rig);
        rig.session->mini().enter();
        rig.reply(vt::names::cmd::pipwin_open, QJsonValue(QJsonObject{{"token", 1}}));
        EXPECT_EQ(rig.host.full, started);
    }
}

TEST(MiniPlayerEnter, TheUpNextCardIsDismissedForGood) {
    Rig rig(kSeries, "tt1:1:1");
    test::playing(rig, 3400, 3600);
    // The answers to the extras asked for at the start; without a next episode there would be no
    // card to dismiss.
    rig.reply(vt::names::cmd::skip_segments, QJsonValue(QJsonArray()));
    rig.reply(vt::names::cmd::episodes_next,
              QJsonValue(QJsonObject{{"id", "tt1:1:2"}, {"season", 1}, {"episode", 2}}));
    // Player positions come in microseconds: this is 3590 s, ten seconds before the end.
    rig.events().positionChanged(3590'000'000);
    ASSERT_TRUE(rig.session->upNextOpen());
    rig.session->mini().enter();
    EXPECT_FALSE(rig.session->upNextOpen());
    EXPECT_FALSE(rig.session->offersNext()) << "up next isn't offered again";
}

// Two kinds of failure end alike: an error from the core, and an answer that has no token. Either
// way the video moves to the corner, still in the main player, with a note.
TEST(MiniPlayerEnter, AWindowThatDidntOpenLeavesTheVideoInTheCorner) {
    for (auto answer : {tl::expected<QJsonValue, QString>(tl::unexpected(QString("no library"))),
                        tl::expected<QJsonValue, QString>(QJsonValue(QJsonObject{}))}) {
        Rig rig;
        test::playing(rig);
        rig.session->mini().enter();
        rig.reply(vt::names::cmd::pipwin_open, answer);
        EXPECT_FALSE(rig.session->mini().holds());
        EXPECT_TRUE(rig.host.actions.contains("enterPip"));
        EXPECT_EQ(rig.session->overlay().note(), QString::fromUtf8(kWindowDidntOpen));
        EXPECT_NE(rig.player->log.back(), "pause") << "the corner view plays on";
        EXPECT_TRUE(rig.session->mini().cornerView());
    }
}

TEST(MiniPlayerEnter, NothingWhileAnErrorShowsOrInTheCorner) {
    Rig rig;
    rig.start();
    // An error before playback starts a search for another source, so the error view shows only
    // after that search is refused.
    rig.session->onError("x");
    rig.answers.at(0)({{"ok", false}, {"message", "No more sources."}});
    rig.session->mini().enter();
    Rig corner;
    test::playing(corner);
    // Stands for a player that is in the corner already.
    corner.host.pip = true;
    corner.session->mini().enter();
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::pipwin_open) +
                  corner.core.callsOf(vt::names::cmd::pipwin_open),
              0);
}

TEST(MiniPlayerReports, OnlyTheWindowsOwnAreFollowed) {
    Rig rig;
    inWindow(rig);
    // The count before any report; the checks below compare against it, since starting playback
    // sent updates of its own.
    const size_t updates = rig.sent(vt::names::cmd::playback_update).size();
    // Token 6 isn't this window's, so neither its position nor its pause is taken over.
    rig.core.emitEvent("pipWindow", report(6, true, {{"positionMs", 1}, {"playing", false}}));
    EXPECT_EQ(rig.session->positionMs(), 600'000) << "another window's report";
    // The main player's own streams are ignored while the window holds the video.
    rig.events().positionChanged(5'000'000);
    rig.events().playingChanged(false);
    EXPECT_EQ(rig.session->positionMs(), 600'000);

    // Two reports in a row with the same playing state move the position from 600 s to 602 s but
    // send no playback_update.
    rig.core.emitEvent("pipWindow", report(7, true, {{"positionMs", 601'000}, {"playing", true}}));
    rig.core.emitEvent("pipWindow", report(7, true, {{"positionMs", 602'000}, {"playing", true}}));
    EXPECT_EQ(rig.session->positionMs(), 602'000);
    EXPECT_EQ(rig.sent(vt::names::cmd::playback_update).size(), updates) << "playing didn't change";
    EXPECT_EQ(rig.session->mini().cardLine(), "Playing in the mini window");
    EXPECT_EQ(rig.session->mini().pauseLabel(), "Pause");

    // The change from playing to paused is what sends an update.
    rig.core.emitEvent(
        "pipWindow",
        report(7, true, {{"positionMs", QJsonValue(QJsonValue::Null)}, {"playing", false}}));
    ASSERT_EQ(rig.sent(vt::names::cmd::playback_update).size(), updates + 1) << "reported once";
    EXPECT_EQ(rig.sent(vt::names::cmd::playback_update).back().value("playing"), false);
    EXPECT_EQ(rig.session->positionMs(), 602'000) << "an unknown position keeps the last";
    EXPECT_EQ(rig.session->mini().cardLine(), "Paused in the mini window");
    EXPECT_EQ(rig.session->mini().pauseLabel(), "Play");
    // The reports brought no duration, so the hour known from the main player still counts: 602 of
    // 3600 s.
    EXPECT_NEAR(rig.session->mini().progress(), 602.0 / 3600, 1e-9);
}

// The card's buttons only send commands. Back and stop share pipwin_close and differ in the
// reason, and the window goes on holding the video until its own report says otherwise.
TEST(MiniPlayerReports, TheCardAsksTheCore) {
    Rig rig;
    inWindow(rig);
    rig.session->mini().cardPause();
    rig.session->mini().cardBack();
    rig.session->mini().cardStop();
    EXPECT_EQ(rig.sent(vt::names::cmd::pipwin_pause).size(), 1u);
    ASSERT_EQ(rig.sent(vt::names::cmd::pipwin_close).size(), 2u);
    EXPECT_EQ(rig.sent(vt::names::cmd::pipwin_close)[0], (QJsonObject{{"reason", "back"}}));
    EXPECT_EQ(rig.sent(vt::names::cmd::pipwin_close)[1], (QJsonObject{{"reason", "closed"}}));
    EXPECT_TRUE(rig.session->mini().holds()) << "the effects come as reports";
    // The remote's play and pause go to the window.
    rig.host.remote(RemoteCommand::playPause);
    EXPECT_EQ(rig.sent(vt::names::cmd::pipwin_pause).size(), 2u);
}

// A report with open false ends the window's hold, and its reason decides the rest: whether the
// player comes back or closes, plays on, shows a note, and saves.
TEST(MiniPlayerClosed, EachReasonTakesTheVideoBack) {
    struct Case {
        const char* reason;
        QStringList actions; // after the window's last position is taken
        bool plays;
        const char* note;
        bool saved;
        bool savedEnded;
    };
    const Case cases[] = {
        // Back and error go on in the full player, which saves as it plays; the rest save now.
        {"back", {"bringToFront", "exitPip"}, true, "", false, false},
        {"error", {"bringToFront", "exitPip"}, false, kWindowCouldntPlay, false, false},
        {"closed", {"closePip"}, false, "", true, false},
        {"quit", {"closePip"}, false, "", true, false},
        {"ended", {"closePip"}, false, "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Rig rig;
        inWindow(rig);
        // Cleared so that what follows is the closing report's work alone, and the first log entry
        // can be checked to be the seek.
        rig.host.actions.clear();
        rig.player->log.clear();
        const size_t saves = rig.sent(vt::names::cmd::progress_save).size();
        rig.core.emitEvent(
            "pipWindow",
            report(7, false,
                   {{"reason", c.reason}, {"positionMs", 1'234'000}, {"durationMs", 3'600'000}}));
        EXPECT_FALSE(rig.session->mini().holds());
        // Holds in all five cases, even for "back", where the player was told to play.
        EXPECT_FALSE(rig.session->playing());
        EXPECT_EQ(rig.session->positionMs(), 1'234'000);
        EXPECT_EQ(rig.player->log.value(0), "seek 1234000") << "at the window's position";
        EXPECT_EQ(rig.player->log.contains("play"), c.plays);
        EXPECT_EQ(rig.host.actions, c.actions);
        EXPECT_EQ(rig.session->overlay().note(), QString::fromUtf8(c.note));
        ASSERT_EQ(rig.sent(vt::names::cmd::progress_save).size(), saves + (c.saved ? 1 : 0));
        // An end saves the full length, 3'600'000, though the window last reported 1'234'000; the
        // other saving reasons keep the reported position.
        if (c.saved) {
            EXPECT_EQ(
                rig.sent(vt::names::cmd::progress_save).back().value("positionMs").toInteger(),
                c.savedEnded ? 3'600'000 : 1'234'000);
        }
        EXPECT_EQ(rig.session->ended(), c.savedEnded);
    }
}

// The upNext setting decides what an end in the window does: on, the full player returns and asks
// for the next episode's stream; off, the player closes.
TEST(MiniPlayerClosed, AnEndWithTheNextEpisodeStartsItInTheFullPlayer) {
    for (bool upNext : {true, false}) {
        SCOPED_TRACE(upNext);
        Rig rig(kSeries, "tt1:1:1");
        rig.host.settings = {{"upNext", upNext}};
        inWindow(rig);
        rig.reply(vt::names::cmd::skip_segments, QJsonValue(QJsonArray()));
        rig.reply(vt::names::cmd::episodes_next,
                  QJsonValue(QJsonObject{{"id", "tt1:1:2"}, {"season", 1}, {"episode", 2}}));
        rig.host.actions.clear();
        rig.core.emitEvent("pipWindow",
                           report(7, false, {{"reason", "ended"}, {"positionMs", 3'600'000}}));
        if (upNext) {
            EXPECT_EQ(rig.host.actions, (QStringList{"bringToFront", "exitPip"}));
            ASSERT_EQ(rig.asked.size(), 1u) << "the next episode's stream is asked for";
            EXPECT_EQ(rig.asked[0].videoId, "tt1:1:2");
        } else {
            EXPECT_EQ(rig.host.actions, QStringList{"closePip"});
            EXPECT_TRUE(rig.asked.empty());
        }
        // The finished episode is saved at its full length in both cases.
        EXPECT_EQ(rig.sent(vt::names::cmd::progress_save).back().value("positionMs").toInteger(),
                  3'600'000);
    }
}

// Closing the session asks the window to close once. The window's answer then arrives at a session
// that is closed already.
TEST(MiniPlayerClosed, ClosingTheScreenClosesTheWindow) {
    Rig rig;
    inWindow(rig);
    rig.session->close();
    EXPECT_EQ(rig.sent(vt::names::cmd::pipwin_close),
              (std::vector<QJsonObject>{{{"reason", "closed"}}}));
    rig.core.emitEvent("pipWindow", report(7, false, {{"reason", "closed"}}));
    EXPECT_FALSE(rig.host.actions.contains("closePip")) << "a closed screen does nothing more";
}

TEST(MiniPlayerControls, ThePipControlAndItsKey) {
    Rig rig;
    test::playing(rig);
    const QVariantList controls = rig.session->overlay().controls();
    // Controls are found by slot, since their place in the list may change; only the neighbour
    // after this one is checked.
    const auto pip = std::find_if(controls.begin(), controls.end(), [](const QVariant& c) {
        return c.toMap().value("slot") == "pip";
    });
    ASSERT_NE(pip, controls.end());
    EXPECT_EQ(pip->toMap().value("tooltip"), "Mini player: keep watching while you browse (P)");
    EXPECT_EQ(std::next(pip)->toMap().value("slot"), "party");
    EXPECT_TRUE(rig.session->overlay().activate("pip"));
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::pipwin_open), 1);
    // The key counts as handled although nothing is opened.
    EXPECT_TRUE(rig.session->overlay().key(Qt::Key_P, true, true, false))
        << "a repeat does nothing";
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::pipwin_open), 1);
}

// In the corner the main player still has the video, so togglePlay() reaches it directly instead
// of sending pipwin_pause.
TEST(MiniPlayerCorner, TheCornerViewsButtons) {
    Rig rig;
    test::playing(rig, 900, 3600);
    rig.host.pip = true;
    EXPECT_TRUE(rig.session->mini().cornerView());
    EXPECT_NEAR(rig.session->mini().progress(), 0.25, 1e-9);
    rig.session->mini().togglePlay();
    EXPECT_EQ(rig.player->log.back(), "toggle");
    rig.session->mini().fullSize();
    EXPECT_EQ(rig.host.actions.back(), "exitPip");
    // fullSize() has just left the corner, so the state is set again before closeCorner() is
    // tried.
    rig.host.pip = true;
    rig.session->mini().closeCorner();
    EXPECT_EQ(rig.host.actions.back(), "closePip");
}

} // namespace
} // namespace vt::player
