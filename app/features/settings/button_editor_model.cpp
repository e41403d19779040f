/*
 * Shows the buttons of one remote and passes on the changes chosen for them, with a second model
 * for the choices in the action picker. A new input, a new device id or a change in the devices
 * all lead to follow(), which takes a fresh copy of the device and derives rows, texts and flags
 * from it. Choosing a button only emits a request; the picked action goes to the input in a later
 * call. The editor never edits its own copy, so a row changes only when follow() runs again.
 */
#include "features/settings/button_editor_model.h"

#include "features/settings/remote_rows.h"
#include "frame/told.h"
#include "input/remote_command.h"
#include "input/remote_input.h"

#include <QQmlEngine>

namespace vt::settings {
namespace {

// A null for an absent or empty value, so that QML's undefined and "" read as no action.
QVariant actionOrNull(const QVariant& value) {
    return value.isValid() && !value.isNull() && !value.toString().isEmpty() ? value : QVariant();
}

} // namespace

ButtonEditorModel::ButtonEditorModel(QObject* parent) : QObject(parent) {
    // buttons_ is a member, so the QML engine must never delete it. Without this, QML may take
    // ownership of a parentless object that a method returns to it.
    QQmlEngine::setObjectOwnership(&buttons_, QQmlEngine::CppOwnership);
    follow(); // the parts as they start, so the first change is the first told
}

ButtonEditorModel::ButtonEditorModel(input::RemoteInput& input, QObject* parent)
    : ButtonEditorModel(parent) {
    // The delegated constructor has already recorded the state without an input, so this counts as
    // a change from there.
    setInput(&input);
}

QObject* ButtonEditorModel::input() const {
    return input_;
}

void ButtonEditorModel::setInput(QObject* object) {
    // The cast gives null for null and for an object of another type; both mean no input.
    auto* input = qobject_cast<input::RemoteInput*>(object);
    if (input == input_) return;
    // Otherwise the former input's device changes would still run follow() here.
    if (input_) disconnect(input_, nullptr, this, nullptr);
    input_ = input;
    if (input_)
        connect(input_, &input::RemoteInput::devicesChanged, this, &ButtonEditorModel::follow);
    follow();
}

void ButtonEditorModel::setDeviceId(const QString& id) {
    if (id == deviceId_) return;
    deviceId_ = id;
    follow();
}

// Order matters: the texts and flags below are worked out from device_, so it is replaced first,
// and the rows are updated before any signal lets QML read them. Each group is compared on its
// own, so a renamed remote signals deviceChanged without buttonsChanged.
void ButtonEditorModel::follow() {
    device_ = input_ ? remotes::deviceById(input_->devices(), deviceId_) : QVariantMap();
    buttons_.updateRows(remotes::buttonRows(device_), "code");
    if (changedSince(remoteTold_, {QVariant::fromValue(input()), deviceId_})) emit remoteChanged();
    if (changedSince(deviceTold_, {gone(), title(), note()})) emit deviceChanged();
    if (changedSince(buttonsTold_, {canLearn(), canReset()})) emit buttonsChanged();
}

QString ButtonEditorModel::title() const {
    return gone() ? QString() : device_.value("name").toString() + " buttons";
}

QString ButtonEditorModel::note() const {
    if (gone()) return {};
    return device_.value("buttons").toList().isEmpty()
               ? QStringLiteral("No buttons yet. Press buttons on the remote or use Learn, and "
                                "they show up here.")
               : QStringLiteral("Choose a button to change what it does.");
}

// A remote that is known but not connected can still be shown and edited, but not taught. A
// missing "connected" reads as false.
bool ButtonEditorModel::canLearn() const {
    return !gone() && device_.value("connected").toBool();
}

bool ButtonEditorModel::canReset() const {
    return !gone() && device_.value("customized").toBool();
}

// Looks the code up in the current copy of the device, so a button that has since disappeared asks
// for nothing. An action the button lacks goes out as an invalid QVariant.
void ButtonEditorModel::choose(const QString& code) {
    const QVariantMap button = remotes::buttonByCode(device_, code);
    if (button.isEmpty()) return;
    emit pickRequested(code, button.value("label").toString(), button.value("action"),
                       button.value("defaultAction"));
}

// A name that is no known command sends nothing. The button is addressed by device id and code,
// not by its row, so a reordered list can't redirect the change.
void ButtonEditorModel::pickAction(const QString& code, const QString& name) {
    const auto command = input::commandByName(name);
    if (!command || gone()) return;
    // A refusal shows nothing: the row keeps what the core last reported.
    input_->setAction(deviceId_, code, command, [](auto) {});
}

void ButtonEditorModel::pickDefault(const QString& code) {
    if (gone()) return;
    // The same request as in pickAction(), but with no command in it, which sets this apart from
    // choosing the action that happens to be the default.
    input_->setAction(deviceId_, code, std::nullopt, [](auto) {});
}

void ButtonEditorModel::reset() {
    // Checked here as well as in the view, so a call for a remote without changes sends nothing.
    if (canReset()) input_->reset(deviceId_);
}

void ActionPickerModel::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    emit labelChanged();
}

void ActionPickerModel::setAction(const QVariant& action) {
    // Normalized before the comparison, so going from undefined to "" is no change and sends no
    // signal.
    QVariant next = actionOrNull(action);
    if (next == action_) return;
    action_ = std::move(next);
    emit actionChanged();
}

void ActionPickerModel::setDefaultAction(const QVariant& action) {
    QVariant next = actionOrNull(action);
    if (next == defaultAction_) return;
    defaultAction_ = std::move(next);
    emit defaultActionChanged();
}

QString ActionPickerModel::title() const {
    return "What should \"" + label_ + "\" do?";
}

// A default that is missing or does nothing gives "Default (nothing)"; one labelled "Back" gives
// "Default (Back)".
QString ActionPickerModel::defaultChip() const {
    return "Default (" +
           (remotes::doesSomething(defaultAction_) ? remotes::actionLabel(defaultAction_)
                                                   : QStringLiteral("nothing")) +
           ")";
}

// Marks the chip whose name equals the current action exactly. With no action set, or one that
// isn't offered, no chip is selected.
QVariantList ActionPickerModel::chips() const {
    QVariantList out;
    const QString current = action_.toString();
    for (const QString& name : remotes::offeredActions())
        out << QVariantMap{{"name", name},
                           {"label", remotes::actionLabel(name)},
                           {"selected", action_.isValid() && name == current}};
    return out;
}

} // namespace vt::settings
