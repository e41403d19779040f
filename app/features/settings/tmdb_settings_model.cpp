/*
 * Backs the page where the user stores a TMDB key. An inner key panel model asks for, saves and
 * removes the key; this model gives it the page's texts and commands. The panel's change signals
 * and the core's account event all end in tell(), which compares the present values with those
 * last told and emits only for the groups that differ. Construction records the first values, and
 * start() then subscribes and asks for the status.
 */
#include "features/settings/tmdb_settings_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/collections/collections.h"

namespace vt::settings {

namespace {

// The values fill KeyInfo by position, so their order has to follow its fields.
KeyInfo tmdbKey(const QString& site, TmdbSettingsModel::Refresh refreshCollections) {
    return {QString(),
            QStringLiteral("TMDB"),
            QString::fromUtf8("Connected · key ending in "),
            QString(),
            QStringLiteral("Not connected"),
            QString(),
            "From " + webDomain(site) + QString::fromUtf8(" › Settings › API"),
            QStringLiteral("Add TMDB key"),
            site + QStringLiteral("/settings/api"),
            QLatin1String(names::cmd::tmdb_status),
            QLatin1String(names::cmd::tmdb_setKey),
            std::move(refreshCollections)};
}

} // namespace

// Delegates with the program's own environment; the lambda looks the collections up when it runs,
// not at construction.
TmdbSettingsModel::TmdbSettingsModel(QObject* parent)
    : TmdbSettingsModel(
          programEnv().core, [] { collections::Collections::of(programEnv()).refresh(); },
          tmdbSite(), programEnv().openUrl, parent) {}

// site_ is declared before key_, so it is filled when tmdbKey() reads it; the parameter has been
// moved from by then.
TmdbSettingsModel::TmdbSettingsModel(CoreLink& core, Refresh refreshCollections, QString site,
                                     OpenUrl openUrl, QObject* parent)
    : QObject(parent), core_(core), site_(std::move(site)),
      key_(core, std::move(openUrl), tmdbKey(site_, std::move(refreshCollections))) {
    connect(&key_, &KeyPanelModel::keyChanged, this, &TmdbSettingsModel::tell);
    connect(&key_, &KeyPanelModel::formChanged, this, &TmdbSettingsModel::tell);
    connect(&key_, &KeyPanelModel::fieldCleared, this, &TmdbSettingsModel::fieldCleared);
    // Nobody outside can be connected yet, so this only sets the values later calls compare
    // against.
    tell();
}

void TmdbSettingsModel::start() {
    // A second run would register a second handler with the core.
    if (started_) return;
    started_ = true;
    // The core keeps the handler, so it checks this weak reference before it touches the object.
    std::weak_ptr<bool> alive = alive_;
    core_.on(names::event::plenwick, [this, alive](const QJsonValue&) {
        if (!alive.expired()) tell();
    });
    key_.start();
}

QString TmdbSettingsModel::statusLine() const {
    // A failed status leaves the line as it was ("Checking…" at first).
    return key_.answered() ? key_.headerLine() : QString::fromUtf8("Checking…");
}

// Built anew on each call from the last account event; without an object there, signedIn is not
// found and the sharing sentence stays out.
QString TmdbSettingsModel::note() const {
    QString text = "A TMDB key is free: sign in at " + webDomain(site_) +
                   QString::fromUtf8(", open Settings › API and request one.");
    // Only a PC signed in to its Vantrel account shares the key with the other devices.
    if (json::isTrue(core_.last(names::event::plenwick).toObject().value("signedIn")))
        text += QStringLiteral(
            " It's saved to your Vantrel account, so Vantrel on your other devices uses it too.");
    return text;
}

void TmdbSettingsModel::tell() {
    // The first status, for example, moves statusLine() off "Checking…", so keyChanged goes out
    // while an unchanged form stays silent.
    if (changedSince(keyTold_, QVariantList{connected(), statusLine(), addLabel()}))
        emit keyChanged();
    if (changedSince(formTold_,
                     QVariantList{editing(), busy(), error(), saveLabel(), removeLabel()}))
        emit formChanged();
    if (changedSince(noteTold_, note())) emit noteChanged();
}

} // namespace vt::settings
