/*
 * Keeps one pending power action that ask() stores and confirm() hands to Power, so asking alone
 * runs nothing, and cancel() drops it. The title, text and button label are all worked out from
 * that one string, so a single pendingChanged refreshes them together.
 */
#include "features/profiles/profile_menu_model.h"

namespace vt::profiles {

ProfileMenuModel::ProfileMenuModel(vt::platform::Power& power, QObject* parent)
    : QObject(parent), power_(power) {}

QString ProfileMenuModel::title() const {
    return pending_ == "restart"    ? "Restart this PC?"
           : pending_ == "shutdown" ? "Shut down this PC?"
                                    : QString();
}

QString ProfileMenuModel::text() const {
    if (pending_.isEmpty()) return {};
    return QStringLiteral("Vantrel and every other open app will close and the PC will ") +
           (pending_ == "restart" ? "restart." : "turn off.");
}

QString ProfileMenuModel::confirmLabel() const {
    return pending_ == "restart" ? "Restart" : pending_ == "shutdown" ? "Shut down" : QString();
}

void ProfileMenuModel::ask(const QString& action) {
    // Other words are ignored, so a pending_ that is neither empty nor "restart" must be
    // "shutdown"; text() and confirm() rely on this.
    if (action != "restart" && action != "shutdown") return;
    setError({});
    pending_ = action;
    emit pendingChanged();
}

void ProfileMenuModel::cancel() {
    setError({});
    if (pending_.isEmpty()) return;
    pending_.clear();
    emit pendingChanged();
}

void ProfileMenuModel::confirm() {
    if (pending_.isEmpty()) return;
    // A failure leaves pending_ set, so the same button can try again.
    const auto done = power_.run(pending_ == "restart" ? vt::platform::PowerAction::reboot
                                                       : vt::platform::PowerAction::poweroff);
    // On success the system closes every program, this one included; the confirmation stays.
    setError(done ? QString() : QString::fromStdString(done.error()));
}

void ProfileMenuModel::setError(const QString& error) {
    // The same sentence twice in a row emits nothing the second time.
    if (error_ == error) return;
    error_ = error;
    emit errorChanged();
}

} // namespace vt::profiles
