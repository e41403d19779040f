/*
 * Turns the core's JSON update state into the properties an interface binds to, and sends the
 * user's install, check and put-off choices back. The whole state sits in update_, and nearly
 * every getter derives its answer from it on each read, so nothing needs to be kept in step by
 * hand. Whatever alters update_, covered_ or dismissed_ must call tell() afterwards, which signals
 * the groups whose values moved. Nothing arrives from the core until start() has run.
 */
#include "features/updates/update_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include <QtMath>

namespace vt::updates {

// core and clock are kept as references, so both must outlive the model. closeWindow may be empty,
// but relativeTime must be callable once a state carries a lastChecked time.
UpdateModel::UpdateModel(bridge::CoreLink& core, bridge::InputClock& clock,
                         RelativeTime relativeTime, CloseWindow closeWindow, QString serviceDomain,
                         QObject* parent)
    : QObject(parent), core_(core), clock_(clock), relativeTime_(std::move(relativeTime)),
      closeWindow_(std::move(closeWindow)), serviceDomain_(std::move(serviceDomain)) {
    tell(); // the starting values, told to no one yet
}

void UpdateModel::start() {
    // A second call would subscribe again and handle each event twice.
    if (started_) return;
    started_ = true;
    const QJsonValue last = core_.last(names::event::update);
    // With no object to start from, the constructor's empty state stays in place.
    if (last.isObject()) setUpdate(last.toObject());
    core_.on(names::event::update, [this](const QJsonValue& v) { setUpdate(v.toObject()); });
}

// Replaces the state whole, with no merging: a field missing from the new object falls back to its
// default, so a state without "progress" ends the download display.
void UpdateModel::setUpdate(const QJsonObject& update) {
    update_ = update;
    tell();
}

void UpdateModel::setCovered(bool covered) {
    if (covered_ == covered) return;
    covered_ = covered;
    tell();
}

void UpdateModel::tell() {
    // A download's progress moves the stage and the status line, not the release's notes.
    if (changedSince(promptTold_, {promptShown(), covered_})) emit promptChanged();
    if (changedSince(releaseTold_, {version(), currentVersion(), versionLine(), notes()}))
        emit releaseChanged();
    if (changedSince(stageTold_, {available(), ready(), installing(), checking(), progress()}))
        emit stageChanged();
    if (changedSince(statusTold_, {sentence(), error(), statusText()})) emit statusChanged();
    if (changedSince(buttonsTold_,
                     {installLabel(), panelInstallLabel(), checkLabel(), checkEnabled()}))
        emit buttonsChanged();
}

QJsonObject UpdateModel::availableMap() const {
    return update_.value("available").toObject();
}

bool UpdateModel::available() const {
    // Tests for an object because availableMap() returns an empty map for anything else, which
    // would look like a release with no version.
    return update_.value("available").isObject();
}
bool UpdateModel::ready() const {
    return update_.value("ready").toBool(false);
}
bool UpdateModel::installing() const {
    return update_.value("installing").toBool(false);
}
bool UpdateModel::checking() const {
    return update_.value("checking").toBool(false);
}
QString UpdateModel::version() const {
    return availableMap().value("version").toString();
}
QString UpdateModel::currentVersion() const {
    return update_.value("currentVersion").toString();
}
QString UpdateModel::error() const {
    return update_.value("error").toString();
}

QVariant UpdateModel::progress() const {
    const QJsonValue p = update_.value("progress");
    // An invalid QVariant means no download is running, while 0.0 is a download that has just
    // begun; callers test isValid(), not the number.
    return p.isDouble() ? QVariant(p.toDouble()) : QVariant();
}

bool UpdateModel::promptShown() const {
    if (covered_ || !available() || !(ready() || installing())) return false;
    // Putting off holds for one version: after Later on 2.1 the prompt stays hidden for 2.1, even
    // while it installs, and returns for 2.2. dismissed_ lives in memory only, so a new model
    // prompts again.
    return !dismissed_ || *dismissed_ != version();
}

QString UpdateModel::versionLine() const {
    return "Vantrel " + version() + QString::fromUtf8("  ·  you have ") + currentVersion();
}

QVariantList UpdateModel::notes() const {
    QVariantList lines;
    const QJsonValue notes = availableMap().value("notes");
    if (!notes.isString()) return lines;
    for (const QString& line : notes.toString().split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) continue;
        // Only a trailing carriage return goes; indentation stays, so an indented "•" line is not
        // marked as an item. "New\r\n\r\n• Faster" gives "New" (item false) and "• Faster" (item
        // true).
        const QString written = line.endsWith('\r') ? line.chopped(1) : line;
        lines << QVariantMap{{"text", written},
                             {"item", written.startsWith(QString::fromUtf8("•"))}};
    }
    return lines;
}

QString UpdateModel::sentence() const {
    return installing()
               ? QString::fromUtf8("Starting the installer… Vantrel closes so it can be updated.")
               : QString::fromUtf8("It's downloaded and checked. The installer opens and Vantrel "
                                   "closes while it updates.");
}

// The first match wins, so the order is the priority. An error outranks a release that is merely
// available, but gives way to one that is ready to install.
QString UpdateModel::statusText() const {
    const QString versionText = version();
    if (checking()) return "Checking " + serviceDomain_ + QString::fromUtf8("…");
    if (installing()) return "Installing " + versionText + QString::fromUtf8("…");
    if (progress().isValid()) {
        // Progress is a fraction: 0.426 reads as 43%.
        return "Downloading " + versionText + QString::fromUtf8(" · ") +
               QString::number(qRound(progress().toDouble() * 100)) + "%";
    }
    if (available() && ready())
        return "Version " + versionText + " is ready to install · you have " + currentVersion();
    if (!error().isEmpty()) return error();
    if (available()) return "Version " + versionText + " is available";
    const QJsonValue checked = update_.value("lastChecked");
    // A missing, non-numeric or below 1 time counts as never checked.
    const qint64 lastChecked = checked.isDouble() ? static_cast<qint64>(checked.toDouble()) : 0;
    if (lastChecked < 1) return "Version " + currentVersion();
    return "Version " + currentVersion() + " is the newest · checked " + relativeTime_(lastChecked);
}

QString UpdateModel::installLabel() const {
    return installing() ? QString::fromUtf8("Installing…") : QStringLiteral("Install now");
}

QString UpdateModel::panelInstallLabel() const {
    return installing() ? QString::fromUtf8("Installing…") : "Install " + version();
}

QString UpdateModel::checkLabel() const {
    return checking() ? QString::fromUtf8("Checking…") : QStringLiteral("Check for updates");
}

bool UpdateModel::checkEnabled() const {
    return !checking() && !progress().isValid();
}

void UpdateModel::install() {
    // Sets no state here: installing() turns true only when the core's own update says so.
    core_.call(names::cmd::update_install, QJsonObject{},
               [this](tl::expected<QJsonValue, QString> reply) {
                   if (!reply) return; // the core reports install failures through the update state
                   clock_.startTimer(600, false, [this] {
                       if (closeWindow_) closeWindow_();
                   });
               });
}

void UpdateModel::later() {
    if (!available()) return;
    // The available() guard above keeps an empty version from being recorded as put off.
    dismissed_ = version();
    tell();
}

void UpdateModel::check() {
    core_.send(names::cmd::update_check, QJsonObject{});
}

} // namespace vt::updates
