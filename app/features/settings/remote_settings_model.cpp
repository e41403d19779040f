/*
 * Keeps three keyed row lists in step with the remote input's devices and the companion feed, and
 * turns the page's controls into calls on remote input, the core or the Bluetooth opener. Data
 * flows one way: a source signals, followDevices or followCompanion rebuilds its lists, and then
 * the page is told. The controls leave the rows alone. Remote input may be absent or replaced, so
 * it is checked before each use.
 */
#include "features/settings/remote_settings_model.h"

#include "features/settings/remote_rows.h"
#include "input/remote_input.h"
#include "vantrel_names.h"

#include "platform/bluetooth_settings.h"

#include <QQmlEngine>

namespace vt::settings {
namespace {

RemoteSettingsModel::OpenBluetooth desktopBluetooth() {
    // std::function needs a copyable callable, which a captured shared_ptr allows; the capture
    // also keeps the settings object alive as long as any copy of the function.
    std::shared_ptr<platform::BluetoothSettings> settings = platform::desktopBluetoothSettings();
    return [settings] { return settings->open(); };
}

} // namespace

RemoteSettingsModel::RemoteSettingsModel(QObject* parent)
    : RemoteSettingsModel(programEnv().core, companion::CompanionFeed::of(programEnv()),
                          desktopBluetooth(), parent) {}

RemoteSettingsModel::RemoteSettingsModel(CoreLink& core, input::RemoteInput& input,
                                         companion::CompanionFeed& companion,
                                         OpenBluetooth openBluetooth, QObject* parent)
    : RemoteSettingsModel(core, companion, std::move(openBluetooth), parent) {
    setInput(&input);
}

RemoteSettingsModel::RemoteSettingsModel(CoreLink& core, companion::CompanionFeed& companion,
                                         OpenBluetooth openBluetooth, QObject* parent)
    : QObject(parent), core_(core), companion_(companion),
      openBluetooth_(std::move(openBluetooth)) {
    // The lists are members of this object, so the QML engine must not claim and delete them.
    for (lists::KeyedList* list : {&remoteRows_, &otherRows_, &phoneRows_})
        QQmlEngine::setObjectOwnership(list, QQmlEngine::CppOwnership);
    // "remotes" may have been published before this model existed, and no signal would repeat
    // that.
    remotesPublished_ = !core_.last(names::event::remotes).isUndefined();
    connect(&companion_, &companion::CompanionFeed::changed, this,
            &RemoteSettingsModel::followCompanion);
    // The connection reports later changes only, so the present state is read once by hand.
    followCompanion();
}

QObject* RemoteSettingsModel::input() const {
    return input_;
}

void RemoteSettingsModel::setInput(QObject* object) {
    // An object of another type casts to null and so clears the input, just as passing null does.
    auto* input = qobject_cast<input::RemoteInput*>(object);
    if (input == input_) return;
    // Without this a replaced input would go on refreshing the page.
    if (input_) disconnect(input_, nullptr, this, nullptr);
    input_ = input;
    if (input_) {
        connect(input_, &input::RemoteInput::devicesChanged, this, [this] {
            // Set before followDevices emits devicesChanged, so readers of that signal see it.
            // Nothing sets it back, not even removing the input.
            remotesPublished_ = true;
            followDevices();
        });
        connect(input_, &input::RemoteInput::lastCommandLabelChanged, this,
                &RemoteSettingsModel::lastCommandLabelChanged);
    }
    // Also runs with no input, which empties both device lists.
    followDevices();
    emit lastCommandLabelChanged();
}

void RemoteSettingsModel::followDevices() {
    const QVariantList devices = input_ ? input_->devices() : QVariantList();
    // Both lists are updated before the signal, since noRemote and showOthers read their counts.
    remoteRows_.updateRows(remotes::remoteRows(devices), "id");
    otherRows_.updateRows(remotes::otherRows(devices), "id");
    emit devicesChanged();
}

void RemoteSettingsModel::followCompanion() {
    phoneRows_.updateRows(remotes::phoneRows(companion_.state()), "id");
    emit companionChanged();
}

QString RemoteSettingsModel::lastCommandLabel() const {
    return input_ ? input_->lastCommandLabel() : QString();
}

QString RemoteSettingsModel::phoneAppSubtitle() const {
    return remotes::phoneAppSubtitle(companion_.state());
}

QString RemoteSettingsModel::noRemoteSubtitle() {
    return QStringLiteral(
        "Pair a Bluetooth remote in your system's Bluetooth settings or plug in a "
        "USB remote receiver, then press any button on it.");
}

void RemoteSettingsModel::togglePhoneApp() {
    // The new value comes from the last known state, so two calls before that state changes send
    // the same value twice.
    core_.send(names::cmd::companion_setEnabled, {{"on", !companion_.state().enabled}});
}

void RemoteSettingsModel::forgetPhone(const QString& id) {
    core_.send(names::cmd::companion_forget, {{"id", id}});
}

void RemoteSettingsModel::notARemote(const QString& id) {
    if (input_) input_->setRemote(id, false);
}

void RemoteSettingsModel::useAsRemote(const QString& id) {
    if (input_) input_->setRemote(id, true);
}

void RemoteSettingsModel::automatic(const QString& id) {
    // An invalid QVariant is the third choice beside true and false: no decision by the user.
    if (input_) input_->setRemote(id, QVariant());
}

void RemoteSettingsModel::forget(const QString& id) {
    if (input_) input_->forget(id);
}

bool RemoteSettingsModel::openBluetoothSettings() {
    // Calling an empty std::function would throw, so a missing opener answers false.
    return openBluetooth_ && openBluetooth_();
}

} // namespace vt::settings
