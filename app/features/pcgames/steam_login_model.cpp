/*
 * Runs one Steam sign-in for a dialog, by password or by QR code, and turns what the core says
 * into texts to show. signIn() and useQrCode() both go through run(), whose reply settles the
 * outcome, while the store's login events reach onLoginEvent() and fill in the steps between. A
 * guard event is what lets sendGuard() pass a code on. Changes to the shown fields end in tell(),
 * which raises the signals.
 */
#include "features/pcgames/steam_login_model.h"

#include "bridge/json_read.h"
#include "features/pcgames/pc_games_store.h"
#include "frame/told.h"
#include "vantrel_names.h"

namespace vt::pcgames {

SteamLoginModel::SteamLoginModel(QObject* parent) : SteamLoginModel(programEnv(), parent) {}

SteamLoginModel::SteamLoginModel(FeatureEnv& env, QObject* parent) : QObject(parent), env_(env) {
    // The connection goes with the model: the dialog stops listening as it closes.
    connect(&PcGamesStore::of(env_), &PcGamesStore::logins, this, &SteamLoginModel::onLoginEvent);
    tell(); // the starting values, told to no one yet
}

SteamLoginModel::~SteamLoginModel() {
    *alive_ = false;
    // The reply clears running_, so a sign-in that has already ended sends no cancel.
    if (running_) env_.core.send(names::cmd::pcgames_cancelLogin, {});
}

void SteamLoginModel::signIn(const QString& username, const QString& password) {
    if (running_ || qrMode_) return;
    run(names::cmd::pcgames_steamLogin, {{"username", username.trimmed()}, {"password", password}});
}

void SteamLoginModel::useQrCode() {
    if (running_ || qrMode_) return;
    qrMode_ = true;
    run(names::cmd::pcgames_steamQr, {});
}

void SteamLoginModel::sendGuard(const QString& code) {
    // Empty means no code is wanted. It is cleared below once a code goes out, so a second press
    // sends nothing until another guard event.
    if (guardKind_.isEmpty()) return;
    env_.core.call(names::cmd::pcgames_steamGuard, {{"code", code.trimmed()}}, [](auto) {});
    guardKind_.clear();
    status_ = QStringLiteral("Checking the code…");
    tell();
}

void SteamLoginModel::run(const QString& command, const QJsonObject& args) {
    running_ = true;
    error_.clear();
    status_.clear();
    // A kind left from an earlier try would let sendGuard() send a code nobody asked for.
    guardKind_.clear();
    tell();
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(command, args, [this, alive](tl::expected<QJsonValue, QString> r) {
        // The reply can come after the dialog has closed. alive_ goes with the model, so this
        // check must stand before any member is touched.
        if (alive.expired()) return;
        running_ = false;
        if (r) {
            // Told before finished(), on which the dialog closes.
            tell();
            emit finished();
            return;
        }
        qrAddress_.clear();
        // The core fails a sign-in that the dialog's closing stopped with "cancelled".
        error_ = r.error().contains(QLatin1String("cancelled")) ? QString() : r.error();
        tell();
    });
}

void SteamLoginModel::tell() {
    if (changedSince(requestTold_, {running_, qrMode_, error_})) emit requestChanged();
    if (changedSince(progressTold_, {qrAddress_, status_, guardKind_})) emit progressChanged();
}

void SteamLoginModel::onLoginEvent(const QJsonObject& event) {
    const QString kind = event.value(QStringLiteral("event")).toString();
    if (kind == QLatin1String("qr")) {
        qrAddress_ = json::text(event.value(QStringLiteral("url")));
        status_ = QStringLiteral("Scan this with the Steam app on your phone.");
    } else if (kind == QLatin1String("qrScanned")) {
        status_ = QStringLiteral("Scanned. Approve the sign-in in the Steam app.");
    } else if (kind == QLatin1String("guard")) {
        guardKind_ = json::text(event.value(QStringLiteral("kind")));
        // A code is wanted even when the event names no kind, and an empty one would make
        // sendGuard() drop it.
        if (guardKind_.isEmpty()) guardKind_ = QStringLiteral("device");
        status_ = guardKind_ == QLatin1String("email")
                      ? QStringLiteral("Enter the Steam Guard code Steam emailed you.")
                      : QStringLiteral("Enter the code from the Steam app.");
    } else if (kind == QLatin1String("confirm")) {
        status_ = json::text(event.value(QStringLiteral("message")));
        if (status_.isEmpty()) status_ = QStringLiteral("Approve the sign-in in the Steam app.");
    } else {
        return;
    }
    tell();
}

} // namespace vt::pcgames
