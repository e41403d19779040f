/*
 * Runs one video in an outside player and mirrors its state on the screen. start() launches the
 * player through the core under this screen's token; from then on onEvent() takes the events with
 * that token, updates the state, and passes position and progress on to the core. Each change of
 * state ends in tell(), which emits the signals. The screen ends in one of three ways: the player
 * closes, the user marks the video watched, or playHere() hands it to Vantrel's own player.
 */
#include "features/external/external_screen_model.h"

#include "features/external/external_players.h"
#include "frame/told.h"
#include "state/texts.h"
#include "vantrel_names.h"

#include <QJsonValue>
#include <algorithm>

namespace vt::external {
namespace {

// Tags each screen's launch and the events meant for it; distinct within one run.
int nextToken() {
    static int counter = 0;
    return ++counter;
}

// JSON numbers arrive as doubles; a missing value or another type gives the fallback.
qint64 intOf(const QJsonValue& v, qint64 fallback) {
    return v.isDouble() ? static_cast<qint64>(v.toDouble()) : fallback;
}

} // namespace

ExternalScreenModel::ExternalScreenModel(QObject* parent)
    : ExternalScreenModel(programEnv(), nullptr, parent) {}

// QML creates the model without a route and sets it later, so the getters have to cope with none.
ExternalScreenModel::ExternalScreenModel(FeatureEnv& env, PlayerRoute* route, QObject* parent)
    : QObject(parent), env_(env), route_(route), token_(nextToken()) {
    tell(); // what the screen starts with is known, not news
}

ExternalScreenModel::~ExternalScreenModel() {
    close();
}

void ExternalScreenModel::setRoute(PlayerRoute* route) {
    if (route_ == route) return;
    route_ = route;
    tell();
}

// Compares each group of values with what was last told and signals only the groups that differ.
// Call it after changing any member the getters read, or the screen keeps showing the old value.
void ExternalScreenModel::tell() {
    if (changedSince(routeTold_, {QVariant::fromValue(route_.data()), titleName(), logoUrl(),
                                  episodeLabel(), picture()}))
        emit routeChanged();
    if (changedSince(programTold_, {running(), tracks(), offersMarkWatched()}))
        emit programChanged();
    if (changedSince(statusTold_, {failed(), error(), playerName(), eyebrow(), status()}))
        emit statusChanged();
    if (changedSince(positionTold_,
                     {playing(), positionMs(), durationMs(), showsBar(), fraction()}))
        emit positionChanged();
}

bool ExternalScreenModel::isCloud() const {
    return route_ && route_->videoId.startsWith(QLatin1String("cloud:"));
}

QString ExternalScreenModel::playerName() const {
    return route_ ? externalName(route_->external, customPath(env_.host)) : QString();
}

QString ExternalScreenModel::titleName() const {
    return route_ ? route_->meta.name() : QString();
}

QString ExternalScreenModel::logoUrl() const {
    return route_ && !isCloud() ? route_->meta.logoUrl() : QString();
}

QString ExternalScreenModel::episodeLabel() const {
    return route_ ? route_->episodeLabel : QString();
}

QString ExternalScreenModel::picture() const {
    if (!route_) return {};
    const QString backdrop = route_->meta.backdropUrl();
    return backdrop.isEmpty() ? route_->meta.poster() : backdrop;
}

// An unknown length gives 0 instead of a division by zero, and a position past the end stays at 1.
// 30 s of 120 s is 0.25.
double ExternalScreenModel::fraction() const {
    return durationMs_ > 0 ? std::clamp(double(positionMs_) / double(durationMs_), 0.0, 1.0) : 0;
}

QString ExternalScreenModel::eyebrow() const {
    return (failed() ? QStringLiteral("Couldn't open ") : QStringLiteral("Playing in ")) +
           playerName();
}

// The order decides: an error hides everything else, a known position comes next, and the waiting
// texts are left for when there is neither.
QString ExternalScreenModel::status() const {
    if (failed()) return *error_;
    if (showsBar())
        return (playing_ ? QStringLiteral("Playing") : QStringLiteral("Paused")) +
               QStringLiteral("  ·  ") + texts::formatClock(positionMs_) + QStringLiteral(" of ") +
               texts::formatClock(durationMs_);
    if (!running_) return QString::fromUtf8("Opening…");
    if (tracks_) return QString::fromUtf8("Starting…");
    return playerName() +
           QString::fromUtf8(" doesn't tell Vantrel where you are, so mark it watched when "
                             "you're done.");
}

// Needs a route; the callers check for one first. An empty episode label is sent as null.
QJsonObject ExternalScreenModel::titleArgs() const {
    const QString label = route_->episodeLabel;
    return {{"meta", route_->meta.json()},
            {"videoId", route_->videoId},
            {"episodeLabel", label.isEmpty() ? QJsonValue() : QJsonValue(label)}};
}

void ExternalScreenModel::start() {
    // Without a route started_ stays false, so a later call can still launch.
    if (started_ || !route_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    // Subscribed before the launch, so that the player's first events aren't missed.
    env_.core.on(names::event::external, [this, alive](const QJsonValue& value) {
        if (!alive.expired()) onEvent(value);
    });
    qint64 startMs = 0;
    // A start position on the route wins, even 0; the saved one is used only when the route has
    // none, and otherwise the video starts at the beginning.
    if (route_->startMs.isValid() && !route_->startMs.isNull())
        startMs = route_->startMs.toLongLong();
    else if (auto saved = env_.host.resumeMs(route_->videoId))
        startMs = *saved;
    // Stands as the position until the player tells one.
    positionMs_ = startMs;
    QJsonObject headers;
    for (auto it = route_->headers.begin(); it != route_->headers.end(); ++it)
        headers.insert(it.key(), it.value());
    QString title = route_->meta.name();
    if (!route_->episodeLabel.isEmpty()) title += QStringLiteral(" · ") + route_->episodeLabel;
    QJsonObject args{{"token", token_},
                     {"player", route_->external},
                     {"url", route_->url},
                     {"headers", headers},
                     {"title", title},
                     {"startMs", startMs},
                     {"fullscreen", env_.host.fullscreen()}};
    if (route_->external == QLatin1String("custom")) args.insert("path", customPath(env_.host));
    env_.core.call(names::cmd::external_launch, args,
                   [this, alive](tl::expected<QJsonValue, QString> reply) {
                       if (alive.expired()) return;
                       if (reply)
                           running_ = true;
                       else
                           error_ = reply.error();
                       tell();
                   });
    tell();
}

void ExternalScreenModel::onEvent(const QJsonValue& value) {
    if (closed_ || !route_) return;
    const QJsonObject e = value.toObject();
    // Tokens start at 1, so an event without one reads as -1 and never matches.
    if (intOf(e.value("token"), -1) != token_) return;
    tracks_ = e.value("tracks").toBool(false);
    running_ = e.value("running").toBool(false);
    const qint64 d = intOf(e.value("durationMs"), 0);
    // An event without a length keeps the last known position and length, so a closing event that
    // lacks them doesn't wipe what is saved and sent below.
    if (d > 0) {
        durationMs_ = d;
        positionMs_ = intOf(e.value("positionMs"), positionMs_);
        playing_ = e.value("playing").toBool(false);
    }
    tell();
    if (tracks_ && durationMs_ > 0) {
        const QDateTime now = env_.now();
        // While the player runs, a save needs more than 10 s since the last one; its end saves
        // regardless, so the final position isn't lost. report() goes out with each event that
        // gets here.
        if (!running_ || lastSave_.msecsTo(now) > 10'000) {
            lastSave_ = now;
            save();
        }
        report();
    }
    if (running_) return;
    env_.core.send(names::cmd::playback_stop,
                   {{"positionMs", positionMs_}, {"durationMs", durationMs_}});
    // playHere() has already replaced this screen, so going back now would be wrong.
    if (leaving_) return;
    // A player that tells its position and ended before it told any length never played (VLC
    // refuses to run as root, a player that can't open the stream): the screen says so and
    // stays, instead of going back as if the film had been watched.
    if (tracks_ && durationMs_ <= 0) {
        error_ = playerName() + QStringLiteral(" closed before it played. Try another player.");
        tell();
        return;
    }
    popIfTop();
}

void ExternalScreenModel::report() {
    if (isCloud()) return;
    QJsonObject args = titleArgs();
    args.insert("positionMs", positionMs_);
    args.insert("durationMs", durationMs_);
    args.insert("playing", playing_);
    env_.core.send(names::cmd::playback_update, args);
}

void ExternalScreenModel::save() {
    // Two minutes is the shortest length saved: 120'000 ms passes, 119'999 doesn't. A position of
    // 0 isn't saved either.
    if (isCloud() || durationMs_ <= 119'999 || positionMs_ <= 0) return;
    QJsonObject args = titleArgs();
    args.insert("positionMs", positionMs_);
    args.insert("durationMs", durationMs_);
    env_.core.send(names::cmd::progress_save, args);
}

void ExternalScreenModel::markWatched() {
    if (!route_) return;
    QJsonObject args = titleArgs();
    // The length is 0 for a player that never told one.
    args.insert("durationMs", durationMs_);
    env_.core.send(names::cmd::progress_markWatched, args);
    popIfTop();
}

void ExternalScreenModel::playHere() {
    if (!route_) return;
    // Set before the player is told to close, so that its last event doesn't pop the new screen
    // and close() doesn't restore the display rate.
    leaving_ = true;
    env_.core.send(names::cmd::external_close, {{"token", token_}});
    // Only a player that tells its position has one worth handing over; otherwise the route gets
    // an empty value.
    const QVariant at = tracks_ && durationMs_ > 0 ? QVariant(positionMs_) : QVariant();
    env_.nav.replace(route_->withPlayer(QString(""), at));
}

void ExternalScreenModel::popIfTop() {
    // The player can end while another screen lies on top; popping then would remove the wrong
    // one.
    if (route_ && env_.nav.isTop(route_->seq())) env_.nav.pop();
}

void ExternalScreenModel::close() {
    if (closed_ || !started_) return;
    closed_ = true;
    // Expires the weak pointers held by the callbacks, so late replies and events no longer touch
    // this object. The destructor calls close() as well; closed_ makes the second call do nothing.
    alive_.reset();
    if (!leaving_) env_.core.send(names::cmd::display_restoreRate, {});
}

} // namespace vt::external
