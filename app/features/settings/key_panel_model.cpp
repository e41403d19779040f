/*
 * Shows, stores and removes one service key through a status command and a set command. Methods
 * change the fields and then call tell(), which compares them with what was last told and emits
 * only the signals whose values moved. A save that went through hands over to load() for a fresh
 * status, and the panel stays busy until that answers. Replies may arrive after the panel is
 * destroyed, so they check a weak reference to alive_ before touching it.
 */
#include "features/settings/key_panel_model.h"

#include "bridge/json_read.h"
#include "frame/told.h"

namespace vt::settings {

KeyPanelModel::KeyPanelModel(CoreLink& core, OpenUrl openUrl, KeyInfo info, QObject* parent)
    : QObject(parent), core_(core), openUrl_(std::move(openUrl)), info_(std::move(info)) {
    // Records the starting values as told. Nothing can be connected yet, so the signals emitted
    // here reach no one.
    tell();
}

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
                   // Runs after a failed status too, so the busy state of a save ends either way.
                   // Coming before tell(), it lets the new status and the end of busy be told in
                   // one pass.
                   if (then) then();
                   tell();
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
    tell();
}

// A save already sent isn't called back: busy_ stays set and its reply is handled as usual.
void KeyPanelModel::cancel() {
    editing_ = false;
    error_.clear();
    tell();
    emit fieldCleared();
}

void KeyPanelModel::save(const QString& key) {
    if (busy_) return;
    busy_ = true;
    error_.clear();
    tell();
    std::weak_ptr<bool> alive = alive_;
    core_.call(info_.setCommand, {{"key", key}},
               [this, alive, afterSet = info_.afterSet](tl::expected<QJsonValue, QString> reply) {
                   // The callback holds its own copy of afterSet, so this can run before the alive
                   // check without reading info_ of a destroyed panel.
                   if (reply && afterSet) afterSet();
                   if (alive.expired()) return;
                   if (!reply) {
                       // The typed key stays in the field to be corrected.
                       error_ = reply.error();
                       busy_ = false;
                       tell();
                       return;
                   }
                   editing_ = false;
                   emit fieldCleared();
                   tell();
                   // Busy lasts until the new status is in.
                   load([this] { busy_ = false; });
               });
}

void KeyPanelModel::tell() {
    // Whether a status came in shows on the TMDB page ("Checking…"), so it moves the key part.
    if (changedSince(keyTold_, {answered(), hasKey(), headerLine(), editLabel()}))
        emit keyChanged();
    if (changedSince(formTold_, {editing_, busy_, error_, removeLabel(), saveLabel()}))
        emit formChanged();
}

} // namespace vt::settings
