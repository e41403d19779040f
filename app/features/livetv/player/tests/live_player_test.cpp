// The live player's session on fakes: tuning and the address fallback, stale answers, the
// guide window, zapping, channel numbers, keys and remote, back and the mini view, the bar's
// texts, the subtitle modes and AI subtitles' clips, cues and generations; and its rules.

#include "features/livetv/player/live_clips.h"
#include "features/livetv/player/live_rules.h"
#include "features/livetv/player/tests/live_player_rig.h"
#include "features/player/redact.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vt::livetv {
namespace {

using namespace vt::livetv::test;
using input::RemoteCommand;

// Each test gets a fresh rig, but tests that loop over a table reuse one: its core, clock and
// navigation carry over from case to case, and only the session and its player are new.
struct Live : Rig, ::testing::Test {
    QStringList list{"a", "b", "c"};
};

TEST_F(Live, EnterPlaysTheStreamWithItsHeadersAfterTheThreeProperties) {
    auto& s = live("b", list);
    ASSERT_EQ(lastCall(vt::names::cmd::livetv_play)->args.value("id").toString(), "b");
    ASSERT_TRUE(play("http://tv.example/b.ts", {{"User-Agent", "Box/1"}, {"X-Num", 7}}));
    // The whole log is compared, so this fixes the order as well: the properties are set before
    // the address is opened, and nothing else is asked of the player.
    EXPECT_EQ(player->log, (QStringList{"cache=yes", "demuxer-readahead-secs=30",
                                        "sub-create-cc-track=yes", "open http://tv.example/b.ts"}));
    EXPECT_EQ(player->headers.value("User-Agent"), "Box/1");
    EXPECT_EQ(player->headers.value("X-Num"), "7"); // header values are taken as text
    EXPECT_TRUE(s.buffering());
    EXPECT_TRUE(s.error().isEmpty());
    // The guide of the one channel, from three hours before now to six after.
    const auto* guide = lastCall(vt::names::cmd::livetv_guide);
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->args.value("ids").toArray(), QJsonArray{"b"});
    // With the wall clock at 14:10 the window runs from 11:10 to 20:10, sent in milliseconds.
    EXPECT_EQ(guide->args.value("from").toInteger(), now.addSecs(-10800).toMSecsSinceEpoch());
    EXPECT_EQ(guide->args.value("to").toInteger(), now.addSecs(21600).toMSecsSinceEpoch());
}

// Each case answers the catch-up call with a list of addresses and then reports failures by hand.
// A failure before any position moves on to the next playable address; when none is left, the
// sentence for a programme that isn't playing appears. In the udp case the single failure "x"
// opens the second address, so both are in the opened list and there is no error.
TEST_F(Live, CatchUpFallsBackAcrossItsAddressesAndEndsWithItsSentence) {
    struct Case {
        const char* name;
        QJsonArray urls;
        QStringList failures; // reported in turn, before any position
        QStringList opened;
        QString error;
    };
    const QString ok = "http://tv.example/archive/ok.ts";
    // The skipped schemes need no reported failure: the list goes straight to the http address,
    // which is why that case has no failures yet opens one address.
    const QList<Case> cases{
        {"the second after a 404",
         {"http://tv.example/404.ts", ok},
         {"404"},
         {"http://tv.example/404.ts", ok},
         ""},
        {"none left",
         {"http://tv.example/404.ts"},
         {"404"},
         {"http://tv.example/404.ts"},
         kProgrammeNotPlaying},
        {"an empty list ends at once", {}, {}, {}, kProgrammeNotPlaying},
        {"blank addresses count as none", {" ", ""}, {}, {}, kProgrammeNotPlaying},
        // Other schemes never reach the player: they are addresses that don't start.
        {"edl and file are skipped",
         {"edl://x;y", "file:///etc/passwd", "av://v4l2:/dev/video0", ok},
         {},
         {ok},
         ""},
        {"udp and rtp are opened",
         {"udp://239.0.0.1:1234", "rtp://239.0.0.2:5004"},
         {"x"},
         {"udp://239.0.0.1:1234", "rtp://239.0.0.2:5004"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The programme ran from 12:10 to 13:10, so it is over at the rig's 14:10.
        const QDateTime start = now.addSecs(-7200), end = now.addSecs(-3600);
        auto& s = open(new LiveRoute("a", list, start, end, "Old news"));
        const auto* call = lastCall(vt::names::cmd::livetv_catchup);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->args.value("start").toInteger(), start.toMSecsSinceEpoch());
        EXPECT_EQ(call->args.value("end").toInteger(), end.toMSecsSinceEpoch());
        ASSERT_TRUE(answer(vt::names::cmd::livetv_catchup, QJsonObject{{"urls", c.urls}}));
        for (const QString& f : c.failures)
            player->listener->failed(f);
        EXPECT_EQ(player->opened, c.opened);
        EXPECT_EQ(s.error(), c.error);
        // Calls left waiting would be answered first in the next case, since a reply goes to the
        // oldest call of its command.
        core.pending.clear();
    }
}

// Whether a failure counts depends on whether a position has been reported since the last tune.
// Before one it shows an error; after one it is ignored.
TEST_F(Live, LiveFailuresAndErrorsAfterTheFirstPosition) {
    auto& s = live("a", list);
    ASSERT_TRUE(play(""));
    EXPECT_EQ(s.error(), kChannelNotPlaying); // a blank url shows the error at once
    EXPECT_TRUE(player->opened.isEmpty());

    s.tune(); // "Try again"
    EXPECT_TRUE(s.error().isEmpty());
    ASSERT_TRUE(play("http://tv.example/a.ts"));
    // Positions come in microseconds, so this is 0.4 s: even a short start counts as playing.
    player->listener->positionChanged(400'000);
    player->listener->failed("the stream ended early");
    EXPECT_TRUE(s.error().isEmpty()); // playback had begun: ignored

    s.zap(+1); // a new tune starts from no position
    ASSERT_TRUE(play("http://tv.example/b.ts"));
    player->listener->failed("HTTP 404");
    EXPECT_EQ(s.error(), kChannelNotPlaying);

    // The core's own sentence for a failed call.
    s.tune();
    ASSERT_TRUE(answer(vt::names::cmd::livetv_play,
                       tl::unexpected(QString("That channel is gone. Refresh the channel list."))));
    EXPECT_EQ(s.error(), "That channel is gone. Refresh the channel list.");
}

// Three tunes are outstanding when the first reply arrives. Replies go to the oldest call, so the
// test settles a, then b, then c. The first two must change nothing: no error, no address opened,
// no guide asked for. Only c's reply reaches the player.
TEST_F(Live, AStaleTuneAndItsFailureAreDropped) {
    auto& s = live("a", list);
    s.zap(+1);                          // b
    s.zap(+1);                          // c
    ASSERT_EQ(core.pending.size(), 4u); // state, three plays
    ASSERT_TRUE(
        answer(vt::names::cmd::livetv_play, tl::unexpected(QString("late failure")))); // a's
    ASSERT_TRUE(play("http://tv.example/b.ts"));                                       // b's
    EXPECT_TRUE(s.error().isEmpty());
    EXPECT_TRUE(player->opened.isEmpty());
    EXPECT_EQ(lastCall(vt::names::cmd::livetv_guide),
              nullptr); // only the newest tune loads the guide
    ASSERT_TRUE(play("http://tv.example/c.ts"));
    EXPECT_EQ(player->opened, QStringList{"http://tv.example/c.ts"});
    EXPECT_EQ(s.urls(), QStringList{"http://tv.example/c.ts"});
}

// Up goes to the previous entry and down to the next, wrapping at both ends. A channel missing
// from the list counts as being at index 0: in a three-entry list up gives index 2, "c", and down
// gives index 1, "b". The channel buttons follow the list too, so channelUp and next go towards
// its start, channelDown and previous towards its end.
TEST_F(Live, ZappingWrapsAndTheRemoteChannelButtonsZapToo) {
    struct Case {
        QStringList list;
        QString start;
        RemoteCommand command;
        QString expect;
    };
    const QList<Case> cases{
        {{"a"}, "a", RemoteCommand::up, "a"}, // one channel: the same one again
        {{"a"}, "a", RemoteCommand::down, "a"},
        {{"a", "b", "c"}, "a", RemoteCommand::up, "c"}, // the first's predecessor is the last
        {{"a", "b", "c"}, "c", RemoteCommand::down, "a"},
        {{"a", "b", "c"}, "x", RemoteCommand::up, "c"}, // absent: from the first entry
        {{"a", "b", "c"}, "x", RemoteCommand::down, "b"},
        {{"a", "b", "c"}, "b", RemoteCommand::channelUp, "a"},
        {{"a", "b", "c"}, "b", RemoteCommand::channelDown, "c"},
        {{"a", "b", "c"}, "b", RemoteCommand::next, "a"},
        {{"a", "b", "c"}, "b", RemoteCommand::previous, "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.start + " " + input::commandName(c.command)).toStdString());
        auto& s = live(c.start, c.list);
        // Counted after the session's own first tune, so the zap has to add exactly one request.
        // The one-channel cases show that landing on the same channel still tunes again.
        const int plays = core.callsOf(vt::names::cmd::livetv_play);
        EXPECT_TRUE(remote(c.command));
        EXPECT_EQ(s.channelId(), c.expect);
        EXPECT_EQ(core.callsOf(vt::names::cmd::livetv_play), plays + 1);
        EXPECT_EQ(lastCall(vt::names::cmd::livetv_play)->args.value("id").toString(), c.expect);
    }
    // An empty zapping list does nothing.
    auto& s = live("a", {});
    const int plays = core.callsOf(vt::names::cmd::livetv_play);
    // The command is still taken, so it doesn't pass on to the application, but no tune follows.
    EXPECT_TRUE(remote(RemoteCommand::up));
    EXPECT_EQ(core.callsOf(vt::names::cmd::livetv_play), plays);
    EXPECT_EQ(s.channelId(), "a");
}

// Each answered play puts its channel first among the recently watched at once, and the route
// names the channel shown, so the guide's OK on it returns to this player.
TEST_F(Live, ZappingUpdatesRecentlyWatchedAndTheChannelShown) {
    auto& s = live("a", {"a", "b", "c"});
    // The route outlives the zaps: shown() moves to the new channel at once, while the recently
    // watched list waits for the core's reply.
    auto* route = routes.back().get();
    ASSERT_TRUE(play("http://127.0.0.1/a.ts"));
    EXPECT_EQ(tv.recent(), QStringList{"a"});
    EXPECT_TRUE(remote(RemoteCommand::down));
    EXPECT_EQ(route->shown(), "b");
    EXPECT_EQ(tv.recent(), QStringList{"a"}) << "not before the core answered";
    ASSERT_TRUE(play("http://127.0.0.1/b.ts"));
    EXPECT_EQ(tv.recent(), (QStringList{"b", "a"}));
    // Up from b goes back to a. The refusal leaves the list as b, a although a is now the channel
    // selected.
    EXPECT_TRUE(remote(RemoteCommand::up));
    ASSERT_TRUE(
        answer(vt::names::cmd::livetv_play, tl::unexpected(QString("The channel is gone."))));
    EXPECT_EQ(tv.recent(), (QStringList{"b", "a"})) << "a refused play is not watched";
    EXPECT_EQ(route->id(), "a");
    EXPECT_EQ(s.channelId(), "a");
}

// In catch-up left skips 10 s back and right 30 s ahead; after a zap both are left to the
// application. The player reports microseconds and seeks in milliseconds, so a position of
// 50'000'000 plus 30 s becomes "seek 80000".
TEST_F(Live, ZappingFromCatchUpPlaysLive) {
    auto& s = open(new LiveRoute("a", list, now.addSecs(-7200), now.addSecs(-3600), "Old"));
    EXPECT_TRUE(s.catchup());
    EXPECT_TRUE(remote(RemoteCommand::left));
    EXPECT_TRUE(player->log.contains("seek 0")); // 10 s back from 0, at 0
    player->listener->positionChanged(50'000'000);
    EXPECT_TRUE(remote(RemoteCommand::right));
    EXPECT_TRUE(player->log.contains("seek 80000"));
    EXPECT_TRUE(remote(RemoteCommand::down));
    EXPECT_FALSE(s.catchup());
    EXPECT_EQ(lastCall(vt::names::cmd::livetv_play)->args.value("id").toString(), "b");
    // Live, left and right are the application's.
    EXPECT_FALSE(remote(RemoteCommand::left));
    EXPECT_FALSE(remote(RemoteCommand::right));
    EXPECT_FALSE(s.overlay().key(Qt::Key_Left, "", false));
}

// Five digits typed as 1 2 3 4 5 leave 2345, because only the last four are kept. The number is
// compared as text and in full: neither 234 nor 02345 may match, though the latter has the same
// numeric value.
TEST_F(Live, TypedDigitsKeepTheLastFourAndPickByExactNumber) {
    channels({channel("a", "Alpha", "234"), channel("b", "Bravo", "2345"),
              channel("c", "Charlie", "02345")});
    auto& s = live("a", {"a"}); // the lookup covers every channel, not the zapping list
    for (const char* d : {"1", "2", "3", "4", "5"}) {
        // Qt's digit keys have consecutive codes, so adding the digit to Key_0 gives its key. Both
        // the code and the text are passed, as a real key press would.
        EXPECT_TRUE(s.overlay().key(Qt::Key_0 + (d[0] - '0'), d, false));
        // Each key restarts the wait of 1400 ms, so pauses of 1000 ms never end the entry. The
        // pause after the last digit counts too: 1000 + 399 is still one short.
        clock.advanceMs(1000);
    }
    EXPECT_EQ(s.digits(), "2345");
    clock.advanceMs(399);
    EXPECT_EQ(s.digits(), "2345");
    clock.advanceMs(1);
    EXPECT_EQ(s.digits(), "");
    EXPECT_EQ(s.channelId(), "b");
    EXPECT_EQ(lastCall(vt::names::cmd::livetv_play)->args.value("id").toString(), "b");

    // No such number: the digits clear and nothing else happens.
    const int plays = core.callsOf(vt::names::cmd::livetv_play);
    // No channel has the number 9, so the wait runs out without a tune.
    s.overlay().key(Qt::Key_9, "9", false);
    clock.advanceMs(1400);
    EXPECT_EQ(s.digits(), "");
    EXPECT_EQ(s.channelId(), "b");
    EXPECT_EQ(core.callsOf(vt::names::cmd::livetv_play), plays);
}

// Goes through the keys in one session, so later steps build on what earlier ones opened. A true
// result means the key was taken; false leaves it to the frame.
TEST_F(Live, KeysListAndInfo) {
    auto& s = live("a", list);
    EXPECT_TRUE(s.overlay().key(Qt::Key_I, "i", false));
    EXPECT_TRUE(s.overlay().infoOpen());
    EXPECT_FALSE(s.overlay().key(Qt::Key_I, "i", true)); // repeats of the letters are ignored
    EXPECT_TRUE(s.overlay().key(Qt::Key_F, "f", false));
    EXPECT_TRUE(host.full);
    EXPECT_TRUE(s.overlay().key(Qt::Key_S, "s", false));
    // The star shows at once, before the core has answered the call.
    EXPECT_TRUE(s.bar().favorite());
    EXPECT_EQ(lastCall(vt::names::cmd::livetv_favorite)->args.value("on").toBool(), true);
    EXPECT_TRUE(s.overlay().key(Qt::Key_Return, "\r", false));
    EXPECT_TRUE(s.overlay().listOpen());
    // While the list is open the frame moves the focus through its rows.
    EXPECT_FALSE(remote(RemoteCommand::down));
    EXPECT_FALSE(s.overlay().key(Qt::Key_Down, "", false));
    EXPECT_FALSE(s.overlay().key(Qt::Key_Q, "q", false));
    // The bar stays while the list is open, even after its five seconds.
    clock.advanceMs(6000);
    EXPECT_TRUE(s.overlay().controlsVisible());
    // Choosing a channel closes the list, and the bar's five seconds start anew from here: it is
    // still visible at 4999 ms and gone at 5000.
    s.goTo("c");
    EXPECT_FALSE(s.overlay().listOpen());
    EXPECT_EQ(lastCall(vt::names::cmd::livetv_play)->args.value("id").toString(), "c");
    clock.advanceMs(4999);
    EXPECT_TRUE(s.overlay().controlsVisible());
    clock.advanceMs(1);
    EXPECT_FALSE(s.overlay().controlsVisible());
}

// Back undoes one layer at a time: an open list first, then the full-size view, which moves to the
// corner. With an error shown there is nothing to keep playing, so back pops the route instead.
TEST_F(Live, BackClosesTheListThenGoesToTheCornerThenLeavesOnAnError) {
    host.full = true;
    auto& s = live("a", list);
    ASSERT_TRUE(play("http://tv.example/a.ts"));
    // Setting the field directly leaves no entry in the host's actions, so the empty list expected
    // further down speaks only of what the session asked for.
    host.full = false; // F in the player took it out of full screen
    s.overlay().key(Qt::Key_Return, "\r", false);
    EXPECT_TRUE(s.overlay().onBack());
    EXPECT_FALSE(s.overlay().listOpen());
    EXPECT_TRUE(nav.actions.isEmpty());

    s.overlay().key(Qt::Key_I, "i", false);
    EXPECT_TRUE(s.overlay().onBack());
    // The live tab is chosen before the route enters the corner, and closing the list earlier
    // added no action of its own.
    EXPECT_EQ(nav.actions, (QStringList{"tab " + AppTab::label(AppTab::live), "enterLivePip"}));
    EXPECT_TRUE(s.views().mini());
    EXPECT_FALSE(s.overlay().infoOpen());
    // The window's state at the first move was taken, so the move left it as it was.
    EXPECT_TRUE(host.actions.isEmpty());
    // In the corner keys, remote and back are the live tab's.
    EXPECT_FALSE(s.overlay().onBack());
    EXPECT_FALSE(remote(RemoteCommand::down));

    // Back to full size: no second request, the bar shows, the focus comes after a frame.
    const int plays = core.callsOf(vt::names::cmd::livetv_play);
    // Counts the requests for focus, to show that the request waits for a frame instead of coming
    // with the change of size.
    int focused = 0;
    QObject::connect(&s.views(), &LiveViews::focusRequested, [&] { ++focused; });
    s.views().exitMini();
    EXPECT_FALSE(s.views().mini());
    EXPECT_TRUE(s.overlay().controlsVisible());
    EXPECT_EQ(focused, 0);
    clock.frame();
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(core.callsOf(vt::names::cmd::livetv_play), plays);
    EXPECT_EQ(player->opened.size(), 1);

    // With an error shown, back leaves the screen.
    s.zap(+1);
    // A blank address is the shortest way to an error, which changes what the next back does.
    ASSERT_TRUE(play(""));
    // Drops the actions of the mini view, so the comparison sees only what this back does.
    nav.actions.clear();
    EXPECT_TRUE(s.overlay().onBack());
    EXPECT_EQ(nav.actions, QStringList{"pop"});
}

// The window's state is remembered at the first move to the corner and put back on closing. F logs
// the first "fullscreen on"; the test then clears the flag directly, which logs nothing; close()
// removes the remote handler and afterwards asks for full screen again, the last entry.
TEST_F(Live, ClosingReleasesAndRestoresTheFullScreenTakenAtFirstUse) {
    auto& s = live("a", list);
    s.overlay().key(Qt::Key_F, "f", false); // into full screen; first use comes later
    s.overlay().onBack();                   // the first use: taken now, as full screen
    host.full = false;
    s.views().exitMini();
    s.close();
    EXPECT_EQ(host.actions, (QStringList{"fullscreen on", "removeRemote 9", "fullscreen on"}));
    // The handler is gone after close(), so the command is not taken.
    EXPECT_FALSE(remote(RemoteCommand::up));
}

// The clock stands at 14:10, ten minutes into a programme from 14:00 to 14:30, so the progress is
// 600 / 1800, a third. A negative progress means there is none to show, as before the guide comes.
// The title is passed on as it came, its angle brackets included.
TEST_F(Live, TheBarsLinesFromTheGuide) {
    channels({channel("a", "Alpha", "7")});
    auto& s = live("a", list);
    ASSERT_TRUE(play("http://tv.example/a.ts"));
    EXPECT_EQ(s.bar().titleLine(), "No guide for this channel");
    EXPECT_EQ(s.bar().timesLine(), "");
    EXPECT_LT(s.bar().progress(), 0);
    const QDateTime t = QDateTime(QDate(2026, 3, 10), QTime(14, 0));
    ASSERT_TRUE(
        answer(vt::names::cmd::livetv_guide,
               QJsonObject{{"a", QJsonArray{
                                     QJsonObject{{"start", t.toMSecsSinceEpoch()},
                                                 {"end", t.addSecs(1800).toMSecsSinceEpoch()},
                                                 {"title", "News <b>at</b> two"}},
                                     // after a gap: still the next one
                                     QJsonObject{{"start", t.addSecs(3600).toMSecsSinceEpoch()},
                                                 {"end", t.addSecs(7200).toMSecsSinceEpoch()},
                                                 {"title", "Weather"}},
                                 }}}));
    EXPECT_EQ(s.bar().titleLine(), "News <b>at</b> two");
    EXPECT_EQ(s.bar().timesLine(), "14:00–14:30    Next: Weather at 15:00");
    EXPECT_DOUBLE_EQ(s.bar().progress(), 600.0 / 1800.0);
    EXPECT_EQ(s.bar().channelNumber(), "7");
    EXPECT_EQ(s.overlay().keyHintsText(),
              "↑ ↓ channel  ·  0–9 channel number  ·  OK channels  ·  C "
              "subtitles  ·  S favorite  ·  I info");

    // A channel the list no longer holds: no name, no number, zapping still works.
    s.goTo("gone");
    EXPECT_EQ(s.bar().channelName(), "");
    EXPECT_EQ(s.bar().channelNumber(), "");
    EXPECT_EQ(s.bar().listCurrent(), -1);
    EXPECT_EQ(s.bar().listOffset(), 0);

    // A programme without a title gets a general name, and its times come from the route rather
    // than the guide. Here progress follows the recording: 450 s of 1800 s, given in microseconds,
    // is a quarter.
    auto& c = open(new LiveRoute("a", list, t.addSecs(-3600), t.addSecs(-1800), QString()));
    EXPECT_EQ(c.bar().titleLine(), "Catch-up");
    EXPECT_EQ(c.bar().timesLine(), "13:00–13:30");
    EXPECT_LT(c.bar().progress(), 0); // before the duration is known
    player->listener->durationChanged(1'800'000'000);
    player->listener->positionChanged(450'000'000);
    EXPECT_DOUBLE_EQ(c.bar().progress(), 0.25);
    EXPECT_EQ(c.overlay().keyHintsText(),
              "←  → skip  ·  Space pause  ·  OK channels  ·  S favorite  ·  I info");
}

// Each part of the bar notifies when it changed, and only then: the guide moves the lines and
// the programme's place, a star moves the star alone, a channel list that says the same moves
// nothing, and a zap leaves the guide's lines until the new channel's guide comes.
TEST_F(Live, EachPartOfTheBarNotifiesOnlyWhenItChanged) {
    // An ASSERT inside a lambda only leaves the lambda, so a failed load is reported but the test
    // goes on.
    const auto load = [&](const char* firstName) {
        tv.loadChannels({});
        ASSERT_TRUE(answer(names::cmd::livetv_channels,
                           QJsonObject{{"channels", QJsonArray{channel("a", firstName, "7"),
                                                               channel("b", "Bravo", "8"),
                                                               channel("c", "Charlie", "9")}},
                                       {"groups", QJsonArray()},
                                       {"favorites", QJsonArray{"a"}},
                                       {"recent", QJsonArray()}}));
    };
    load("Alpha");
    auto& s = live("a", list);
    ASSERT_TRUE(play("http://tv.example/a.ts"));
    const QDateTime t = QDateTime(QDate(2026, 3, 10), QTime(14, 0));
    const QJsonObject news{{"start", t.toMSecsSinceEpoch()},
                           {"end", t.addSecs(1800).toMSecsSinceEpoch()},
                           {"title", "News"}};
    // The names have to be those of the bar's signals, and the expected lists below keep this
    // order.
    const QStringList parts{"channelChanged", "favoriteChanged", "listChanged", "guideChanged",
                            "positionChanged"};
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps run in order on one session, and each starts from what the previous one left. For
    // example, loading the list again fires favoriteChanged the first time because the star had
    // just been taken off, and nothing the second time.
    const Step steps[] = {
        {"the guide comes",
         [&] {
             ASSERT_TRUE(answer(names::cmd::livetv_guide, QJsonObject{{"a", QJsonArray{news}}}));
         },
         {"guideChanged", "positionChanged"}},
        {"the stream moves: a live programme's place follows the clock",
         [&] { player->listener->positionChanged(5'000'000); },
         {}},
        {"the channel unstarred",
         [&] { s.overlay().key(Qt::Key_S, "s", false); },
         {"favoriteChanged"}},
        {"the core agrees",
         [&] { ASSERT_TRUE(answer(names::cmd::livetv_favorite, QJsonValue(true))); },
         {}},
        {"the same channel list, starred again", [&] { load("Alpha"); }, {"favoriteChanged"}},
        {"the same list once more", [&] { load("Alpha"); }, {}},
        {"the channel renamed", [&] { load("Alpha HD"); }, {"channelChanged", "listChanged"}},
        {"a zap", [&] { s.zap(1); }, {"channelChanged", "favoriteChanged", "listChanged"}},
        {"the new channel's guide, empty",
         [&] {
             // The play has to be answered first, as the guide is only asked for once the tune has
             // succeeded. An empty guide still fires, because it replaces the lines left from the
             // old channel.
             ASSERT_TRUE(play("http://tv.example/b.ts"));
             ASSERT_TRUE(answer(names::cmd::livetv_guide, QJsonObject{}));
         },
         {"guideChanged", "positionChanged"}},
    };
    for (const Step& step : steps)
        EXPECT_EQ(vt::test::fired(s.bar(), parts, step.run), step.fired) << step.name;
    EXPECT_EQ(s.bar().channelName(), "Bravo");
}

// The chosen mode survives a zap, but the track must be selected again for the new stream, and
// that happens 3000 ms after it opens. The note was set before any time passed, so 2999 + 1 + 1000
// ms bring it to its full four seconds.
TEST_F(Live, RetuneKeepsCaptionsAndSelectsTheNewTrackThreeSecondsOn) {
    auto& s = live("a", list);
    ASSERT_TRUE(play("http://tv.example/a.ts"));
    player->trackList = {{"1", "sub", "eng", "", "dvb_subtitle"}};
    s.overlay().key(Qt::Key_C, "c", false);
    // The key press alone changes no mode: it asks the core whether there is a key, and the reply
    // decides which modes are on offer.
    ASSERT_TRUE(answer(vt::names::cmd::aisubs_status, QJsonObject{{"hasKey", false}}));
    EXPECT_EQ(s.subtitles().subsMode(), "cc");
    EXPECT_EQ(s.overlay().noteText(), "Captions on");
    EXPECT_TRUE(player->log.endsWith("sid 1"));
    s.zap(+1);
    ASSERT_TRUE(play("http://tv.example/b.ts"));
    // Without this the selection made for the first channel would satisfy the checks below.
    player->log.clear();
    clock.advanceMs(2999);
    EXPECT_FALSE(player->log.contains("sid 1"));
    clock.advanceMs(1);
    EXPECT_TRUE(player->log.contains("sid 1"));
    EXPECT_EQ(s.subtitles().subsMode(), "cc");
    clock.advanceMs(1000);
    EXPECT_EQ(s.overlay().noteText(), ""); // notes last four seconds
}

// The modes on offer depend on a caption track and on a key, and each press moves to the next one,
// coming back to off after the last. With neither, the mode stays off and a note says there are no
// captions.
TEST_F(Live, CStepsThroughTheModesOnOffer) {
    struct Case {
        const char* name;
        bool track;
        bool key;
        QStringList modes; // after each press
        QString lastNote;
    };
    const QList<Case> cases{
        {"captions, no key", true, false, {"cc", "off"}, "Subtitles off"},
        {"a key, no captions", false, true, {"ai", "off"}, "Subtitles off"},
        {"neither", false, false, {"off"}, kNoCaptions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& s = live("a", list);
        ASSERT_TRUE(play("http://tv.example/a.ts"));
        if (c.track) player->trackList = {{"3", "sub", "", "", "eia_608"}};
        // Twenty seconds lie beyond the 14 s that AI subtitles wait for, so that mode needs no
        // filling here.
        player->values["demuxer-cache-duration"] = "20";
        player->values["time-pos"] = "5";
        QStringList seen;
        for (int i = 0; i < c.modes.size(); ++i) {
            s.overlay().key(Qt::Key_C, "c", false);
            // Each press makes its own status call, so each has to be answered before the mode is
            // read.
            ASSERT_TRUE(answer(vt::names::cmd::aisubs_status, QJsonObject{{"hasKey", c.key}}));
            seen << s.subtitles().subsMode();
        }
        EXPECT_EQ(seen, c.modes);
        EXPECT_EQ(s.overlay().noteText(), c.lastNote);
        // Leaves no old call that the next case's replies could go to.
        core.pending.clear();
    }
}

// A clip lasts 6 s. Without offsets the lines share it by length: 30 of 40 characters take 4.5 s,
// so the second starts at 104.5. A line ends where the next one starts, and the last stays 0.8 s
// beyond the clip, at 106.8.
TEST(LiveCues, TimedFromTheirOffsetsOrShareTheClipByLength) {
    const auto cues = cuesOf(QJsonArray{QJsonObject{{"text", QString(30, 'a')}},
                                        QJsonObject{{"text", QString(10, 'b')}}},
                             100);
    ASSERT_EQ(cues.size(), 2);
    EXPECT_DOUBLE_EQ(cues[0].start, 100);
    EXPECT_DOUBLE_EQ(cues[1].start, 104.5);
    EXPECT_DOUBLE_EQ(cues[0].end, 104.5);
    EXPECT_DOUBLE_EQ(cues[1].end, 106.8);

    // Offsets are held within the clip: 9000 ms becomes 6 s and gives 16, while -5 becomes 0 and
    // gives 10. The text "1500" is read as a number. The lines keep the order they came in, even
    // though these starts are not ascending.
    const auto timed = cuesOf(QJsonArray{QJsonObject{{"text", "late"}, {"offsetMs", 9000}},
                                         QJsonObject{{"text", "early"}, {"offsetMs", -5}},
                                         QJsonObject{{"text", "text"}, {"offsetMs", "1500"}}},
                              10);
    ASSERT_EQ(timed.size(), 3);
    EXPECT_DOUBLE_EQ(timed[0].start, 16);
    EXPECT_DOUBLE_EQ(timed[1].start, 10);
    EXPECT_DOUBLE_EQ(timed[2].start, 11.5);
    EXPECT_DOUBLE_EQ(timed[2].end, 16.8);
    EXPECT_TRUE(cuesOf({}, 0).isEmpty());
    // The start belongs to a cue and the end doesn't: at 104.5 the second line shows, and at 106.8
    // there is none.
    EXPECT_EQ(cueAt(cues, 104.4), QString(30, 'a'));
    EXPECT_EQ(cueAt(cues, 104.5), QString(10, 'b'));
    EXPECT_FALSE(cueAt(cues, 106.8));
}

// Points the runtime directory at a temporary one, so that a test can list the files that clips
// and decoders leave behind and see that none stays.
struct LiveAi : Live {
    QTemporaryDir runtime;
    // Initialized before the constructor's body runs, so it holds the value from before the
    // change.
    QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    LiveAi() { qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit()); }
    ~LiveAi() override { qputenv("XDG_RUNTIME_DIR", oldRuntime); }
    QStringList privateFiles() const {
        return QDir(runtime.filePath("vantrel")).entryList(QDir::Files);
    }

    // Leaves a session in AI mode on channel a, at 100 s with 3 s of cache, still filling. Tests
    // raise the cache and let 500 ms pass to get it going. It uses EXPECT because ASSERT can't
    // return from a function that has a result.
    LiveSession& aiOn() {
        auto& s = live("a", list);
        EXPECT_TRUE(play("http://tv.example/a.ts"));
        player->values["demuxer-cache-duration"] = "3";
        player->values["time-pos"] = "100";
        s.overlay().key(Qt::Key_C, "c", false);
        EXPECT_TRUE(answer(vt::names::cmd::aisubs_status, QJsonObject{{"hasKey", true}}));
        return s;
    }
    // One pump step that cuts a clip; the transcription waits for the test.
    void cutClip(double cacheTime) {
        // The cache time is the stream time up to which data is held, not a duration: a clip is
        // cut only when this lies far enough past its end.
        player->values["demuxer-cache-time"] = QString::number(cacheTime);
        clock.advanceMs(1000);
        clock.advanceMs(0); // the decoder's end
    }
};

// Follows one clip from the cache to the screen. AI starts 0.3 s past the position, at 100.3, and
// the clip ends at 106.3. Its lines of 30 and 10 characters then start at 100.3 and 104.8, and the
// last ends at 107.1.
TEST_F(LiveAi, TheCacheFillsFirstThenClipsAreCutTranscribedAndTimed) {
    auto& s = aiOn();
    EXPECT_EQ(s.subtitles().subsMode(), "ai");
    EXPECT_TRUE(player->log.contains("pause"));
    EXPECT_EQ(s.overlay().noteText(), "Preparing subtitles… 3 of 14 s");
    // Just over the 14 s needed; the check 500 ms later ends the filling and playback goes on.
    player->values["demuxer-cache-duration"] = "14.2";
    clock.advanceMs(500);
    EXPECT_EQ(s.overlay().noteText(), "AI subtitles on");
    EXPECT_TRUE(player->log.endsWith("play") || player->log.contains("play"));
    EXPECT_DOUBLE_EQ(s.subtitles().aiNext(), 100.3);

    // Not enough cache beyond the next clip: nothing cut.
    cutClip(106.7);
    EXPECT_TRUE(player->commands.isEmpty());
    cutClip(106.8);
    ASSERT_EQ(player->commands.size(), 1);
    EXPECT_EQ(player->commands[0].mid(0, 3), (QStringList{"dump-cache", "100.300", "106.300"}));
    EXPECT_TRUE(player->commands[0][3].endsWith("/vantrel-live-" + QString::number(getpid()) +
                                                "-100.3.mkv"));
    EXPECT_TRUE(player->commands[0][3].startsWith(runtime.path()));
    const auto* call = lastCall(vt::names::cmd::aisubs_transcribe);
    ASSERT_NE(call, nullptr);
    const QString wav = call->args.value("path").toString();
    EXPECT_TRUE(wav.startsWith(runtime.filePath("vantrel")));
    EXPECT_EQ(call->args.value("context").toArray(), QJsonArray());
    // The clip is gone once decoded; the WAV file is the core's to delete.
    EXPECT_EQ(privateFiles(), QStringList{QFileInfo(wav).fileName()});
    // The fake core doesn't delete the file as the real one would, so the test does. Otherwise it
    // would still be in the directory.
    QFile::remove(wav);
    // The job counts until the core answers, not just until the clip is decoded.
    EXPECT_EQ(s.subtitles().aiJobs(), 1);

    ASSERT_TRUE(
        answer(vt::names::cmd::aisubs_transcribe,
               QJsonObject{{"lines", QJsonArray{QJsonObject{{"text", QString(30, 'a')}},
                                                QJsonObject{{"text", QString(10, 'b')}}}}}));
    EXPECT_EQ(s.subtitles().aiJobs(), 0);
    ASSERT_EQ(s.subtitles().aiCues().size(), 2);
    EXPECT_DOUBLE_EQ(s.subtitles().aiCues()[1].start, 104.8);
    EXPECT_DOUBLE_EQ(s.subtitles().aiCues()[1].end, 107.1);

    // The line follows the position, and the next clip carries the last texts as context.
    player->values["time-pos"] = "105";
    cutClip(112.8);
    EXPECT_EQ(s.subtitles().aiLine(), QString(10, 'b'));
    EXPECT_EQ(lastCall(vt::names::cmd::aisubs_transcribe)->args.value("context").toArray(),
              (QJsonArray{QString(30, 'a'), QString(10, 'b')}));
    EXPECT_EQ(player->commands.back()[1], "106.300");
    // A cue goes 2 s after its end; the line as soon as the position leaves it.
    player->values["time-pos"] = "109.2";
    player->values["demuxer-cache-time"] = "110";
    clock.advanceMs(1000);
    EXPECT_EQ(s.subtitles().aiLine(), "");
    EXPECT_EQ(s.subtitles().aiCues().size(), 0);
    for (const QString& f : privateFiles())
        QFile::remove(runtime.filePath("vantrel/" + f));
}

// Two ways for a job to become outdated: while the core transcribes and while the decoder still
// runs. In the first the answer is dropped, in the second the call is never made. Both bring the
// count of jobs back to 0.
TEST_F(LiveAi, AZapDropsThePendingAnswerAndADroppedJobLeavesNoFile) {
    auto& s = aiOn();
    player->values["demuxer-cache-duration"] = "20";
    clock.advanceMs(500);
    cutClip(120);
    ASSERT_EQ(core.callsOf(vt::names::cmd::aisubs_transcribe), 1);
    // Removed here so that the empty directory expected at the end speaks only of the second job.
    QFile::remove(lastCall(vt::names::cmd::aisubs_transcribe)->args.value("path").toString());
    s.zap(+1);
    ASSERT_TRUE(answer(vt::names::cmd::aisubs_transcribe,
                       QJsonObject{{"lines", QJsonArray{QJsonObject{{"text", "stale"}}}}}));
    EXPECT_TRUE(s.subtitles().aiCues().isEmpty());
    EXPECT_EQ(s.subtitles().aiJobs(), 0);
    EXPECT_EQ(s.subtitles().subsMode(), "ai"); // the mode stays; AI starts again on the new channel
    ASSERT_TRUE(play("http://tv.example/b.ts"));
    EXPECT_EQ(s.overlay().noteText(), "AI subtitles on");

    // A job whose generation went while it decoded: its WAV file is deleted here.
    decodersHold = true;
    player->values["demuxer-cache-time"] = "200";
    clock.advanceMs(1000); // cut; the decoder ends by its time limit
    ASSERT_EQ(s.subtitles().aiJobs(), 1);
    s.subtitles().stopAi();
    // Long enough for the decoder's time limit to run out. The count of one transcription below is
    // the call from before the zap; the second job never reached the core.
    clock.advanceMs(20000);
    EXPECT_EQ(core.callsOf(vt::names::cmd::aisubs_transcribe), 1);
    EXPECT_TRUE(privateFiles().isEmpty());
    EXPECT_EQ(s.subtitles().aiJobs(), 0);
}

// A reached limit is temporary and a refused key is not: the first leaves the mode on and skips
// ahead, the second turns subtitles off.
TEST_F(LiveAi, KeyAndQuotaAnswers) {
    auto& s = aiOn();
    player->values["demuxer-cache-duration"] = "20";
    clock.advanceMs(500);
    cutClip(120);
    QFile::remove(lastCall(vt::names::cmd::aisubs_transcribe)->args.value("path").toString());
    ASSERT_TRUE(answer(vt::names::cmd::aisubs_transcribe, QJsonObject{{"error", "quota"}}));
    EXPECT_EQ(s.overlay().noteText(), "Gemini's limit was reached; subtitles resume shortly.");
    // The clip from 100.3 to 106.3 is given up, and 20 s of the stream are skipped after it, which
    // gives 126.3. The next cut needs cache up to 132.8, so 140 is enough.
    EXPECT_DOUBLE_EQ(s.subtitles().aiNext(), 100.3 + 6 + 20);
    cutClip(140);
    QFile::remove(lastCall(vt::names::cmd::aisubs_transcribe)->args.value("path").toString());
    EXPECT_EQ(player->commands.back()[1], "126.300");
    ASSERT_TRUE(answer(vt::names::cmd::aisubs_transcribe, QJsonObject{{"error", "key"}}));
    EXPECT_EQ(s.subtitles().subsMode(), "off");
    EXPECT_EQ(s.overlay().noteText(),
              "Gemini didn't accept the key. Check it in Settings › Integrations.");
    EXPECT_TRUE(privateFiles().isEmpty());
}

// Addresses are accepted by scheme, whatever its case; a relative path or an empty text has none
// and is refused. Redaction replaces the name and the password in the known path forms, in query
// values and in a bearer header. The host, stream number and times stay readable, and an address
// without such parts comes back unchanged.
TEST(LiveRules, AddressesAndRedaction) {
    for (const char* url : {"http://a/b", "HTTPS://a/b", "udp://@239.1.1.1:1234", "rtp://x:1"})
        EXPECT_TRUE(playableAddress(url)) << url;
    for (const char* url : {"edl://a", "file:///etc/passwd", "av://lavfi:x", "", "a/b.ts",
                            "data:text/plain,x", "tcp://a:1"})
        EXPECT_FALSE(playableAddress(url)) << url;

    EXPECT_EQ(player::redactSecrets("Failed to open http://h:8080/live/bob/s3cret/12.ts: 404"),
              "Failed to open http://h:8080/live/***/***/12.ts: 404");
    EXPECT_EQ(player::redactSecrets("http://h/timeshift/bob/pw/60/2026-03-10:13-00/5.ts"),
              "http://h/timeshift/***/***/60/2026-03-10:13-00/5.ts");
    EXPECT_EQ(
        player::redactSecrets("http://h/streaming/timeshift.php?username=bob&password=pw&stream=5"),
        "http://h/streaming/timeshift.php?username=***&password=***&stream=5");
    EXPECT_EQ(player::redactSecrets("Authorization: Bearer abc.def"), "Authorization: Bearer ***");
    EXPECT_EQ(player::redactSecrets("http://h/ch/news.ts?utc=1"), "http://h/ch/news.ts?utc=1");
}

// Two clips with the same start would get the same name, 12.34 being written as 12.3, so the
// second has to find a free one. The files must also be unreadable for the group and for others.
TEST(LiveRules, ClipFilesAreMadeExclusively) {
    QTemporaryDir runtime;
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const auto first = createClipFile(12.34);
    const auto second = createClipFile(12.34);
    // Put back before the ASSERT, which leaves the test at once when it fails and would otherwise
    // leave the changed directory to later tests.
    qputenv("XDG_RUNTIME_DIR", old);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->endsWith("-12.3.mkv"));
    EXPECT_NE(*first, *second); // the name taken: a new one, never the same file
    EXPECT_EQ(QFileInfo(*first).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

} // namespace
} // namespace vt::livetv
