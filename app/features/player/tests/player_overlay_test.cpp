// The player's overlay, keys, remote commands, Back, info panel and pause screen, on the fake
// player with virtual time.

#include "features/player/stream_info.h"
#include "features/player/tests/fake_media_player.h"
#include "features/player/tests/session_rig.h"
#include "testing/input_fakes.h"
#include "vantrel_names.h"

namespace vt::player {
namespace {

using test::kMovie;
using test::kSeries;
using test::playing;
using test::Rig;
using vt::input::RemoteCommand;

// The checks stand on both sides of the 3.5 s hide period: visible at 3400 ms after the poke,
// hidden at 3600 ms. The timings run on the rig's fake clock, so no real time passes.
TEST(PlayerOverlay, HidesAfterAPokeUnlessPausedOrAMenuIsOpen) {
    Rig rig;
    playing(rig);
    rig.session->overlay().poke();
    rig.clock.advanceMs(3400);
    EXPECT_TRUE(rig.session->overlay().overlayVisible());
    rig.clock.advanceMs(200);
    EXPECT_FALSE(rig.session->overlay().overlayVisible());

    // Paused: the timer fires and the overlay stays.
    rig.events().playingChanged(false);
    // The overlay had just timed out, so this visibility comes from the pause itself: no poke was
    // made in between.
    EXPECT_TRUE(rig.session->overlay().overlayVisible());
    rig.session->overlay().togglePlay(); // the button pokes
    // 4000 ms is past the period that the button's poke began. The session still counts as paused,
    // because that state follows the player's events and the next playingChanged(true) comes
    // further down.
    rig.clock.advanceMs(4000);
    EXPECT_TRUE(rig.session->overlay().overlayVisible());
    // Resumed from elsewhere without a poke: hidden at once since the controls were clear.
    rig.session->overlay().hideControls();
    rig.events().playingChanged(true);
    EXPECT_FALSE(rig.session->overlay().overlayVisible());

    // A menu open longer than 3.5 s keeps the controls; closing starts a new period.
    rig.session->overlay().setDialogOpen(true);
    rig.clock.advanceMs(10'000);
    EXPECT_TRUE(rig.session->overlay().overlayVisible());
    rig.session->overlay().setDialogOpen(false);
    // The period counts from the closing of the dialog: 3000 ms is inside it and 3000 + 600 = 3600
    // ms is past it. A timer still counting from before the dialog would have hidden the overlay
    // at once, after its 10 s.
    rig.clock.advanceMs(3000);
    EXPECT_TRUE(rig.session->overlay().overlayVisible());
    rig.clock.advanceMs(600);
    EXPECT_FALSE(rig.session->overlay().overlayVisible());
}

// The second argument of showNote makes a note stay. Without it the note lives 5 s, so it is there
// at 4900 ms and gone at 5100 ms.
TEST(PlayerOverlay, NotesStayOrLastFiveSeconds) {
    Rig rig;
    playing(rig);
    rig.session->overlay().showNote("lasting", true);
    rig.clock.advanceMs(60'000);
    EXPECT_EQ(rig.session->overlay().note(), "lasting");
    // This replaces the lasting note, and the new note brings its own lifetime with it: the old
    // one's permanence must not carry over.
    rig.session->overlay().showNote("short");
    rig.clock.advanceMs(4900);
    EXPECT_EQ(rig.session->overlay().note(), "short");
    rig.clock.advanceMs(200);
    EXPECT_EQ(rig.session->overlay().note(), "");
    // The session object outlives close(), so the overlay can still be called. A note that arrives
    // then has to be dropped.
    rig.session->close();
    rig.session->overlay().showNote("after");
    EXPECT_EQ(rig.session->overlay().note(), "");
}

TEST(PlayerOverlay, RowsFollowTracksChaptersAndVolume) {
    Rig rig;
    playing(rig);
    // A lambda and not a stored copy, because the rows change with the tracks: each call reads the
    // last row anew.
    auto row = [&] { return rig.session->overlay().rows().last(); };
    EXPECT_FALSE(row().contains("audio"));
    EXPECT_FALSE(row().contains("subtitles"));
    // Two audio tracks give something to choose between, so the audio control appears. The lone
    // subtitle entry is the "no" track, which offers no choice.
    rig.player->trackList = {{"1", "audio", "eng", "", "ac3"},
                             {"2", "audio", "eng", "Commentary", "aac"},
                             {"no", "sub"}};
    // The same list goes into the fake and into the event, so the session sees the same tracks
    // whichever of the two it reads.
    rig.events().tracksChanged(rig.player->trackList);
    EXPECT_TRUE(row().contains("audio"));
    EXPECT_FALSE(row().contains("subtitles")); // only "Off"
    // The text appears above 100 and carries its own leading space. At exactly 100 it is empty.
    rig.session->tracks().setVolume(130);
    EXPECT_EQ(rig.session->tracks().boostText(), " 130%");
    rig.session->tracks().setVolume(100);
    EXPECT_EQ(rig.session->tracks().boostText(), "");
}

// Key events: (key, press, repeat) in order, then what the player was asked.
struct KeyCase {
    const char* name;
    // A false press is a release, and a true repeat is the autorepeat of a key that is still held.
    std::vector<std::tuple<int, bool, bool>> events;
    QStringList playerLog; // "seek …", "toggle", "speed=…" entries expected, in order
};

TEST(PlayerKeys, Table) {
    // Seek targets are absolute milliseconds, reckoned from the 60 s where playing() leaves the
    // film: J gives 60000 - 30000 = 30000, L gives 90000 and the right arrow gives 70000. J's
    // repeat asks for 30000 again because the position has not moved in between. Three presses of
    // [ from speed 1 give 0.75 and 0.5, and the third sends nothing since 0.5 is the lowest step.
    const KeyCase cases[] = {
        {"K toggles once on repeat",
         {{Qt::Key_K, true, false}, {Qt::Key_K, true, true}, {Qt::Key_K, true, true}},
         {"toggle"}},
        {"J repeats",
         {{Qt::Key_J, true, false}, {Qt::Key_J, true, true}},
         {"seek 30000", "seek 30000"}},
        {"L seeks forward", {{Qt::Key_L, true, false}}, {"seek 90000"}},
        {"] steps up", {{Qt::Key_BracketRight, true, false}}, {"speed=1.25"}},
        {"[ twice from 1",
         {{Qt::Key_BracketLeft, true, false},
          {Qt::Key_BracketLeft, true, false},
          {Qt::Key_BracketLeft, true, false}},
         {"speed=0.75", "speed=0.5"}},
        {"Space tap toggles at release",
         {{Qt::Key_Space, true, false}, {Qt::Key_Space, false, false}},
         {"toggle"}},
        {"arrow right seeks with the controls hidden",
         {{Qt::Key_Right, true, false}},
         {"seek 70000"}},
    };
    // Each case gets a rig of its own, so a speed or a held key from one case can't change the
    // next.
    for (const KeyCase& c : cases) {
        Rig rig;
        playing(rig);
        // The arrow case depends on this: with the controls up, an arrow moves the ring between
        // them instead of seeking.
        rig.session->overlay().hideControls();
        rig.player->log.clear();
        // The last argument says whether the key comes from inside the overlay's controls. The
        // result must be true for repeats and releases too, even where the player is asked
        // nothing, as with the repeats of K.
        for (const auto& [key, press, repeat] : c.events)
            EXPECT_TRUE(rig.session->overlay().key(key, press, repeat, false)) << c.name;
        QStringList log;
        // Other requests in the log don't matter to the table, so the comparison keeps just the
        // three kinds that a case can list.
        for (const QString& line : rig.player->log)
            if (line.startsWith("seek") || line == "toggle" || line.startsWith("speed="))
                log << line;
        EXPECT_EQ(log, c.playerLog) << c.name;
    }
}

TEST(PlayerKeys, SpeedStopsAtTheEndsAndUnknownKeysAreIgnored) {
    Rig rig;
    playing(rig);
    rig.session->tracks().setRate(2.0);
    rig.player->log.clear();
    // 2.0 is the top speed: the key still counts as taken, but no speed is sent to the player.
    EXPECT_TRUE(rig.session->overlay().key(Qt::Key_BracketRight, true, false, false));
    EXPECT_TRUE(rig.player->log.filter("speed=").isEmpty());
    rig.session->overlay().hideControls();
    // Not in the table: ignored and no poke; S and N with nothing to do too.
    for (int key : {Qt::Key_Q, Qt::Key_S, Qt::Key_N})
        EXPECT_FALSE(rig.session->overlay().key(key, true, false, false)) << key;
    // A poke would have brought the controls back, so their staying hidden shows that the ignored
    // keys made none.
    EXPECT_FALSE(rig.session->overlay().controlsVisible());
    // Inside the overlay's controls, the arrows take the overlay's road too; Return is the
    // focused control's own, with a poke.
    EXPECT_TRUE(rig.session->overlay().key(Qt::Key_Down, true, false, true));
    EXPECT_EQ(rig.session->overlay().slot(), "play");
    rig.session->overlay().hideControls();
    // False leaves the key for the focused control to act on, while the poke still shows the
    // controls. A result of true here would swallow Return before the button got it.
    EXPECT_FALSE(rig.session->overlay().key(Qt::Key_Return, true, false, true));
    EXPECT_TRUE(rig.session->overlay().controlsVisible());
    // So do they from a menu or the Timing dialog, whose rows the focus moves between.
    rig.session->overlay().setDialogOpen(true);
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right})
        EXPECT_FALSE(rig.session->overlay().key(key, true, false, false)) << key;
    rig.session->overlay().setDialogOpen(false);
    EXPECT_TRUE(rig.session->overlay().key(Qt::Key_Down, true, false, false));
    // Delays and volume keys.
    rig.session->overlay().key(Qt::Key_H, true, false, false);
    // The repeat counts as well as the press, each adding 0.1 s, which makes 0.2. K differs: its
    // repeats do nothing.
    rig.session->overlay().key(Qt::Key_H, true, true, false);
    EXPECT_DOUBLE_EQ(rig.session->tracks().subDelay(), 0.2);
    rig.session->overlay().key(Qt::Key_Minus, true, false, false);
    EXPECT_EQ(rig.player->lastVolume, 95);
}

// Space has two meanings, told apart by how long it is held: a tap toggles at release, while
// holding it during play switches to double speed until release.
TEST(PlayerKeys, SpaceHeldPlaysTwiceAsFastThenReturns) {
    Rig rig;
    playing(rig);
    rig.session->tracks().setRate(1.25);
    rig.player->log.clear();
    rig.session->overlay().key(Qt::Key_Space, true, false, false);
    rig.session->overlay().key(Qt::Key_Space, true, true, false);
    rig.clock.advanceMs(500);
    EXPECT_TRUE(rig.session->overlay().boosted());
    EXPECT_EQ(rig.session->tracks().playbackRate(), 2.0);
    rig.session->overlay().key(Qt::Key_Space, false, false, false);
    EXPECT_FALSE(rig.session->overlay().boosted());
    EXPECT_EQ(rig.session->tracks().playbackRate(), 1.25);
    // The whole log is compared, so this also shows that a release after a boost sends no
    // "toggle". The speed goes back to the 1.25 set before, not to 1.
    EXPECT_EQ(rig.player->log, (QStringList{"speed=2", "speed=1.25"}));
    // Held while paused: playback starts at release.
    rig.events().playingChanged(false);
    rig.session->overlay().key(Qt::Key_Space, true, false, false);
    // 600 ms is longer than the hold that started the boost above, yet when paused the release
    // still ends in a toggle.
    rig.clock.advanceMs(600);
    rig.session->overlay().key(Qt::Key_Space, false, false, false);
    EXPECT_EQ(rig.player->log.last(), "toggle");
}

TEST(PlayerRemote, FirstPressesAndSeeks) {
    Rig rig;
    playing(rig);
    rig.session->overlay().hideControls();
    rig.player->log.clear();
    EXPECT_TRUE(rig.host.remote(RemoteCommand::left));
    // With the controls hidden, left is a plain seek of 10 s, 60000 - 10000 = 50000, and the ring
    // stays off the controls, as the empty slot shows. Down is the press that brings them up, on
    // "play".
    EXPECT_EQ(rig.player->log, QStringList{"seek 50000"});
    EXPECT_EQ(rig.session->overlay().slot(), "");
    EXPECT_TRUE(rig.host.remote(RemoteCommand::down));
    EXPECT_EQ(rig.session->overlay().slot(), "play");
    EXPECT_TRUE(rig.session->overlay().controlsVisible());
    // Now the ring moves: up to the seek bar, left seeks and keeps it there.
    rig.host.remote(RemoteCommand::up);
    EXPECT_EQ(rig.session->overlay().slot(), "seek");
    rig.host.remote(RemoteCommand::left);
    EXPECT_EQ(rig.session->overlay().slot(), "seek");
    EXPECT_EQ(rig.player->log.last(), "seek 50000");
    // Down returns from the seek bar to "play", and right goes on to its neighbour "rewind".
    // Select then presses that control, which also goes back 10 s from 60 s.
    rig.host.remote(RemoteCommand::down);
    rig.host.remote(RemoteCommand::right);
    EXPECT_EQ(rig.session->overlay().slot(), "rewind");
    rig.host.remote(RemoteCommand::select);
    EXPECT_EQ(rig.player->log.last(), "seek 50000");
    // next on a film: +30.
    rig.session->overlay().hideControls();
    rig.host.remote(RemoteCommand::next);
    EXPECT_EQ(rig.player->log.last(), "seek 90000");
    // Commands the player doesn't take.
    EXPECT_FALSE(rig.host.remote(RemoteCommand::home));
    EXPECT_FALSE(rig.host.remote(RemoteCommand::back));
}

TEST(PlayerRemote, NextOnASeriesPlaysTheNextEpisode) {
    Rig rig(kSeries, "tt1:1:1");
    rig.core.replies[vt::names::cmd::skip_segments] = QJsonValue(QJsonArray());
    // With a next episode in the reply, the same command that jumps 30 s on a film asks for
    // another stream, once, and pauses the current video.
    rig.core.replies[vt::names::cmd::episodes_next] =
        QJsonValue(QJsonObject{{"id", "tt1:1:2"}, {"season", 1}, {"episode", 2}});
    playing(rig);
    EXPECT_TRUE(rig.host.remote(RemoteCommand::next));
    EXPECT_EQ(rig.asked.size(), 1u);
    EXPECT_TRUE(rig.player->log.contains("pause"));
}

TEST(PlayerRemote, SlotLeavingTheRowsSelectsPlayAndDialogsTakeNothing) {
    Rig rig;
    playing(rig);
    rig.session->overlay().select("skip"); // no skip row
    // From "play", up would land on "seek". Ending on "play" shows that this press was spent on
    // bringing the ring back from a slot that no row holds.
    rig.host.remote(RemoteCommand::up);
    EXPECT_EQ(rig.session->overlay().slot(), "play");
    rig.session->overlay().setDialogOpen(true);
    EXPECT_FALSE(rig.host.remote(RemoteCommand::left));
    // False here means that the player did nothing with Back, so an open dialog can have it for
    // itself.
    EXPECT_FALSE(rig.session->overlay().onBack());
    rig.session->overlay().setDialogOpen(false);
    // With the dialog closed again, host.top alone is what makes the player refuse the command.
    rig.host.top = false;
    EXPECT_FALSE(rig.host.remote(RemoteCommand::left));
}

TEST(PlayerBack, HidesThenLeavesFullScreenThenLeaves) {
    Rig rig;
    playing(rig);
    rig.host.full = true; // turned on after the player opened, which was windowed
    // Selecting a slot shows the controls, which gives the first Back something to hide. The
    // second then leaves full screen and the third pops the page, one step for each press.
    rig.session->overlay().select("play");
    EXPECT_TRUE(rig.session->overlay().onBack());
    EXPECT_FALSE(rig.session->overlay().controlsVisible());
    EXPECT_TRUE(rig.session->overlay().onBack());
    EXPECT_FALSE(rig.host.full);
    EXPECT_TRUE(rig.session->overlay().onBack());
    EXPECT_TRUE(rig.host.actions.contains("pop"));
}

TEST(PlayerBack, CancelsTheUpNextCardFirst) {
    Rig rig(kSeries, "tt1:1:1");
    rig.core.replies[vt::names::cmd::skip_segments] = QJsonValue(QJsonArray());
    rig.core.replies[vt::names::cmd::episodes_next] = QJsonValue(QJsonObject{{"id", "tt1:1:2"}});
    // Position and length are in seconds, so this starts 20 s before the end, near enough for the
    // up-next card to open.
    playing(rig, 3580, 3600);
    ASSERT_TRUE(rig.session->upNextOpen());
    EXPECT_TRUE(rig.session->overlay().onBack());
    EXPECT_FALSE(rig.session->upNextOpen());
    EXPECT_FALSE(rig.host.actions.contains("pop"));
}

TEST(PlayerInfo, ReadsOnlyWhileShown) {
    Rig rig;
    playing(rig);
    rig.player->values = {{"video-params/w", "3840"}, {"video-params/h", "1600"}};
    // Clearing the list makes the later counts start from zero.
    rig.player->reads.clear();
    rig.clock.advanceMs(3000);
    EXPECT_TRUE(rig.player->reads.filter("video-params").isEmpty());
    rig.session->overlay().toggleInfo();
    // Opening the panel reads its 21 properties at once. Two seconds later the count is 21 + 2 ×
    // 21 = 63, one full reading a second, and it stays at 63 once the panel is closed.
    EXPECT_EQ(rig.player->reads.size(), 21);
    EXPECT_EQ(rig.session->overlay().infoRowList().at(0).toMap().value("value").toString(),
              QString::fromUtf8("4K  ·  3840×1600"));
    rig.clock.advanceMs(2000);
    EXPECT_EQ(rig.player->reads.size(), 63);
    rig.session->overlay().toggleInfo();
    rig.clock.advanceMs(5000);
    EXPECT_EQ(rig.player->reads.size(), 63);
}

// The panel closed and opened again while a reading was out: the old reading's answers stop it,
// and only the new one's figures show, once; a closed panel keeps its last figures.
TEST(PlayerInfo, AnOlderReadingsAnswersAreDropped) {
    input::test::FakeClock clock;
    test::FakeMediaPlayer player;
    // Answers now wait in player.held until answerHeld() hands them over, which lets a reading be
    // overtaken by a newer one.
    player.holdReads = true;
    int readings = 0;
    StreamInfo info(
        clock, [&] { return &player; }, [&] { ++readings; });
    info.watch(true);
    info.watch(false);
    player.values = {{"video-params/w", "1920"}, {"video-params/h", "1080"}};
    info.watch(true);
    // A reading asks for one property at a time and goes on when the answer comes, so two readings
    // hold two requests, not two full sets.
    ASSERT_EQ(player.held.size(), 2u);
    player.answerHeld(); // the old reading's first answer: nothing more is read for it
    // Had the old reading gone on, its next request would have taken the place of the answered one
    // and two would still be held.
    ASSERT_EQ(player.held.size(), 1u);
    while (!player.held.empty())
        player.answerHeld();
    EXPECT_EQ(readings, 1);
    // The 1 is the single request of the dropped reading. The rest is one complete pass of the new
    // one, which reports once, at its end.
    EXPECT_EQ(player.reads.size(), 1 + infoProperties().size());
    info.watch(false);
    EXPECT_EQ(info.rows().at(0).toMap().value("value").toString(),
              QString::fromUtf8("1080p  ·  1920×1080"));
    clock.advanceMs(5000);
    EXPECT_EQ(player.reads.size(), 1 + infoProperties().size()) << "no reading while closed";
}

TEST(PlayerPause, ScreenAfterFiveSecondsAndItsTwoCallsOnce) {
    Rig rig(kSeries, "tt1:1:1");
    rig.route.episodeLabel = "S1 E1";
    rig.core.replies[vt::names::cmd::skip_segments] = QJsonValue(QJsonArray());
    rig.core.replies[vt::names::cmd::episodes_next] = QJsonValue(QJsonValue::Null);
    rig.core.replies[vt::names::cmd::subtitles_list] = QJsonValue(QJsonArray());
    playing(rig);
    rig.events().playingChanged(false);
    rig.clock.advanceMs(4900);
    EXPECT_FALSE(rig.session->overlay().pauseShown());
    rig.clock.advanceMs(200);
    EXPECT_TRUE(rig.session->overlay().pauseShown());
    // These answers are given by hand after the pause screen has appeared, since it is the
    // screen's appearance that sends the two calls. The replies set before playing() are answered
    // without such a step.
    rig.reply(vt::names::cmd::series_meta,
              QJsonValue(QJsonObject{
                  {"id", "tt1"},
                  {"type", "series"},
                  {"name", "Show"},
                  {"videos",
                   QJsonArray{QJsonObject{
                       {"id", "tt1:1:1"}, {"title", "Pilot"}, {"season", 1}, {"episode", 1}}}}}));
    rig.reply(vt::names::cmd::meta_find,
              QJsonValue(QJsonObject{{"id", "tt1"}, {"description", "A show."}}));
    const QVariantMap view = rig.session->overlay().pauseView();
    EXPECT_EQ(view.value("text").toString(), "A show.");
    EXPECT_TRUE(view.value("episode").toString().startsWith("S1 E1  ·  "));
    // The rig's film stands at 60 s of 3600 s, hence 1:00 of 1:00:00.
    EXPECT_EQ(view.value("position").toString(), "1:00 of 1:00:00");
    // Later pauses reuse both.
    rig.events().playingChanged(true);
    EXPECT_FALSE(rig.session->overlay().pauseShown());
    rig.events().playingChanged(false);
    rig.clock.advanceMs(6000);
    EXPECT_TRUE(rig.session->overlay().pauseShown());
    // Both counts cover the two pauses together: the second screen is filled from the answers of
    // the first.
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::series_meta), 1);
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::meta_find), 1);
}

TEST(PlayerPause, NotWithAMenuOpenBeforeTheDurationOrForCloudFiles) {
    {
        Rig rig;
        playing(rig);
        rig.session->overlay().setDialogOpen(true);
        rig.events().playingChanged(false);
        rig.clock.advanceMs(6000);
        EXPECT_FALSE(rig.session->overlay().pauseShown());
    }
    {
        Rig rig;
        // start() without playing() leaves the length unknown, and without it the pause screen has
        // to stay away.
        rig.start();
        rig.events().playingChanged(false);
        rig.clock.advanceMs(6000);
        EXPECT_FALSE(rig.session->overlay().pauseShown());
    }
    {
        // For a cloud id the screen itself still shows. What is left out is the metadata lookup,
        // so the logo stays empty.
        Rig rig(kMovie, "cloud:rd:1");
        playing(rig);
        rig.events().playingChanged(false);
        rig.clock.advanceMs(6000);
        EXPECT_TRUE(rig.session->overlay().pauseShown());
        EXPECT_EQ(rig.core.callsOf(vt::names::cmd::meta_find), 0);
        EXPECT_EQ(rig.session->overlay().pauseView().value("logo").toString(), "");
    }
}

} // namespace
} // namespace vt::player
