// The player's outside-player and download controls on a playback session (the player tests'
// rig): a cancelled picker, the hand-off with the stream the route was opened with, and which
// streams may be downloaded and what the download sends and shows.
#include "features/external/player_external.h"
#include "features/player/player_overlay.h"
#include "features/player/tests/session_rig.h"
#include "features/streams/player_route.h"
#include "vantrel_names.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::external {
namespace {

using vt::player::test::fallbackPlays;
using vt::player::test::Rig;

// Cancelled, the picker gives the controls back and the video the picker paused plays on.
TEST(PlayerExternal, ACancelledPickerPlaysOnWithTheControls) {
    Rig rig;
    // The path's file name without its ending becomes the offered name: "/opt/Player.exe" is
    // expected below as "Player".
    rig.host.settings.insert("externalPlayerPath", "/opt/Player.exe");
    PlayerExternal handoff;
    QSignalSpy pick(&handoff, &PlayerExternal::pick);
    handoff.setSession(&rig.start());
    // Playback is reported as running before begin(), so the pause and the later play each have a
    // state to change.
    rig.events().playingChanged(true);
    handoff.begin();
    EXPECT_TRUE(rig.session->overlay().dialogOpen());
    EXPECT_TRUE(rig.player->log.contains("pause"));
    // A failed list offers the program of the settings alone.
    rig.reply(vt::names::cmd::external_players, tl::unexpected(QString("Core is gone.")));
    // ASSERT, not EXPECT: the next line indexes the first emission, which must exist.
    ASSERT_EQ(pick.count(), 1);
    const QVariantList players = pick[0][0].toList();
    ASSERT_EQ(players.size(), 1);
    EXPECT_EQ(players[0].toMap().value("name"), "Player");
    // An invalid QVariant is the cancelled answer; a choice comes as the player's id in a string,
    // as in the next test.
    handoff.picked(QVariant());
    EXPECT_FALSE(rig.session->overlay().dialogOpen());
    EXPECT_TRUE(rig.session->overlay().controlsVisible());
    // Only the last log entry is compared, so the play has to come after the pause checked above.
    EXPECT_EQ(rig.player->log.back(), "play");
    EXPECT_FALSE(rig.host.replaced);
    EXPECT_FALSE(rig.session->handedOff());
}

TEST(PlayerExternal, APickedPlayerGetsTheRoutesStreamAtThePosition) {
    Rig rig;
    // The route is filled in before start(), because the hand-off is expected to carry over what
    // the session was opened with.
    rig.route.headers = {{"Referer", "http://site"}};
    rig.route.restoreFullscreen = true;
    rig.start();
    // The first source fails; a fallback plays instead.
    ASSERT_TRUE(fallbackPlays(rig, 754'600'400));
    PlayerExternal handoff;
    handoff.setSession(rig.session.get());
    handoff.begin();
    handoff.picked(QString("vlc"));
    // qobject_cast gives null both for no replacement and for another type of route, so the ASSERT
    // below covers both before the fields are read.
    auto* route = qobject_cast<PlayerRoute*>(rig.host.replaced.get());
    ASSERT_TRUE(route);
    EXPECT_EQ(route->external, "vlc");
    // The position is reported in microseconds and the route takes whole milliseconds: 754'600'400
    // / 1000 gives 754'600, and the remaining 400 are dropped.
    EXPECT_EQ(route->startMs.toLongLong(), 754'600);
    // This is the rig's own route url, which the download test sees too, and not the address of
    // the fallback that was playing.
    EXPECT_EQ(route->url, "http://127.0.0.1:9/a.mkv");
    EXPECT_EQ(route->headers.value("Referer"), "http://site");
    EXPECT_TRUE(route->restoreFullscreen.toBool());
    EXPECT_TRUE(rig.session->handedOff());
    // Exactly one save: handing off stores the progress once, neither skipping nor repeating it.
    EXPECT_EQ(rig.sent(vt::names::cmd::progress_save).size(), 1u);

    // Below a millisecond there is no start position.
    Rig early;
    PlayerExternal other;
    other.setSession(&early.start());
    // 400 microseconds make 0 whole milliseconds. The test wants startMs left unset in that case,
    // not set to 0.
    early.events().positionChanged(400);
    other.begin();
    other.picked(QString("mpv"));
    auto* at0 = qobject_cast<PlayerRoute*>(early.host.replaced.get());
    ASSERT_TRUE(at0);
    EXPECT_FALSE(at0->startMs.isValid());
}

TEST(PlayerExternal, DownloadIsOfferedOnlyForWebStreamsThatOutliveThePlayer) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"https://cdn.example/film.mkv", "tt2", true},
        {"http://127.0.0.1:9/a.mkv", "tt2", true},
        {"http://127.0.0.1:11470/torrents/abc/0", "tt2", false},
        {"https://rd.example/dl/1", "cloud:rd:1", false},
        {"/home/me/Videos/film.mkv", "tt2", false},
    };
    for (const auto& [url, videoId, offered] : cases) {
        // A fresh rig for each case: the url has to be in the route before start(), and the calls
        // counted below must start from zero.
        Rig rig(vt::player::test::kMovie, videoId);
        rig.route.url = url;
        rig.start();
        QStringList row;
        for (const QVariant& c : rig.session->overlay().controls())
            row << c.toMap().value("slot").toString();
        EXPECT_EQ(row.contains("download"), offered) << url;
        // The outside-player button stands directly before fullscreen, whether or not the download
        // button is in the row.
        EXPECT_EQ(row.indexOf("external"), row.indexOf("fullscreen") - 1) << url;
        PlayerExternal handoff;
        handoff.setSession(rig.session.get());
        // download() is called even where the button is missing, so the count of 0 shows that the
        // method itself refuses such a stream.
        handoff.download();
        EXPECT_EQ(rig.core.callsOf(vt::names::cmd::downloads_add), offered ? 1 : 0) << url;
    }
}

TEST(PlayerExternal, TheDownloadSendsTheStreamAndShowsTheAnswer) {
    Rig rig(vt::player::test::kSeries, "tt1:1:2");
    rig.route.episodeLabel = "S1 E2";
    rig.route.headers = {{"User-Agent", "VLC"}};
    // The title has two lines, and only the first, "Show S01E02", is expected as the download's
    // source.
    rig.route.title = "Show S01E02\n1080p WEB";
    PlayerExternal handoff;
    handoff.setSession(&rig.start());
    // O and D ask the screen's control, once a press.
    QSignalSpy external(&rig.session->overlay(), &vt::player::PlayerOverlay::externalRequested);
    QSignalSpy download(&rig.session->overlay(), &vt::player::PlayerOverlay::downloadRequested);
    EXPECT_TRUE(rig.session->overlay().key(Qt::Key_O, true, false, false));
    EXPECT_TRUE(rig.session->overlay().key(Qt::Key_D, true, false, false));
    // This D differs from the one before only in its second flag. It is still taken as handled,
    // but asks for nothing, so the count below stays at 1.
    EXPECT_TRUE(rig.session->overlay().key(Qt::Key_D, true, true, false));
    EXPECT_EQ(external.count(), 1);
    EXPECT_EQ(download.count(), 1);
    handoff.download();
    // The spied signals reach no hand-off here, so the request is made by calling download()
    // directly, and its call is the last one recorded.
    const auto& call = rig.core.calls.back();
    ASSERT_EQ(call.command, vt::names::cmd::downloads_add);
    EXPECT_EQ(call.args.value("source"), "Show S01E02");
    EXPECT_EQ(call.args.value("url"), "http://127.0.0.1:9/a.mkv");
    EXPECT_EQ(call.args.value("episodeLabel"), "S1 E2");
    EXPECT_EQ(call.args.value("headers").toObject().value("User-Agent"), "VLC");
    rig.reply(vt::names::cmd::downloads_add, tl::unexpected(QString("The disk is full.")));
    EXPECT_EQ(rig.session->overlay().note(), "The disk is full.");
    // filter() keeps every entry that contains the word, so one pause anywhere in the log fails
    // this. Unlike begin(), a download leaves the video running.
    EXPECT_TRUE(rig.player->log.filter("pause").isEmpty()) << "playback goes on";
}

} // namespace
} // namespace vt::external
