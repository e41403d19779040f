// Which NOTIFY signals the three view models of a player screen send, counted over a playback
// on the fake player: a position tick reaches only what shows the position.

#include "features/player/tests/session_rig.h"
#include "vantrel_names.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>

namespace vt::player {
namespace {

using test::Rig;

// Counts the NOTIFY signals of the session, its overlay and its track choices, by property.
class NotifyCounter {
  public:
    explicit NotifyCounter(PlaybackSession& session) {
        watch(&session, "");
        watch(&session.overlay(), "overlay.");
        watch(&session.tracks(), "tracks.");
    }
    // The properties notified since the last clear, with how often.
    std::map<std::string, int> counts() const {
        std::map<std::string, int> out;
        for (const auto& [name, spy] : spies_)
            if (spy->count() > 0) out[name] = static_cast<int>(spy->count());
        return out;
    }
    void clear() {
        for (auto& [name, spy] : spies_)
            spy->clear();
    }

  private:
    void watch(QObject* object, const std::string& prefix) {
        const QMetaObject* meta = object->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            if (p.hasNotifySignal())
                spies_.emplace_back(prefix + p.name(),
                                    std::make_unique<QSignalSpy>(object, p.notifySignal()));
        }
    }
    std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> spies_;
};

// A film playing from 1:00, with its tracks and extras in, the controls hidden.
void settled(Rig& rig) {
    rig.core.replies[vt::names::cmd::skip_segments] = QJsonValue(QJsonArray());
    rig.core.replies[vt::names::cmd::subtitles_list] = QJsonValue(QJsonArray());
    rig.start();
    rig.player->playAt(60, 3600);
    rig.player->trackList = {{"1", "audio", "eng", "", "aac", false, {}, true}};
    rig.events().tracksChanged(rig.player->trackList);
    rig.events().playingChanged(true);
    rig.events().bufferingChanged(false);
    rig.clock.advanceMs(4000);
    ASSERT_FALSE(rig.session->overlay().controlsVisible());
}

// mpv reports the position about every 40 ms; the clock moves with it, so the overlay's,
// the report's and the pause screen's timers run as they would.
void play(Rig& rig, qint64 fromMs, qint64 forMs) {
    for (qint64 at = 40; at <= forMs; at += 40) {
        rig.clock.advanceMs(40);
        rig.events().positionChanged((fromMs + at) * 1000);
    }
}

TEST(PlayerSignals, APositionTickNotifiesOnlyThePositionsReaders) {
    Rig rig;
    settled(rig);
    NotifyCounter counter(*rig.session);
    play(rig, 60'000, 10'000);
    // 250 ticks; the time text changes once a second. The report every 10 s changes nothing
    // on the screen.
    const std::map<std::string, int> expected{{"positionMs", 250}, {"overlay.timeText", 10}};
    EXPECT_EQ(counter.counts(), expected);
}

TEST(PlayerSignals, OtherChangesNotifyWhatTheyChange) {
    Rig rig;
    settled(rig);
    NotifyCounter counter(*rig.session);
    using Counts = std::map<std::string, int>;

    // A poke shows the controls: what depends on them, nothing else.
    rig.session->overlay().poke();
    EXPECT_EQ(counter.counts(),
              (Counts{{"overlay.controlsVisible", 1}, {"overlay.overlayVisible", 1}}));
    counter.clear();
    // The buffer: only its own.
    rig.events().bufferChanged(90'000'000);
    EXPECT_EQ(counter.counts(), (Counts{{"bufferMs", 1}}));
    counter.clear();
    // A pause: playing, the overlay stays, the play button's state; then the pause screen.
    rig.events().playingChanged(false);
    EXPECT_EQ(counter.counts(), (Counts{{"playing", 1}, {"overlay.controls", 1}}));
    counter.clear();
    rig.clock.advanceMs(5000);
    const Counts counts = counter.counts();
    EXPECT_EQ(counts.count("overlay.pauseShown"), 1u);
    EXPECT_EQ(counts.count("overlay.pauseView"), 1u);
    EXPECT_EQ(counts.count("positionMs"), 0u);
    counter.clear();
    // A delay: the Timing values and the control row's dot.
    rig.session->tracks().setSubDelay(0.5);
    EXPECT_EQ(counter.counts().count("tracks.subDelay"), 1u);
    EXPECT_EQ(counter.counts().count("tracks.audioDelay"), 0u);
}

// Paused on a stream still arriving: the buffered extent holds (nothing redraws for it) and
// playing again shows how far it got.
TEST(PlayerSignals, TheBufferHoldsWhilePausedAndCatchesUpOnPlay) {
    Rig rig;
    settled(rig);
    rig.events().bufferChanged(20'000'000);
    rig.events().playingChanged(false);
    NotifyCounter counter(*rig.session);
    for (int i = 1; i <= 50; ++i)
        rig.events().bufferChanged(20'000'000 + i * 100'000);
    EXPECT_EQ(counter.counts().count("bufferMs"), 0u);
    EXPECT_EQ(rig.session->bufferMs(), 20'000);
    rig.events().playingChanged(true);
    EXPECT_EQ(counter.counts().at("bufferMs"), 1);
    EXPECT_EQ(rig.session->bufferMs(), 25'000);
    rig.events().bufferChanged(26'000'000);
    EXPECT_EQ(rig.session->bufferMs(), 26'000);
}

// A tick that enters a segment reaches the skip button, once.
TEST(PlayerSignals, ASegmentBoundaryReachesTheSkipButton) {
    Rig rig;
    rig.core.replies[vt::names::cmd::skip_segments] =
        QJsonValue(QJsonArray{QJsonObject{{"type", "intro"}, {"start", 62.0}, {"end", 90.0}}});
    rig.core.replies[vt::names::cmd::subtitles_list] = QJsonValue(QJsonArray());
    rig.start();
    rig.player->playAt(60, 3600);
    rig.events().playingChanged(true);
    rig.clock.advanceMs(4000);
    NotifyCounter counter(*rig.session);
    play(rig, 60'000, 3000);
    const std::map<std::string, int> expected{
        {"positionMs", 75}, {"overlay.timeText", 3}, {"skipShowing", 1}, {"skipText", 1}};
    EXPECT_EQ(counter.counts(), expected);
}

} // namespace
} // namespace vt::player
