#pragma once
// A playback session on a fake media player, a scripted core, a recording host and virtual
// time.

#include "features/player/playback_session.h"
#include "features/player/player_overlay.h"
#include "features/player/tests/fake_media_player.h"
#include "features/player/tests/fake_player_host.h"
#include "features/player/track_choices.h"
#include "features/streams/player_route.h"
#include "testing/input_fakes.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace vt::player::test {

using vt::input::RemoteCommand;
using Answer = std::function<void(const QJsonObject&)>;

const QJsonObject kSeries{{"id", "tt1"}, {"type", "series"}, {"name", "Show"}};
const QJsonObject kMovie{{"id", "tt2"}, {"type", "movie"}, {"name", "Film"}};

struct Rig {
    vt::input::test::FakeClock clock;
    vt::input::test::FakeCore core;
    FakeHost host;
    test::FakeMediaPlayer* player = nullptr;
    std::vector<BestStreamRequest> asked;
    std::vector<Answer> answers;
    int stopped = 0; // fallback starts the session stopped
    PlayerRoute route;
    std::unique_ptr<PlaybackSession> session;
    // The automatic sync's hidden players; none by default.
    std::function<std::unique_ptr<MediaPlayer>()> decoder;

    explicit Rig(const QJsonObject& meta = kMovie, QString videoId = "tt2") {
        route.meta = MetaPreview(meta);
        route.videoId = std::move(videoId);
        route.url = "http://127.0.0.1:9/a.mkv";
        route.title = "Source\nline";
        route.runtimeMinutes = 42;
    }

    PlaybackSession& start() {
        PlayerEnv env{host.env(core, clock),
                      [this](const BestStreamRequest& r, Answer done) {
                          asked.push_back(r);
                          answers.push_back(std::move(done));
                          return StopStart([this] { ++stopped; });
                      },
                      [this] {
                          auto made = std::make_unique<test::FakeMediaPlayer>();
                          player = made.get();
                          return made;
                      },
                      decoder};
        session = std::make_unique<PlaybackSession>(std::move(env), &route);
        session->start();
        return *session;
    }

    std::vector<QJsonObject> sent(const QString& command) const {
        std::vector<QJsonObject> out;
        for (const auto& s : core.sent)
            if (s.command == command) out.push_back(s.args);
        return out;
    }
    // Answers the oldest pending call of that command.
    void reply(const QString& command, const tl::expected<QJsonValue, QString>& value) {
        if (!core.answer(command, value)) ADD_FAILURE() << "no pending " << command.toStdString();
    }
    MediaPlayer::Listener& events() { return *player->listener; }
};

// A started session playing at the given position of a video of the given length.
inline Rig& playing(Rig& rig, double positionS = 60, double durationS = 3600) {
    rig.start();
    rig.player->playAt(positionS, durationS);
    rig.events().playingChanged(true);
    rig.events().bufferingChanged(false);
    return rig;
}

// A started session whose source is refused and whose fallback (its own title and headers)
// plays at positionUs of a 90-minute video, as the hand-offs to other players find it. False
// when the session asked for no fallback.
inline bool fallbackPlays(Rig& rig, qint64 positionUs) {
    rig.events().failed("http: 403 Forbidden");
    if (rig.answers.size() != 1u) return false;
    rig.answers[0]({{"ok", true},
                    {"url", "http://127.0.0.1:9/fallback.mkv"},
                    {"title", "Fallback 720p"},
                    {"headers", QJsonObject{{"Authorization", "Bearer x"}}}});
    rig.events().positionChanged(positionUs);
    rig.events().durationChanged(5'400'000'000);
    return true;
}

} // namespace vt::player::test
