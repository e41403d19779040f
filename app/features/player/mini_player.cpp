// Entering the corner, the mini window's arguments and reports, the corner view and the card.
#include "features/player/mini_player.h"

#include "bridge/json_read.h"
#include "features/player/playback_session.h"
#include "features/player/player_overlay.h"
#include "features/player/track_choices.h"
#include "features/streams/player_route.h"
#include "vantrel_names.h"

#include <QJsonObject>
#include <QMap>
#include <algorithm>
#include <memory>

namespace vt::player {
namespace {

// The main player's properties the mini window starts from, read one after another.
const QStringList kWindowProperties{"aid", "sid", "current-tracks/sub/external-filename",
                                    "sub-delay", "audio-delay"};

// Gives nothing when the read failed or the text is no number, so the argument is left out. A
// delay of "0" is still a value and is sent.
std::optional<double> number(const QMap<QString, QString>& read, const QString& name) {
    bool ok = false;
    const double value = read.value(name).toDouble(&ok);
    return read.contains(name) && ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

MiniPlayer::MiniPlayer(PlaybackSession& session)
    : QObject(&session), s_(session), notifier_(this),
      positionGroup_(notifier_.group({"progress"})) {}

void MiniPlayer::started() {
    // The callback holds its own copy of the alive flag and checks it before touching this,
    // because a report may come after the session has gone. The other asynchronous callbacks here
    // do the same.
    auto alive = s_.alive();
    s_.env().core.on(names::event::pipWindow, [this, alive](const QJsonValue& value) {
        if (*alive) onWindow(value);
    });
}

bool MiniPlayer::inCorner() const {
    return s_.inPip();
}

QString MiniPlayer::cardLine() const {
    return s_.playing() ? QStringLiteral("Playing in the mini window")
                        : QStringLiteral("Paused in the mini window");
}

QString MiniPlayer::pauseLabel() const {
    return s_.playing() ? QStringLiteral("Pause") : QStringLiteral("Play");
}

double MiniPlayer::progress() const {
    // The duration is 0 until it is known, which would divide by zero. The clamp covers a position
    // past the end: 61 s of 60 s gives 1.
    if (s_.durationUs() <= 0) return 0;
    return std::clamp(double(s_.positionUs()) / double(s_.durationUs()), 0.0, 1.0);
}

// The corner is entered only when the core has answered, so inCorner() stays false for a while and
// entering_ is what stops a second call from opening another window.
void MiniPlayer::enter() {
    if (!s_.isOpen() || s_.error() || holds() || inCorner() || entering_) return;
    s_.overlay().leaveForCorner();
    if (s_.upNextOpen()) s_.cancelUpNext();
    entering_ = true;
    auto alive = s_.alive();
    openWindow([this, alive](bool opened) {
        if (!*alive || !s_.isOpen()) return;
        entering_ = false;
        FeatureHost& host = s_.env().host;
        // Full screen is left only if it was turned on during playback; a session that started in
        // it keeps it.
        if (host.fullscreen() && !s_.startedFullscreen()) host.setFullscreen(false);
        if (!opened) s_.overlay().showNote(QString::fromUtf8(kWindowDidntOpen));
        s_.notifyAll();
        // This runs whether or not the window opened. With a token the corner shows the card,
        // without one it shows the picture of the main player.
        s_.env().nav.enterMini(miniSlot::film, s_.route().seq());
    });
}

void MiniPlayer::windowArguments(std::function<void(QJsonObject)> done) {
    readProperties(0, std::make_shared<QMap<QString, QString>>(), std::move(done));
}

// Reads one property per call and calls itself from the answer with the next index, sharing one
// map. After the last name, or when there is no media, it falls through and builds the arguments.
// If the session closes on the way, done is never called.
void MiniPlayer::readProperties(int index, std::shared_ptr<QMap<QString, QString>> read,
                                std::function<void(QJsonObject)> done) {
    if (!s_.isOpen()) return;
    if (index < kWindowProperties.size() && s_.media()) {
        auto alive = s_.alive();
        s_.media()->property(kWindowProperties[index],
                             [this, alive, read, index, done](tl::expected<QString, QString> v) {
                                 if (!*alive) return;
                                 // A failed read only leaves its name out of the map, and the next
                                 // one is still read.
                                 if (v) read->insert(kWindowProperties[index], *v);
                                 readProperties(index + 1, read, done);
                             });
        return;
    }
    const PlayerRoute& route = s_.route();
    // Empty parts are skipped so that no separator is left over: "Show" and "Episode 2" give "Show
    // · Episode 2", and a film gives its name alone.
    QStringList title;
    if (!route.meta.name().isEmpty()) title << route.meta.name();
    if (!route.episodeLabel.isEmpty()) title << route.episodeLabel;
    QJsonObject headers;
    for (auto it = s_.headers().begin(); it != s_.headers().end(); ++it)
        headers.insert(it.key(), it.value());
    // The position is taken after the reads, since the main player may have played on during them.
    QJsonObject args{{"url", s_.url()},
                     {"headers", headers},
                     {"title", title.join(QString::fromUtf8(" · "))},
                     {"startMs", s_.positionMs()},
                     {"volume", s_.tracks().playerLevel()}};
    const QString aid = read->value("aid"), sid = read->value("sid");
    const QString subFile = read->value("current-tracks/sub/external-filename");
    // "no" means the track is off and an empty value means the read failed; both leave the
    // argument out.
    if (!aid.isEmpty() && aid != QLatin1String("no")) args.insert("aid", aid);
    // An add-on's subtitle is a file of its own: the window loads it, and no track number.
    if (!subFile.isEmpty())
        args.insert("subFile", subFile);
    else if (!sid.isEmpty() && sid != QLatin1String("no"))
        args.insert("sid", sid);
    if (auto delay = number(*read, "sub-delay")) args.insert("subDelay", *delay);
    if (auto delay = number(*read, "audio-delay")) args.insert("audioDelay", *delay);
    done(args);
}

void MiniPlayer::openWindow(std::function<void(bool)> done) {
    auto alive = s_.alive();
    windowArguments([this, alive, done](QJsonObject args) {
        s_.env().core.call(names::cmd::pipwin_open, args,
                           [this, alive, done](tl::expected<QJsonValue, QString> reply) {
                               if (!*alive || !s_.isOpen()) return;
                               // The old token goes first, so a failed reply, or one without a
                               // whole number as its token, leaves none and counts as not opened.
                               token_.reset();
                               if (reply) token_ = json::integer(reply->toObject().value("token"));
                               if (!token_) {
                                   done(false);
                                   return;
                               }
                               // The main player pauses only now that the window is known to have
                               // the video. If the opening fails, playback was never interrupted.
                               if (s_.media()) s_.media()->pause();
                               s_.notifyAll();
                               done(true);
                           });
    });
}

void MiniPlayer::onWindow(const QJsonValue& value) {
    // Without a token no report is ours. The check must come before the comparison below, where a
    // report lacking a token would equal an empty token_.
    if (!s_.isOpen() || !token_) return;
    const QJsonObject report = value.toObject();
    // A report from an earlier window carries another token and is dropped.
    if (json::integer(report.value("token")) != token_) return;
    if (report.value("open").toBool()) {
        if (auto position = json::integer(report.value("positionMs"))) s_.windowPosition(*position);
        s_.windowPlaying(report.value("playing").toBool());
        return;
    }
    closedWindow(report);
}

// The token is cleared first, so holds() is already false when the session takes the video back.
// The reported position is stored before the seek, which reads it back: a window opened at 60000
// ms and closed at 95000 ms moves the main player to 95000.
void MiniPlayer::closedWindow(const QJsonObject& report) {
    token_.reset();
    if (auto position = json::integer(report.value("positionMs"))) s_.windowPosition(*position);
    s_.windowStopped();
    if (s_.media()) s_.media()->seek(s_.positionMs());
    const QString reason = report.value("reason").toString();
    FeatureNav& nav = s_.env().nav;
    // Each branch ends with the navigation: closing the corner disposes of this screen.
    if (reason == QLatin1String("back")) {
        // The main player was paused when the window opened, so it has to be started again.
        if (s_.media()) s_.media()->play();
        backToFront();
        nav.exitMini(miniSlot::film);
    } else if (reason == QLatin1String("ended")) {
        // The session learns of the end before it is asked for a next episode. If there is one,
        // the full player returns before it starts; otherwise the corner closes.
        s_.windowEnded();
        if (s_.offersNext()) {
            backToFront();
            nav.exitMini(miniSlot::film);
            s_.playNext();
        } else {
            nav.closeMini(miniSlot::film);
        }
    } else if (reason == QLatin1String("error")) {
        backToFront();
        nav.exitMini(miniSlot::film);
        s_.overlay().showNote(QString::fromUtf8(kWindowCouldntPlay));
    } else {
        // "closed" and any unknown or absent reason end here. The position is saved before
        // closeMini(), which disposes of the screen.
        s_.save();
        nav.closeMini(miniSlot::film);
    }
}

void MiniPlayer::backToFront() {
    s_.notifyAll();
    s_.env().host.bringToFront();
}

void MiniPlayer::fullSize() {
    s_.env().nav.exitMini(miniSlot::film);
}

void MiniPlayer::closeCorner() {
    s_.env().nav.closeMini(miniSlot::film);
}

void MiniPlayer::togglePlay() {
    if (s_.media()) s_.media()->toggle();
}

void MiniPlayer::cardPause() {
    s_.env().core.send(names::cmd::pipwin_pause, {});
}

// The reason is one of those closedWindow() tells apart, so the window's closing report decides
// what happens next.
void MiniPlayer::cardBack() {
    s_.env().core.send(names::cmd::pipwin_close, {{"reason", "back"}});
}

void MiniPlayer::cardStop() {
    s_.env().core.send(names::cmd::pipwin_close, {{"reason", "closed"}});
}

} // namespace vt::player
