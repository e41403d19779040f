/*
 * Collects a PIN digit by digit and sends it with a command chosen beforehand. submitTo() has to
 * come before the fourth digit, because press() calls submit() on that digit, and submit() reads
 * the stored command and arguments.
 */
#include "features/settings/pin_dialog_model.h"

namespace vt::settings {

PinDialogModel::PinDialogModel(QObject* parent) : PinDialogModel(programEnv().core, parent) {}

PinDialogModel::PinDialogModel(CoreLink& core, QObject* parent) : QObject(parent), core_(core) {}

void PinDialogModel::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    emit changed();
}

void PinDialogModel::submitTo(const QString& command, const QJsonObject& args) {
    command_ = command;
    args_ = args;
}

void PinDialogModel::press(const QString& label) {
    if (busy_) return;
    if (label == QString::fromUtf8(kBackspace)) {
        if (digits_.isEmpty()) return;
        digits_.chop(1);
        emit changed();
        return;
    }
    // The range test takes ASCII digits alone; other Unicode digits are dropped.
    if (label.size() != 1 || label.at(0).unicode() < '0' || label.at(0).unicode() > '9') return;
    if (digits_.size() >= kLength) return;
    digits_ += label;
    error_.clear();
    emit changed();
    if (digits_.size() == kLength) submit();
}

bool PinDialogModel::onKey(int key, const QString& text) {
    if (key == Qt::Key_Backspace) {
        press(QString::fromUtf8(kBackspace));
        return true;
    }
    if (text.size() == 1 && text.at(0).unicode() >= '0' && text.at(0).unicode() <= '9') {
        press(text);
        return true;
    }
    return false;
}

void PinDialogModel::submit() {
    busy_ = true;
    emit changed();
    // "pin" goes into a copy, so args_ stays without it and a retry starts from the same
    // arguments.
    QJsonObject args = args_;
    args.insert("pin", digits_);
    std::weak_ptr<bool> alive = alive_;
    core_.call(command_, args, [this, alive](tl::expected<QJsonValue, QString> reply) {
        // The reply can come after the model is gone, so this test stands before the first use of
        // a member.
        if (alive.expired()) return;
        busy_ = false;
        if (reply) {
            emit changed();
            emit accepted();
            return;
        }
        error_ = reply.error().isEmpty() ? QStringLiteral("Something went wrong.") : reply.error();
        digits_.clear();
        emit changed();
    });
}

} // namespace vt::settings
