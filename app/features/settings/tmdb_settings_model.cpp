#include "tmdb_settings_model.h"
#include "vantrel_names.h"

#include "collections.h"
#include "json_read.h"

namespace vt::settings {

TmdbSettingsModel::TmdbSettingsModel(QObject* parent)
    : TmdbSettingsModel(
          programEnv().core, [] { collections::Collections::of(programEnv()).refresh(); },
          tmdbSite(), programEnv().openUrl, parent) {}

TmdbSettingsModel::TmdbSettingsModel(CoreLink& core, Refresh refreshCollections, QString site,
                                     OpenUrl openUrl, QObject* parent)
    : QObject(parent), core_(core), refreshCollections_(std::move(refreshCollections)),
      site_(std::move(site)), openUrl_(std::move(openUrl)) {}

void TmdbSettingsModel::start() {
    if (started_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    core_.on(names::event::plenwick, [this, alive](const QJsonValue&) {
        if (!alive.expired()) emit changed();
    });
    load(nullptr);
}

void TmdbSettingsModel::load(std::function<void()> then) {
    std::weak_ptr<bool> alive = alive_;
    core_.call(names::cmd::tmdb_status, {},
               [this, alive, then = std::move(then)](tl::expected<QJsonValue, QString> reply) {
                   if (alive.expired()) return;
                   // A failed status leaves the line as it was ("Checking…" at first).
                   if (reply && reply->isObject()) status_ = reply->toObject();
                   if (then) then();
                   emit changed();
               });
}

bool TmdbSettingsModel::connected() const {
    return status_ && status_->value("hasKey").toBool(false) == true;
}

QString TmdbSettingsModel::statusLine() const {
    if (!status_) return QString::fromUtf8("Checking…");
    if (connected())
        return QString::fromUtf8("Connected · key ending in ") +
               status_->value("ending").toString();
    return QStringLiteral("Not connected");
}

QString TmdbSettingsModel::saveLabel() const {
    return busy_ ? QString::fromUtf8("Checking…") : QStringLiteral("Save");
}

QString TmdbSettingsModel::removeLabel() const {
    return busy_ ? QString::fromUtf8("Removing…") : QStringLiteral("Remove");
}

QString TmdbSettingsModel::addLabel() const {
    return connected() ? QStringLiteral("Change key") : QStringLiteral("Add TMDB key");
}

QString TmdbSettingsModel::fieldHint() const {
    return "From " + webDomain(site_) + QString::fromUtf8(" › Settings › API");
}

QString TmdbSettingsModel::note() const {
    QString text = "A TMDB key is free: sign in at " + webDomain(site_) +
                   QString::fromUtf8(", open Settings › API and request one.");
    // Only a PC signed in to its Vantrel account shares the key with the other devices.
    if (json::isTrue(core_.last(names::event::plenwick).toObject().value("signedIn")))
        text += QStringLiteral(
            " It's saved to your Vantrel account, so Vantrel on your other devices uses it too.");
    return text;
}

void TmdbSettingsModel::edit() {
    editing_ = true;
    emit changed();
}

void TmdbSettingsModel::cancel() {
    editing_ = false;
    error_.clear();
    emit changed();
    emit fieldCleared();
}

void TmdbSettingsModel::save(const QString& key) {
    if (busy_) return;
    busy_ = true;
    error_.clear();
    emit changed();
    std::weak_ptr<bool> alive = alive_;
    core_.call(
        names::cmd::tmdb_setKey, {{"key", key}},
        [this, alive, refresh = refreshCollections_](tl::expected<QJsonValue, QString> reply) {
            // The rails depend on the key, whether or not the page is still shown.
            if (reply && refresh) refresh();
            if (alive.expired()) return;
            if (!reply) {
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
