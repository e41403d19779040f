// The player's cast control on a playback session (the player tests' rig): the two refusals with
// their notes, a cancelled picker, and the hand-off to the cast screen with the stream now
// playing, after a fallback too.
#include "features/cast/cast_route.h"
#include "features/cast/player_cast.h"
#include "features/player/tests/session_rig.h"
#include "vantrel_names.h"

#include <gtest/gtest.h>

namespace vt::player::test {
namespace {

using cast::kLocalCastNote;
using cast::kTorrentCastNote;
using cast::PlayerCast;

TEST(PlayerCast, TorrentsAndLocalFilesAreRefusedWithTheirNotes) {
    const std::pair<QString, const char*> cases[] = {
        {"http://127.0.0.1:11470/torrents/abc/0", kTorrentCastNote},
        {"/home/me/Videos/film.mkv", kLocalCastNote},
    };
    for (const auto& [url, note] : cases) {
        Rig rig;
        rig.route.url = url;
        PlayerCast cast;
        cast.setSession(&rig.start());
        EXPECT_FALSE(cast.begin()) << url.toStdString();
        EXPECT_EQ(rig.session->overlay().note(), QString::fromUtf8(note));
        EXPECT_FALSE(rig.session->overlay().dialogOpen());
        EXPECT_FALSE(rig.host.replaced);
    }
}

// Cancelled, the picker gives the controls back, and the video plays on when the picker paused
// it; a video paused before stays paused.
TEST(PlayerCast, ACancelledPickerPlaysOnWhatItPausedWithTheControls) {
    for (const bool wasPlaying : {true, false}) {
        Rig rig;
        PlayerCast cast;
        cast.setSession(&rig.start());
        rig.events().playingChanged(wasPlaying);
        ASSERT_TRUE(cast.begin());
        EXPECT_TRUE(rig.session->overlay().dialogOpen());
        EXPECT_EQ(rig.player->log.back(), "pause");
        cast.picked(QVariant());
        EXPECT_FALSE(rig.session->overlay().dialogOpen());
        EXPECT_TRUE(rig.session->overlay().controlsVisible());
        EXPECT_EQ(rig.player->log.back(), wasPlaying ? "play" : "pause") << wasPlaying;
        EXPECT_FALSE(rig.host.replaced);
        EXPECT_FALSE(rig.session->handedOff());
    }
}

TEST(PlayerCast, APickedReceiverGetsTheStreamNowPlayingAtThePosition) {
    Rig rig;
    rig.route.headers = {{"Referer", "http://site"}};
    rig.route.bingeGroup = "grp";
    rig.start();
    // The first source fails; a fallback plays instead.
    ASSERT_TRUE(fallbackPlays(rig, 754'600'000));
    PlayerCast cast;
    cast.setSession(rig.session.get());
    ASSERT_TRUE(cast.begin());
    const QVariantMap device{{"id", "tv-1"}, {"name", "Den"}, {"address", "10.0.0.5:8009"}};
    cast.picked(device);
    auto* route = qobject_cast<CastRoute*>(rig.host.replaced.get());
    ASSERT_TRUE(route);
    EXPECT_EQ(route->startMs, 754'600);
    EXPECT_EQ(route->device.value("address"), "10.0.0.5:8009");
    EXPECT_EQ(route->identity(), "cast tt2");
    ASSERT_TRUE(route->player);
    EXPECT_EQ(route->player->url, "http://127.0.0.1:9/fallback.mkv");
    EXPECT_EQ(route->player->title, "Fallback 720p");
    EXPECT_EQ(route->player->headers.value("Authorization"), "Bearer x");
    EXPECT_EQ(route->player->external, "");
    EXPECT_FALSE(route->player->cached);
    EXPECT_FALSE(route->player->startMs.isValid());
    EXPECT_TRUE(rig.session->handedOff());
    // Saved at the hand-over; closing the player then leaves the rate to the cast screen.
    int saves = 0;
    for (const auto& s : rig.core.sent)
        saves += s.command == vt::names::cmd::progress_save;
    EXPECT_EQ(saves, 1);
    rig.session->close();
    for (const auto& s : rig.core.sent)
        EXPECT_NE(s.command, vt::names::cmd::display_restoreRate);
}

} // namespace
} // namespace vt::player::test
