/*
 * Runs a cast session for the player route held by a CastRoute. start() subscribes to the core's
 * cast events and then sends the request; onEvent() takes state, position, duration and volume
 * from each event, and tell() signals the groups of values that changed. The play and volume
 * controls send a command and leave the fields alone until an event reports the result, while
 * dragging moves the position at once. Progress is saved during the events and again in close(),
 * which the destructor also calls and which acts once, on a started session.
 */
#include "features/cast/cast_screen_model.h"

#include "frame/told.h"
#include "vantrel_names.h"

#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace vt::cast {

CastScreenModel::CastScreenModel(QObject* parent)
    : CastScreenModel(programEnv(), nullptr, parent) {}

CastScreenModel::CastScreenModel(FeatureEnv& env, CastRoute* route, QObject* parent)
    : QObject(parent), env_(env), route_(route) {
    tell(); // what the screen starts with is known, not news
}

CastScreenModel::~CastScreenModel() {
    close();
}

void CastScreenModel::setRoute(CastRoute* route) {
    if (route_ == route) return;
    route_ = route;
    tell(); // the status line names the route's device
}

// Has to follow each change of a field, or the screen keeps showing the old value. The status line
// contains the device's name, so a new route can set off both the route and the status signal.
void CastScreenModel::tell() {
    if (changedSince(routeTold_, {QVariant::fromValue(route_.data()), deviceName(), titleName(),
                                  episodeLabel(), picture()}))
        emit routeChanged();
    if (changedSince(statusTold_, {state(), error(), playing(), statusLine()}))
        emit statusChanged();
    if (changedSince(positionTold_, {position(), duration(), timeLine()})) emit positionChanged();
    if (changedSince(volumeTold_, {volume()})) emit volumeChanged();
}

QString CastScreenModel::deviceName() const {
    return route_ ? route_->device.value("name").toString() : QString();
}

QString CastScreenModel::titleName() const {
    return route_ && route_->player ? route_->player->meta.name() : QString();
}

QString CastScreenModel::episodeLabel() const {
    return route_ && route_->player ? route_->player->episodeLabel : QString();
}

QString CastScreenModel::picture() const {
    if (!route_ || !route_->player) return {};
    const QString backdrop = route_->player->meta.backdropUrl();
    return backdrop.isEmpty() ? route_->player->meta.poster() : backdrop;
}

QString CastScreenModel::statusLine() const {
    const QString name = deviceName();
    if (state_ == QLatin1String("connecting"))
        return "Connecting to " + name + QString::fromUtf8("…");
    if (state_ == QLatin1String("buffering")) return "Loading on " + name + QString::fromUtf8("…");
    if (state_ == QLatin1String("paused")) return "Paused on " + name;
    if (state_ == QLatin1String("error")) return "Couldn't cast to " + name;
    // Also reached for the states without a text of their own, such as "finished" and "stopped".
    return "Playing on " + name;
}

// Rounds before splitting, so 59.6 gives "1:00" and not "0:60". 3725 gives "1:02:05", 65 gives
// "1:05", and a negative time gives "0:00".
QString CastScreenModel::fmt(double seconds) {
    const qint64 total = std::max<qint64>(0, std::llround(seconds));
    const qint64 h = total / 3600, m = total / 60 % 60, s = total % 60;
    const QString ss = QString::number(s).rightJustified(2, '0');
    if (h == 0) return QString::number(m) + ":" + ss;
    return QString::number(h) + ":" + QString::number(m).rightJustified(2, '0') + ":" + ss;
}

QString CastScreenModel::timeLine() const {
    // A position beyond the end is shown as the end. std::clamp needs a duration that is not
    // negative, and onEvent() accepts only those above zero.
    return fmt(std::clamp(position_, 0.0, duration_)) + " of " + fmt(duration_);
}

qint64 CastScreenModel::ms(double seconds) {
    return std::llround(seconds * 1000);
}

QJsonObject CastScreenModel::titleArgs() const {
    return {{"meta", route_->player->meta.json()}, {"videoId", route_->player->videoId}};
}

// A title without an episode label sends JSON null rather than an empty string.
QJsonValue CastScreenModel::episodeValue() const {
    const QString label = episodeLabel();
    return label.isEmpty() ? QJsonValue() : QJsonValue(label);
}

void CastScreenModel::start() {
    if (started_ || !route_ || !route_->player) return;
    started_ = true;
    // The handler stays with the core and may be called after this object is gone. It holds a weak
    // pointer that expires when close() resets alive_, so it does not touch the model then.
    // Subscribing comes before the request so that no early event is missed.
    std::weak_ptr<bool> alive = alive_;
    env_.core.on(names::event::cast, [this, alive](const QJsonValue& value) {
        if (!alive.expired()) onEvent(value);
    });
    const QString image = picture();
    env_.core.send(names::cmd::cast_start,
                   {{"address", route_->device.value("address")},
                    {"device", route_->device.value("name")},
                    {"url", route_->player->url},
                    {"title", titleName()},
                    {"subtitle", episodeValue()},
                    {"image", image.isEmpty() ? QJsonValue() : QJsonValue(image)},
                    {"startMs", route_->startMs}});
}

void CastScreenModel::onEvent(const QJsonValue& value) {
    if (closed_ || !route_) return;
    const QJsonObject e = value.toObject();
    if (e.value("state").isString()) state_ = e.value("state").toString();
    // An event without an error clears the last one, whereas the other fields keep their value
    // when an event leaves them out.
    error_ = e.value("error").isString() ? e.value("error").toString() : QString();
    if (e.value("position").isDouble()) position_ = e.value("position").toDouble();
    if (e.value("duration").toDouble() > 0) duration_ = e.value("duration").toDouble();
    if (e.value("volume").isDouble()) volume_ = e.value("volume").toDouble();
    tell();
    const QDateTime now = env_.now();
    // The first event with a known duration saves at once; after that more than 10,000 ms must
    // have passed. The time is noted even when save() declines the title, and the playback update
    // is sent either way.
    if (duration_ > 0 && (!lastSave_.isValid() || lastSave_.msecsTo(now) > 10'000)) {
        lastSave_ = now;
        save();
        QJsonObject args = titleArgs();
        args.insert("episodeLabel", episodeValue());
        args.insert("positionMs", ms(position_));
        args.insert("durationMs", ms(duration_));
        args.insert("playing", playing());
        env_.core.send(names::cmd::playback_update, args);
    }
    if (state_ == QLatin1String("finished") || state_ == QLatin1String("stopped")) {
        save(state_ == QLatin1String("finished"));
        popIfTop();
    }
}

// Nothing is saved for titles under two minutes, which includes a duration not yet known, or for
// "cloud:" ids. With ended set, the position sent is the full duration.
void CastScreenModel::save(bool ended) {
    if (!route_ || !route_->player) return;
    if (duration_ < 120 || route_->player->videoId.startsWith("cloud:")) return;
    QJsonObject args = titleArgs();
    args.insert("positionMs", ms(ended ? duration_ : position_));
    args.insert("durationMs", ms(duration_));
    args.insert("episodeLabel", episodeValue());
    env_.core.send(names::cmd::progress_save, args);
}

void CastScreenModel::control(const QString& command, double value) {
    env_.core.send(names::cmd::cast_control, {{"command", command}, {"value", value}});
}

// Pops only while this route is on top, or another screen would be closed. It also lets a
// "stopped" event arrive after stop() has already left the screen.
void CastScreenModel::popIfTop() {
    if (route_ && env_.nav.isTop(route_->seq())) env_.nav.pop();
}

void CastScreenModel::togglePlay() {
    control(playing() ? QStringLiteral("pause") : QStringLiteral("play"));
}

// Held at the start: from 4 seconds in, it seeks to 0.
void CastScreenModel::back10() {
    control(QStringLiteral("seek"), std::clamp(position_ - 10, 0.0, std::max(0.0, duration_)));
}

void CastScreenModel::forward30() {
    control(QStringLiteral("seek"), position_ + 30);
}

void CastScreenModel::quieter() {
    control(QStringLiteral("volume"), std::clamp(volume_ - 0.1, 0.0, 1.0));
}

void CastScreenModel::louder() {
    control(QStringLiteral("volume"), std::clamp(volume_ + 0.1, 0.0, 1.0));
}

void CastScreenModel::stop() {
    control(QStringLiteral("stop"));
    popIfTop();
}

void CastScreenModel::playHere() {
    if (!route_ || !route_->player) return;
    control(QStringLiteral("stop"));
    // Set before the route is replaced, since that may lead to close(), which must then leave the
    // display's rate to the player taking over.
    handedBack_ = true;
    env_.nav.replace(route_->player->withPlayer(QString(), QVariant(ms(position_))));
}

// Moves only the shown position; the receiver is told to seek once, in release().
void CastScreenModel::drag(double seconds) {
    position_ = seconds;
    tell();
}

void CastScreenModel::release(double seconds) {
    position_ = seconds;
    tell();
    control(QStringLiteral("seek"), seconds);
}

// Resetting alive_ first silences the event handler, then the last position is saved before
// playback is reported as stopped. A session that never started sends nothing.
void CastScreenModel::close() {
    if (closed_ || !started_) return;
    closed_ = true;
    alive_.reset();
    save();
    env_.core.send(names::cmd::playback_stop,
                   {{"positionMs", ms(position_)}, {"durationMs", ms(duration_)}});
    if (!handedBack_) env_.core.send(names::cmd::display_restoreRate, {});
}

} // namespace vt::cast
