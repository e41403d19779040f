// The playback session on a fake media player, a scripted core and virtual time.

#include "features/player/tests/session_rig.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace vt::player {
namespace {

using test::kMovie;
using test::kSeries;
using test::Rig;
using vt::input::RemoteCommand;

// Tests a playback session from opening to release: start options, fallback to other sources,
// progress reports, the up next card, segments, torrents, frame rate and remote input. A test sets
// the rig's route and settings, calls start(), then plays the parts around the session: events()
// brings the player's signals, reply() answers core commands, answers[] completes stream searches
// in the order they were asked, and the clock moves the timers. Positions in events are in
// microseconds, segment bounds in seconds, and the session's own values in milliseconds. Results
// are read from the commands sent, the player's log and the host's actions.
TEST(PlaybackSessionOpen, ConfiguresThenOpensInOrder) {
    Rig rig;
    rig.host.settings = {{"audioLanguage", "original"}};
    rig.start();
    EXPECT_EQ(rig.sent(vt::names::cmd::torrent_keepOnly).at(0),
              (QJsonObject{{"url", rig.route.url}}));
    // The whole log is compared, so the order counts too: every option has to be set before the
    // open, to hold for the first file. The "original" language leaves alang empty rather than
    // passing the word on to mpv.
    EXPECT_EQ(rig.player->log, (QStringList{"alang=", "sid=no", "sub-auto=no", "cache=yes",
                                            "demuxer-max-bytes=256MiB", "volume-max=200",
                                            "ad-lavc-ac3drc=0", "open http://127.0.0.1:9/a.mkv"}));
    // Neither the route nor saved progress gives a start here, so none is passed.
    EXPECT_EQ(rig.player->opened.at(0).startMs, std::nullopt);
    EXPECT_TRUE(rig.session->buffering());
    EXPECT_TRUE(rig.session->loadingShown());
}

// The override is for the first open only; a fallback resumes from the saved progress.
TEST(PlaybackSessionOpen, StartOverrideOnceThenSavedProgress) {
    Rig rig;
    // The override and the saved progress differ on purpose: 5000 must win at the first open and
    // 42'000 at the second.
    rig.route.startMs = 5000;
    rig.route.cached = true;
    rig.host.resume = 42'000;
    rig.start();
    EXPECT_EQ(rig.player->opened.at(0).startMs, 5000);
    // The route is marked as cached, so its failure is shown as a link to refresh and not as a
    // source that didn't play.
    rig.events().failed("HTTP error 404 Not Found");
    EXPECT_EQ(rig.session->status(), QString::fromUtf8("Getting a fresh link…"));
    ASSERT_EQ(rig.answers.size(), 1u);
    rig.answers[0]({{"ok", true},
                    {"url", "http://127.0.0.1:9/b.mkv"},
                    {"headers", QJsonObject{{"Authorization", "Bearer x"}}}});
    ASSERT_EQ(rig.player->opened.size(), 2u);
    EXPECT_EQ(rig.player->opened[1].url, "http://127.0.0.1:9/b.mkv");
    EXPECT_EQ(rig.player->opened[1].startMs, 42'000);
    // The new source's headers come with its answer.
    EXPECT_EQ(rig.player->opened[1].headers.value("Authorization"), "Bearer x");
    EXPECT_EQ(rig.session->status(), std::nullopt);
}

// Each failed start asks for another source and adds the failed address to the list to exclude, up
// to three times; the fourth failure shows the error.
TEST(PlaybackSessionFallback, ThreeOthersThenTheFriendlyError) {
    Rig rig;
    rig.route.bingeGroup = "grp";
    rig.start();
    QStringList expected;
    for (int i = 0; i < 3; ++i) {
        // Read before the failure, because the answer below replaces the session's address.
        const QString failing = rig.session->url();
        rig.events().failed("http: 403 Forbidden");
        EXPECT_EQ(rig.session->status(),
                  QString::fromUtf8("That source didn't play. Trying another…"));
        // Errors while the fallback is fetched are ignored.
        rig.events().failed("again");
        ASSERT_EQ(rig.asked.size(), size_t(i + 1));
        expected << failing;
        const BestStreamRequest& r = rig.asked.back();
        // The list grows by one each round: in the third it holds the route's address, then s0 and
        // s1.
        EXPECT_EQ(r.exclude, expected);
        EXPECT_TRUE(r.fallback);
        EXPECT_EQ(r.bingeGroup, "grp");
        EXPECT_EQ(r.runtimeMinutes.toInt(), 42);
        rig.answers.back()({{"ok", true}, {"url", "http://127.0.0.1:9/s" + QString::number(i)}});
        // The player says that another source plays now.
        EXPECT_EQ(rig.session->overlay().note(), "That source didn't answer; trying the next one.");
    }
    // The last replacement, s2, fails as well. No fourth search is made, and the 403 is put into
    // words for the viewer.
    rig.events().failed("http: 403 Forbidden");
    EXPECT_EQ(rig.asked.size(), 3u);
    EXPECT_EQ(rig.session->error(), "The source refused the connection");
    EXPECT_FALSE(rig.session->loadingShown());
}

// The player closes while another source is being found: that search is stopped;
// one that answered is not stopped again.
TEST(PlaybackSessionFallback, ClosingStopsTheSearchForAnotherSource) {
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered" : "still searching");
        Rig rig;
        rig.start();
        rig.events().failed("http: 404 Not Found");
        ASSERT_EQ(rig.asked.size(), 1u);
        if (answered) rig.answers[0]({{"ok", true}, {"url", "http://127.0.0.1:9/b.mkv"}});
        rig.session->close();
        EXPECT_EQ(rig.stopped, answered ? 0 : 1);
    }
}

TEST(PlaybackSessionFallback, ErrorsAfterPlaybackBeganAndRefusals) {
    Rig rig;
    rig.start();
    // One microsecond is enough to count as having begun; from here on a failure is a broken
    // stream, not a failed start.
    rig.events().positionChanged(1);
    rig.events().failed("broken");
    // The stream stopped after it had begun: the error view, and no other source asked.
    EXPECT_TRUE(rig.asked.empty());
    EXPECT_EQ(rig.session->error(), "The source stopped sending the video");
    EXPECT_EQ(rig.session->errorLineText(),
              "The source stopped sending the video. Go back and try another source.");

    // A refusal that brings a message shows it unchanged.
    Rig other;
    other.start();
    other.events().failed("broken");
    other.answers[0](
        {{"ok", false}, {"message", "Couldn't reach your addons. Try Play manually."}});
    EXPECT_EQ(other.session->error(), "Couldn't reach your addons. Try Play manually.");

    // A refusal without a message falls back to the session's own text.
    Rig silent;
    silent.start();
    silent.events().failed("404");
    silent.answers[0]({{"ok", false}});
    EXPECT_EQ(silent.session->error(), "The source couldn't be found");
}

// An address of mpv's own schemes is never handed to the player: it counts as a failed start.
TEST(PlaybackSessionFallback, ForeignSchemeCountsAsAFailedStart) {
    Rig rig;
    rig.route.url = "edl://%10%/etc/passwd";
    rig.start();
    EXPECT_TRUE(rig.player->opened.empty());
    ASSERT_EQ(rig.asked.size(), 1u);
    // The refused address is excluded like one that failed, so the search can't hand it back.
    EXPECT_EQ(rig.asked[0].exclude, QStringList{"edl://%10%/etc/passwd"});
    rig.answers[0]({{"ok", true}, {"url", "http://127.0.0.1:9/ok.mkv"}});
    ASSERT_EQ(rig.player->opened.size(), 1u);
    EXPECT_EQ(rig.player->opened[0].url, "http://127.0.0.1:9/ok.mkv");
}

// A notice clip is judged against the title's known runtime only: under 120 s of a title that
// runs far longer.
TEST(PlaybackSessionReports, PlaceholderUnder120SecondsOfALongTitle) {
    struct Case {
        double seconds;
        QVariant runtime;
        bool notice;
    };
    // The limit is strict: 119 s of 90 minutes is a notice, 120 s isn't. An unknown runtime never
    // makes one, and neither does a title of 2 or 10 minutes, where a clip of a minute isn't short
    // enough to tell.
    const Case cases[] = {
        {119, 90, true},         {120, 90, false}, {40, 90, true},
        {60, QVariant(), false}, {60, 2, false},   {60, 10, false},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.seconds) + " s of " + c.runtime.toString().toStdString() + " min";
        Rig rig;
        rig.route.runtimeMinutes = c.runtime;
        rig.start();
        // Playing starts before the length is known, so this sends no update yet; the first goes
        // out when playAt() brings the duration.
        rig.events().playingChanged(true);
        rig.player->playAt(30, c.seconds);
        rig.clock.advanceMs(10'000);
        // Two updates: one for the duration and one for the ten-second tick. A notice clip sends
        // none, so it can't overwrite the title's progress.
        EXPECT_EQ(rig.sent(vt::names::cmd::playback_update).size(), c.notice ? 0u : 2u) << what;
        EXPECT_EQ(rig.sent(vt::names::cmd::progress_save).size(), c.notice ? 0u : 1u) << what;
        rig.events().completed();
        if (!c.notice) {
            // Completion saves the whole length and not the last position, 30 s: for the 120 s
            // case that is 120'000.
            EXPECT_EQ(
                rig.sent(vt::names::cmd::progress_save).back().value("positionMs").toInteger(),
                qint64(c.seconds * 1000))
                << what;
            EXPECT_TRUE(rig.host.actions.contains("pop")) << what;
        } else {
            EXPECT_EQ(rig.session->error(),
                      "The source sent a short notice clip instead of the video")
                << what;
            EXPECT_FALSE(rig.host.actions.contains("pop")) << what;
        }
        // The stop is sent for notice clips as well, although nothing was reported for them.
        rig.session->close();
        EXPECT_EQ(rig.sent(vt::names::cmd::playback_stop).size(), 1u) << what;
    }
}

TEST(PlaybackSessionReports, SavesEveryTenSecondsOnlyWhilePlaying) {
    Rig rig;
    // An empty label has to reach the core as null, not as an empty text.
    rig.route.episodeLabel = "";
    rig.start();
    // Milliseconds are cut off, not rounded: 12.3456 s gives 12345.
    rig.player->playAt(12.3456, 1000);
    const QJsonObject first = rig.sent(vt::names::cmd::playback_update).at(0);
    EXPECT_EQ(first, (QJsonObject{{"meta", kMovie},
                                  {"videoId", "tt2"},
                                  {"episodeLabel", QJsonValue()},
                                  {"positionMs", 12345},
                                  {"durationMs", 1'000'000},
                                  {"playing", false}}));
    // Thirty seconds pass without playing, enough for three saves, and none may be made.
    rig.clock.advanceMs(30'000);
    EXPECT_TRUE(rig.sent(vt::names::cmd::progress_save).empty());
    rig.events().playingChanged(true);
    // Two ticks of ten seconds, each with one save and one update.
    rig.clock.advanceMs(20'000);
    EXPECT_EQ(rig.sent(vt::names::cmd::progress_save).size(), 2u);
    EXPECT_EQ(rig.sent(vt::names::cmd::playback_update).size(),
              4u); // first duration, playing, two ticks
    // The pause screen waits five seconds after the pause, so a short stop doesn't bring it up.
    rig.events().playingChanged(false);
    EXPECT_FALSE(rig.session->overlay().pauseScreen());
    rig.clock.advanceMs(5000);
    EXPECT_TRUE(rig.session->overlay().pauseScreen());
}

// The video id's "cloud:" prefix is what sets this session apart. Twenty seconds of play would
// otherwise give two saves, and the start would ask for segments, the next episode and subtitles.
TEST(PlaybackSessionReports, CloudFilesAreNeverSavedReportedOrGivenExtras) {
    Rig rig(kSeries, "cloud:rd:1");
    rig.start();
    rig.events().playingChanged(true);
    rig.player->playAt(200, 2000);
    rig.clock.advanceMs(20'000);
    rig.session->close();
    EXPECT_TRUE(rig.sent(vt::names::cmd::playback_update).empty());
    EXPECT_TRUE(rig.sent(vt::names::cmd::progress_save).empty());
    // The stop still goes out, even with no update before it.
    EXPECT_EQ(rig.sent(vt::names::cmd::playback_stop).size(), 1u);
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::skip_segments) +
                  rig.core.callsOf(vt::names::cmd::episodes_next) +
                  rig.core.callsOf(vt::names::cmd::subtitles_list),
              0);
}

TEST(PlaybackSessionClose, ReleasesInOrderUnlessHandedOff) {
    Rig rig;
    rig.route.restoreFullscreen = true;
    rig.start();
    rig.player->playAt(50, 1000);
    rig.session->close();
    QStringList order;
    for (const auto& s : rig.core.sent)
        order << s.command;
    // Cut from the first progress_save, which drops the commands of the start. Nothing was saved
    // earlier because the player never reported playing, so this is the save made by close().
    EXPECT_EQ(order.mid(order.indexOf(vt::names::cmd::progress_save)),
              (QStringList{vt::names::cmd::progress_save, vt::names::cmd::playback_stop,
                           vt::names::cmd::torrent_keepOnly, vt::names::cmd::display_restoreRate}));
    EXPECT_EQ(rig.sent(vt::names::cmd::torrent_keepOnly).back(), (QJsonObject{{"url", ""}}));
    EXPECT_TRUE(rig.host.actions.contains("fullscreen on"));
    EXPECT_TRUE(rig.host.actions.contains("removeRemote 7"));
    // The player is gone once close() returns, not just when the session is destroyed.
    EXPECT_EQ(rig.session->playerObject(), nullptr);
}

// A poke that the showing of the controls sets off (a control taking the focus selects itself)
// and the session's end: no timer of the session or its overlay is left running behind them.
TEST(PlaybackSessionClose, NoTimerOutlivesTheSession) {
    Rig rig;
    rig.start();
    rig.events().playingChanged(true);
    rig.player->playAt(50, 1000);
    PlayerOverlay& overlay = rig.session->overlay();
    // The controls have to be hidden first; otherwise poke() changes nothing and the handler below
    // doesn't run.
    overlay.hideControls();
    // Calls select() from inside poke(), while the controls are being shown. A timer started by
    // the inner call must not be lost track of when the outer one goes on.
    QObject::connect(&overlay, &PlayerOverlay::controlsVisibleChanged, &overlay, [&] {
        if (overlay.controlsVisible()) overlay.select("play");
    });
    overlay.poke();
    // The seek and the note give the overlay more to clean up than the controls alone.
    overlay.seekBy(10);
    overlay.showNote("note");
    ASSERT_TRUE(overlay.controlsVisible());
    // The overlay goes with the session, so the reference above must not be used after this.
    rig.session.reset();
    EXPECT_EQ(rig.clock.timersRunning(), 0u);
    rig.clock.advanceMs(10'000); // a tick left behind would reach the freed overlay
}

// Series with a next episode: the rig answers the extras and plays to the given length.
struct UpNextRig : Rig {
    UpNextRig() : Rig(kSeries, "tt1:1:1") {}
    // The order matters: start() sends the requests that the replies answer, and the extras are in
    // place before playback begins at 10 s. The duration is in seconds.
    void begin(double durationS, QJsonArray segments = {}) {
        start();
        reply(vt::names::cmd::skip_segments, QJsonValue(segments));
        // Season and episode make up the label S1:E2 that later tests expect.
        reply(vt::names::cmd::episodes_next,
              QJsonValue(QJsonObject{{"id", "tt1:1:2"}, {"season", 1}, {"episode", 2}}));
        reply(vt::names::cmd::subtitles_list, QJsonValue(QJsonArray()));
        events().playingChanged(true);
        player->playAt(10, durationS);
    }
};

// A video of exactly 300 s gets no card, not even ten seconds before its end. At 301 s the card
// opens when 30 s are left: at 270 s there are 31, at 271 s there are 30.
TEST(PlaybackSessionUpNext, OffersOnlyAfter300Seconds) {
    UpNextRig exact;
    exact.begin(300);
    exact.events().positionChanged(290'000'000);
    EXPECT_FALSE(exact.session->upNextOpen());
    // Its end still starts the next episode.
    exact.events().completed();
    ASSERT_EQ(exact.asked.size(), 1u);
    EXPECT_EQ(exact.asked[0].videoId, "tt1:1:2");
    // The next episode is a fresh choice, not a replacement for a source that failed.
    EXPECT_FALSE(exact.asked[0].fallback);

    UpNextRig longer;
    longer.begin(301);
    longer.events().positionChanged(270'000'000);
    EXPECT_FALSE(longer.session->upNextOpen());
    longer.events().positionChanged(271'000'000);
    EXPECT_TRUE(longer.session->upNextOpen());
    // Ten seconds is the countdown when the setting isn't given.
    EXPECT_EQ(longer.session->countdown(), 10);
}

// The card follows the first credits segment, at 800 s. Without segments it would wait until 970
// s, and the second segment plays no part.
TEST(PlaybackSessionUpNext, FirstCreditsSegmentOpensTheCard) {
    UpNextRig rig;
    rig.begin(1000, {QJsonObject{{"type", "credits"}, {"start", 800}, {"end", 900}},
                     QJsonObject{{"type", "credits"}, {"start", 950}, {"end", 990}}});
    rig.events().positionChanged(799'000'000);
    EXPECT_FALSE(rig.session->upNextOpen());
    rig.events().positionChanged(800'000'000);
    EXPECT_TRUE(rig.session->upNextOpen());
    // Credits are left to the card: no skip button for them.
    EXPECT_TRUE(rig.session->skipShowing());
    EXPECT_EQ(rig.session->activeSegment(), std::nullopt);
}

TEST(PlaybackSessionUpNext, CountdownHeldWhilePausedThenReplacesTheRoute) {
    UpNextRig rig;
    rig.route.restoreFullscreen = true;
    // Three seconds keeps the countdown short enough to run out within the test.
    rig.host.settings = {{"upNextSeconds", 3}};
    rig.begin(1000);
    rig.events().positionChanged(975'000'000);
    ASSERT_TRUE(rig.session->upNextOpen());
    // The pause lasts five seconds, longer than the whole countdown, so a timer that kept running
    // would have started the next episode.
    rig.events().playingChanged(false);
    rig.clock.advanceMs(5000);
    EXPECT_EQ(rig.session->countdown(), 3);
    rig.events().playingChanged(true);
    rig.clock.advanceMs(2000);
    EXPECT_EQ(rig.session->countdown(), 1);
    // The stream was asked for ahead of the countdown's end. Its answer comes with one second left
    // and is kept until the count reaches zero.
    rig.answers[0]({{"ok", true},
                    {"url", "http://127.0.0.1:9/e2.mkv"},
                    {"title", "Next source"},
                    {"bingeGroup", "grp"},
                    {"cached", true}});
    rig.clock.advanceMs(1000);
    auto* next = qobject_cast<PlayerRoute*>(rig.host.replaced.get());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->videoId, "tt1:1:2");
    EXPECT_EQ(next->episodeLabel, "S1:E2");
    EXPECT_EQ(next->url, "http://127.0.0.1:9/e2.mkv");
    // The next player inherits the duty to restore full screen, since this session won't do it
    // when it closes.
    EXPECT_EQ(next->restoreFullscreen, QVariant(true));
    // No start is forced on the next episode, so the override of one route can't leak into
    // another.
    EXPECT_FALSE(next->startMs.isValid());
    EXPECT_TRUE(next->cached);
    EXPECT_EQ(rig.session->status(), QString::fromUtf8("Starting S1:E2…"));
    EXPECT_TRUE(rig.player->log.contains("pause"));
    // The finished episode is saved at its full 1000 s, although the card cut it short near 975 s.
    EXPECT_EQ(rig.sent(vt::names::cmd::progress_save).back().value("positionMs").toInteger(),
              1'000'000);
    // A hand-off keeps the torrents, the rate and the full screen.
    rig.session->close();
    EXPECT_EQ(rig.sent(vt::names::cmd::playback_stop).size(), 1u);
    // This one is the command from the start; close() adds no second.
    EXPECT_EQ(rig.sent(vt::names::cmd::torrent_keepOnly).size(), 1u);
    EXPECT_TRUE(rig.sent(vt::names::cmd::display_restoreRate).empty());
    EXPECT_FALSE(rig.host.actions.contains("fullscreen on"));
}

// A dismissed card stays away for the rest of the video, and the end then leaves the player
// instead of starting the next episode.
TEST(PlaybackSessionUpNext, DismissedThenEndLeaves) {
    UpNextRig rig;
    rig.route.url = "http://127.0.0.1:7/torrents/aa/0";
    rig.begin(1000);
    rig.events().positionChanged(980'000'000);
    rig.session->cancelUpNext();
    // The answer arrives after the dismissal. The torrent to keep must still be the one being
    // watched, not the next episode's.
    rig.answers[0]({{"ok", true}, {"url", "http://127.0.0.1:7/torrents/bb/0"}});
    EXPECT_EQ(rig.sent(vt::names::cmd::torrent_keepOnly).back(),
              (QJsonObject{{"url", rig.route.url}}));
    // 985 s is well within the last 30 s, where a card that hadn't been dismissed would open.
    rig.events().positionChanged(985'000'000);
    EXPECT_FALSE(rig.session->upNextOpen());
    rig.events().completed();
    EXPECT_TRUE(rig.host.actions.contains("pop"));
    EXPECT_EQ(rig.host.replaced, nullptr);
}

TEST(PlaybackSessionUpNext, NoStreamOpensTheSourceList) {
    UpNextRig rig;
    rig.begin(1000);
    rig.session->playNext();
    rig.session->playNext(); // once only
    ASSERT_EQ(rig.answers.size(), 1u);
    // Without a stream to play, the viewer gets the next episode's list of sources to choose from.
    rig.answers[0]({{"ok", false}});
    auto* streams = qobject_cast<StreamsRoute*>(rig.host.replaced.get());
    ASSERT_NE(streams, nullptr);
    EXPECT_EQ(streams->videoId, "tt1:1:2");
    EXPECT_EQ(rig.sent(vt::names::cmd::torrent_keepOnly).back(), (QJsonObject{{"url", ""}}));
}

TEST(PlaybackSessionUpNext, UserWentElsewhereMeanwhile) {
    UpNextRig rig;
    rig.begin(1000);
    rig.session->playNext();
    // Another screen lies on top by the time the answer comes. Replacing the route now would pull
    // the viewer away from it, so the answer is dropped.
    rig.host.top = false;
    rig.answers[0]({{"ok", true}, {"url", "http://127.0.0.1:9/e2.mkv"}});
    EXPECT_EQ(rig.host.replaced, nullptr);
    EXPECT_EQ(rig.session->status(), std::nullopt);
    // Must go back to false, because a session that counts as handed off skips its clean-up on
    // close.
    EXPECT_FALSE(rig.session->handedOff());
}

TEST(PlaybackSessionSegments, AutoSkipOnceAndNeverCredits) {
    Rig rig;
    rig.host.settings = {{"skipIntro", "auto"}};
    rig.start();
    rig.reply(
        vt::names::cmd::skip_segments,
        QJsonValue(QJsonArray{QJsonObject{{"type", "intro"}, {"start", 60}, {"end", 90}},
                              QJsonObject{{"type", "credits"}, {"start", 900}, {"end", 990}}}));
    // 61 s lies inside the intro, 60 to 90 s, so the session seeks to its end at once.
    rig.player->playAt(61, 1000);
    EXPECT_EQ(rig.player->log.filter("seek").size(), 1);
    EXPECT_TRUE(rig.player->log.contains("seek 90000"));
    // A position still inside the intro, as after a viewer seeks back, must not skip it again; the
    // button is shown instead.
    rig.events().positionChanged(62'000'000);
    EXPECT_EQ(rig.player->log.filter("seek").size(), 1);
    EXPECT_TRUE(rig.session->skipShowing());
    rig.events().positionChanged(950'000'000);
    EXPECT_EQ(rig.player->log.filter("seek").size(), 1);
    // A film has no next episode and so no card; its credits are offered as a segment to skip,
    // unlike in the up next test.
    EXPECT_EQ(rig.session->activeSegment()->type, "credits");
}

TEST(PlaybackSessionSegments, SeventyChaptersReadAsSixtyFour) {
    Rig rig;
    rig.start();
    rig.player->values["chapter-list/count"] = "70";
    // Chapters start every ten seconds, so number 63, counted from zero, starts at 630 s.
    for (int i = 0; i < 70; ++i) {
        const QString base = "chapter-list/" + QString::number(i);
        rig.player->values[base + "/time"] = QString::number(i * 10);
        rig.player->values[base + "/title"] = i == 63 ? "Credits" : "Part";
    }
    rig.player->playAt(0, 1000);
    // Reading stops at the cap itself: chapter 64 isn't even asked for its time, which is also why
    // the last one kept has no following start to end at.
    EXPECT_FALSE(rig.player->reads.contains("chapter-list/64/time"));
    ASSERT_EQ(rig.session->chapters().size(), 64);
    // The 64th lasts until the end of the video.
    EXPECT_EQ(rig.session->segments(), (QList<Segment>{{"credits", 630'000, 1'000'000}}));
}

TEST(PlaybackSessionTorrent, PeersLineWhileBuffering) {
    Rig rig;
    rig.route.url = "http://127.0.0.1:4555/torrents/abc/0";
    rig.start();
    // The statistics are asked for after one second of buffering.
    rig.clock.advanceMs(1000);
    rig.reply(vt::names::cmd::torrent_stats,
              QJsonValue(QJsonObject{{"peers", 12}, {"mbps", 3.456}}));
    // The rate is rounded to one decimal: 3.456 shows as 3.5.
    EXPECT_EQ(rig.session->loadingText(), QString::fromUtf8("12 peers  ·  3.5 Mbit/s"));
    // The end of buffering stops the polling and clears the line, so a second later the count is
    // still one.
    rig.events().bufferingChanged(false);
    rig.clock.advanceMs(1000);
    EXPECT_EQ(rig.session->torrentStatus(), std::nullopt);
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::torrent_stats), 1);

    // An address that isn't a torrent's never asks for statistics, however long it buffers.
    Rig direct;
    direct.start();
    direct.clock.advanceMs(5000);
    EXPECT_EQ(direct.core.callsOf(vt::names::cmd::torrent_stats), 0);
}

TEST(PlaybackSessionDisplay, MatchesTheFrameRateWhenAsked) {
    for (bool on : {true, false}) {
        Rig rig;
        rig.host.settings = {{"matchRefreshRate", on}};
        rig.start();
        // Set before playback begins, so the rate can be read when the session looks for it.
        rig.player->values["container-fps"] = "23.976";
        rig.player->playAt(0, 1000);
        // Also guards the look at the last call below, which has to be the request for the rate.
        ASSERT_EQ(rig.core.callsOf(vt::names::cmd::display_matchRate), on ? 1 : 0);
        if (on) {
            EXPECT_DOUBLE_EQ(rig.core.calls.back().args.value("fps").toDouble(), 23.976);
        }
    }
}

TEST(PlaybackSessionInput, MediaButtonsRunThroughRemoteInputAndASeekSeeks) {
    Rig rig;
    rig.start();
    // The core's button names are translated to remote commands: "pause" becomes playPause, and
    // "eject", which has no counterpart, runs nothing.
    rig.core.emitEvent("media", QJsonObject{{"button", "pause"}});
    rig.core.emitEvent("media", QJsonObject{{"button", "fastForward"}});
    rig.core.emitEvent("media", QJsonObject{{"button", "eject"}});
    EXPECT_EQ(rig.host.actions.filter("run "),
              (QStringList{"run playPause media", "run fastForward media"}));
    EXPECT_TRUE(rig.host.remote(RemoteCommand::playPause));
    EXPECT_TRUE(rig.player->log.contains("toggle"));
    // The desktop's "set position" seeks there, within the title.
    rig.player->playAt(10, 100);
    rig.core.emitEvent("media", QJsonObject{{"button", "seek"}, {"positionMs", 42000}});
    // Past the end of the 100 s title, so the seek is held to its length: 500000 becomes 100000.
    rig.core.emitEvent("media", QJsonObject{{"button", "seek"}, {"positionMs", 500000}});
    EXPECT_EQ(rig.player->log.filter("seek "), (QStringList{"seek 42000", "seek 100000"}));
    rig.session->close();
    // A closed session no longer listens: the count stays at the two commands run before.
    rig.core.emitEvent("media", QJsonObject{{"button", "pause"}});
    EXPECT_EQ(rig.host.actions.filter("run ").size(), 2);
}

} // namespace
} // namespace vt::player
