#include "features/settings/key_panel_model.h"

#include "bridge/json_read.h"

namespace vt::settings {

KeyPanelModel::KeyPanelModel(CoreLink& core, OpenUrl openUrl, KeyInfo info, QObject* parent)
    : QObject(parent), core_(core), openUrl_(std::move(openUrl)), info_(std::move(info)) {}

void KeyPanelModel::start() {
    if (started_) return;
    started_ = true;
    load(nullptr);
}

void KeyPanelModel::load(std::function<void()> then) {
    std::weak_ptr<bool> alive = alive_;
    core_.call(info_.statusCommand, {},
               [this, alive, then = std::move(then)](tl::expected<QJsonValue, QString> reply) {
                   if (alive.expired()) return;
                   // A failed status leaves the panel as it was (without a key at first).
                   if (reply && reply->isObject()) status_ = reply->toObject();
                   if (then) then();
                   emit changed();
               });
}

bool KeyPanelModel::hasKey() const {
    return status_ && json::isTrue(status_->value("hasKey"));
}

QString KeyPanelModel::headerLine() const {
    if (!hasKey()) return info_.withoutKey;
    return info_.withKey + status_->value("ending").toString() + info_.withKeyEnd;
}

QString KeyPanelModel::editLabel() const {
    return hasKey() ? QStringLiteral("Change key") : info_.addLabel;
}

QString KeyPanelModel::removeLabel() const {
    return busy_ ? QString::fromUtf8("Removing…") : QStringLiteral("Remove");
}

QString KeyPanelModel::saveLabel() const {
    return busy_ ? QString::fromUtf8("Checking…") : QStringLiteral("Save");
}

void KeyPanelModel::edit() {
    editing_ = true;
    emit changed();
}

void KeyPanelModel::cancel() {
    editing_ = false;
    error_.clear();
    emit changed();
    emit fieldCleared();
}

void KeyPanelModel::save(const QString& key) {
    if (busy_) return;
    busy_ = true;
    error_.clear();
    emit changed();
    std::weak_ptr<bool> alive = alive_;
    core_.call(info_.setCommand, {{"key", key}},
               [this, alive, afterSet = info_.afterSet](tl::expected<QJsonValue, QString> reply) {
                   if (reply && afterSet) afterSet();
                   if (alive.expired()) return;
                   if (!reply) {
                       // The typed key stays in the field to be corrected.
                       error_ = reply.error();
                       busy_ = false;
                       emit changed();
                       return;
                   }
                   editing_ = false;
                   emit fieldCleared();
                   emit changed();
                   // Busy lasts until the new status is in.
                   load([this] { busy_ = false; });
               });
}

} // namespace vt::settings
