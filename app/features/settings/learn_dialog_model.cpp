/*
 * Guides the user through binding a remote's buttons. RemoteInput reports presses to onButton(),
 * which binds them to the current step's main action or, once the steps are done, hands them to a
 * picker whose answer comes back through bind(). open_ and busy_ decide whether a press is taken,
 * and a reply counts only while the alive_ flag it was sent under still holds. The input and
 * device id must be set before open(), as their setters do nothing while the dialog is open.
 */
#include "features/settings/learn_dialog_model.h"

#include "features/settings/remote_rows.h"
#include "frame/told.h"
#include "input/remote_command.h"
#include "input/remote_input.h"

namespace vt::settings {
namespace {

std::optional<input::RemoteCommand> command(const QVariant& name) {
    return input::commandByName(name.toString());
}

} // namespace

LearnDialogModel::LearnDialogModel(QObject* parent) : QObject(parent) {
    tell(); // the parts as they start, so the first change is the first told
}

LearnDialogModel::LearnDialogModel(input::RemoteInput& input, QObject* parent)
    : LearnDialogModel(parent) {
    setInput(&input);
}

QObject* LearnDialogModel::input() const {
    return input_;
}

void LearnDialogModel::setInput(QObject* object) {
    auto* input = qobject_cast<input::RemoteInput*>(object);
    // Swapping the input while open would leave learning running on the old one, since close()
    // stops only the current input_.
    if (input == input_ || open_) return;
    if (input_) disconnect(input_, nullptr, this, nullptr);
    input_ = input;
    if (input_) {
        connect(input_, &input::RemoteInput::learned, this, &LearnDialogModel::onButton);
        // A device list change can rename the remote, which moves title().
        connect(input_, &input::RemoteInput::devicesChanged, this, &LearnDialogModel::tell);
    }
    tell();
}

LearnDialogModel::~LearnDialogModel() {
    close();
}

void LearnDialogModel::setDeviceId(const QString& id) {
    // Fixed while open, because learning was started for this id and onButton() drops presses from
    // other devices by comparing with it.
    if (id == deviceId_ || open_) return;
    deviceId_ = id;
    tell();
}

void LearnDialogModel::tell() {
    // title() is compared as well, so a renamed device is told even when the input and the id
    // stayed the same.
    if (changedSince(remoteTold_, QVariantList{QVariant::fromValue(input()), deviceId_, title()}))
        emit remoteChanged();
    if (changedSince(stepTold_, step_)) emit stepChanged();
    if (changedSince(statusTold_, QVariantList{result_, busy_})) emit statusChanged();
}

QString LearnDialogModel::title() const {
    const QVariantMap device =
        input_ ? remotes::deviceById(input_->devices(), deviceId_) : QVariantMap();
    const QString name = device.value("name").toString();
    return "Learn " + (device.isEmpty() || name.isEmpty() ? QStringLiteral("remote") : name) +
           " buttons";
}

// step_ counts from 0 and the text from 1: step_ 0 gives "Step 1 of 9" and step_ 8 gives "Step 9
// of 9". At 9 free mode begins and the text is empty.
QString LearnDialogModel::stepText() const {
    if (freeMode()) return {};
    return "Step " + QString::number(step_ + 1) + " of " + QString::number(kMainSteps);
}

QString LearnDialogModel::prompt() const {
    if (freeMode())
        return QStringLiteral("Main buttons done. Press any other button on the remote to choose "
                              "what it does, or finish.");
    // Free mode has returned above, so step_ is 0 to 8 here. The list of main buttons must hold at
    // least kMainSteps entries.
    return "Press the button you want for " + remotes::actionLabel(remotes::mainButtons()[step_]);
}

QString LearnDialogModel::result() const {
    return result_.isEmpty() ? QString() : "Got it: " + result_;
}

void LearnDialogModel::open() {
    if (open_ || deviceId_.isEmpty() || !input_) return;
    open_ = true;
    input_->startLearning(deviceId_);
}

void LearnDialogModel::close() {
    if (!open_) return;
    open_ = false;
    *alive_ = false;
    // Replies to bindings sent before this point hold the old flag and are dropped; bindings sent
    // later take the new one.
    alive_ = makeAlive();
    // input_ is a QPointer and turns null if the RemoteInput is destroyed before the dialog.
    if (input_) input_->stopLearning();
}

void LearnDialogModel::skip() {
    if (!open_ || freeMode()) return;
    ++step_;
    tell();
}

void LearnDialogModel::onButton(const QVariantMap& button) {
    if (!open_ || busy_ || button.value("id").toString() != deviceId_) return;
    const QString code = button.value("code").toString();
    const QString label = button.value("label").toString();
    if (freeMode()) {
        busy_ = true;
        picking_ = button;
        tell();
        // The picker's first chip names the button's real default, which "system" restores.
        const QVariantMap known =
            remotes::buttonByCode(remotes::deviceById(input_->devices(), deviceId_), code);
        // busy_ and picking_ are set before this signal because a directly connected page may
        // answer at once, and bind() and cancelPick() do nothing while picking_ is empty.
        emit pickRequested(label, button.value("action"), known.value("defaultAction"));
        return;
    }
    const QString target = remotes::mainButtons()[step_];
    const QString done = label + QString::fromUtf8(" → ") + remotes::actionLabel(target);
    // The button already does this, so no command is sent and there is no reply to wait for. At
    // step_ 8 the increment gives 9, which starts free mode.
    if (button.value("action").toString() == target) {
        result_ = done;
        ++step_;
        tell();
        return;
    }
    busy_ = true;
    std::weak_ptr<bool> alive = alive_;
    input_->setAction(deviceId_, code, command(target),
                      [this, alive, done](tl::expected<QJsonValue, QString> reply) {
                          // Drops the reply when the dialog was destroyed or closed after the
                          // binding was sent.
                          if (alive.expired() || !*alive.lock()) return;
                          busy_ = false;
                          // A refused binding keeps the step: the next press tries it again.
                          if (reply) {
                              result_ = done;
                              ++step_;
                          }
                          tell();
                      });
    // If the reply already came during setAction(), its own tell() has reported the values and
    // this one emits nothing.
    tell(); // busy while the reply is awaited
}

void LearnDialogModel::pickAction(const QString& name) {
    bind(name);
}

// The invalid QVariant marks a wish for the default. bind() tells it apart from a valid name that
// matches no command, which it treats as a cancel.
void LearnDialogModel::pickDefault() {
    bind(QVariant());
}

void LearnDialogModel::cancelPick() {
    // busy_ alone isn't enough: it is also set while a binding waits for its reply, and then
    // picking_ is empty and busy_ must stay.
    if (!busy_ || picking_.isEmpty()) return;
    busy_ = false;
    picking_.clear();
    tell();
}

void LearnDialogModel::bind(const QVariant& action) {
    if (!open_ || picking_.isEmpty()) return;
    // Emptying picking_ at once makes a second answer from the picker, or a late cancelPick(), do
    // nothing. busy_ stays set from onButton() until the reply, so further presses are ignored
    // meanwhile.
    const QVariantMap button = std::exchange(picking_, {});
    const auto picked = command(action);
    if (action.isValid() && !picked) { // not a command: as if cancelled
        busy_ = false;
        tell();
        return;
    }
    const QString done = button.value("label").toString() + QString::fromUtf8(" → ") +
                         (picked ? input::commandLabel(*picked) : QStringLiteral("default"));
    std::weak_ptr<bool> alive = alive_;
    input_->setAction(deviceId_, button.value("code").toString(), picked,
                      [this, alive, done](tl::expected<QJsonValue, QString> reply) {
                          if (alive.expired() || !*alive.lock()) return;
                          busy_ = false;
                          // A refused binding leaves the previous result showing. The step doesn't
                          // move in free mode, so the button can simply be pressed again.
                          if (reply) result_ = done;
                          tell();
                      });
}

} // namespace vt::settings
