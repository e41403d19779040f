/*
 * Sends notifications over D-Bus without waiting for the server and runs a callback when one is
 * clicked. setUp() has to return true first; until then show() does nothing. The server's reply to
 * Notify brings the id under which the callback is kept in clicks_, and the click or close signal
 * with that id removes it again.
 */
#include "features/alerts/desktop_notifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace vt::alerts {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DBusNotifier::DBusNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

bool DBusNotifier::setUp(const QString& appName) {
    if (!bus_.isConnected() || !bus_.interface()) return false;
    const auto registered = bus_.interface()->isServiceRegistered(service);
    // A notification service that isn't running at this moment counts as absent, and setUp() can
    // be called again later.
    if (!registered.isValid() || !registered.value()) return false;
    appName_ = appName;
    bus_.connect(service, path, interface, "ActionInvoked", this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(service, path, interface, "NotificationClosed", this, SLOT(onClosed(uint, uint)));
    // Asked without blocking, so show() may run before the answer; a failed answer leaves
    // bodyMarkup_ as it was.
    auto* caps = new QDBusPendingCallWatcher(
        bus_.asyncCall(QDBusMessage::createMethodCall(service, path, interface, "GetCapabilities")),
        this);
    connect(caps, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        QDBusPendingReply<QStringList> reply = *call;
        if (reply.isValid()) bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
        call->deleteLater();
    });
    ready_ = true;
    return true;
}

void DBusNotifier::show(const QString& title, const QString& body, std::function<void()> onClick) {
    if (!ready_) return;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    // A fresh notification each time (replaces_id 0); the "default" action is the click.
    message << appName_ << uint(0) << QString() << title
            << (bodyMarkup_ ? body.toHtmlEscaped() : body) << QStringList{"default", "Open"}
            << QVariantMap{} << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, click = std::move(onClick)](QDBusPendingCallWatcher* call) {
                QDBusPendingReply<uint> reply = *call;
                // The id exists only once the server has replied; after a failed call there is
                // nothing to click, and the callback goes with the watcher.
                if (reply.isValid()) clicks_.insert(reply.value(), click);
                call->deleteLater();
            });
}

void DBusNotifier::onActionInvoked(uint id, const QString& action) {
    // take() removes the entry before the call, so a callback runs at most once; an unknown id
    // gives an empty function, which is skipped.
    const auto click = clicks_.take(id);
    if (click) click();
}

void DBusNotifier::onClosed(uint id, uint) {
    clicks_.remove(id);
}

} // namespace vt::alerts
