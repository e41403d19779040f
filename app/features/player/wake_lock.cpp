/*
 * Asks the desktop's screensaver service to hold off while active is set, and withdraws the
 * request when it is cleared or the object goes. The service answers an Inhibit with a cookie that
 * UnInhibit must hand back, so a release has to wait for that answer; cookie_ is 0 while none is
 * held.
 */
#include "features/player/wake_lock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace vt::player {

namespace {

QDBusMessage screenSaverCall(const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

} // namespace

WakeLock::WakeLock(QObject* parent) : QObject(parent) {}

WakeLock::~WakeLock() {
    *alive_ = false;
    release();
}

void WakeLock::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    emit activeChanged();
    if (active)
        inhibit();
    else
        release();
}

void WakeLock::inhibit() {
    // With a question still open, switching off and on again sends no second one: its answer finds
    // active_ set and keeps the cookie. A second Inhibit would overwrite the first cookie, which
    // could then never be handed back.
    if (cookie_ || asking_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Vantrel") << QStringLiteral("Playing a video");
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    auto alive = alive_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, alive](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (!*alive) return;
                asking_ = false;
                QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) return;
                cookie_ = reply.value();
                emit heldChanged();
                // Stopped while the answer was on its way.
                if (!active_) release();
            });
}

void WakeLock::release() {
    if (!cookie_) return;
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie_;
    // Cleared at once, so a repeated release sends nothing.
    cookie_ = 0;
    QDBusConnection::sessionBus().asyncCall(call);
    if (*alive_) emit heldChanged();
}

} // namespace vt::player
