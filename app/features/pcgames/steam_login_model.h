#pragma once
// SteamLoginModel: the Steam sign-in dialog's state. One request at a time ("pcgames.steamLogin"
// with the account name and password, or "pcgames.steamQr"), its progress from the core's
// "pcgamesLogin" events (the QR code, a Steam Guard code wanted, an approval awaited), the guard
// code handed on without waiting. The dialog closes on success (finished). The password is only
// passed through to the core, never kept, shown or logged. When the model goes while a request
// runs, the core is told to stop the sign-in.
//
// QML: SteamLoginModel { onFinished: dialog closes }; signIn(name, password), useQrCode(),
// sendGuard(code).

#include "frame/feature_env.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::pcgames {

class SteamLoginModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The request: running, by QR code, how it failed.
    Q_PROPERTY(bool running READ running NOTIFY requestChanged)
    Q_PROPERTY(bool qrMode READ qrMode NOTIFY requestChanged)
    Q_PROPERTY(QString error READ error NOTIFY requestChanged)
    // What the core said of it since: the QR code, the step, the guard code wanted.
    Q_PROPERTY(QString qrAddress READ qrAddress NOTIFY progressChanged)
    Q_PROPERTY(QString status READ status NOTIFY progressChanged)
    Q_PROPERTY(QString guardKind READ guardKind NOTIFY progressChanged)

  public:
    explicit SteamLoginModel(QObject* parent = nullptr);
    explicit SteamLoginModel(FeatureEnv& env, QObject* parent = nullptr);
    ~SteamLoginModel() override;

    bool running() const { return running_; }
    bool qrMode() const { return qrMode_; }
    QString qrAddress() const { return qrAddress_; }
    QString status() const { return status_; }
    QString guardKind() const { return guardKind_; }
    QString error() const { return error_; }

    // The account name is sent trimmed, the password exactly as typed.
    Q_INVOKABLE void signIn(const QString& username, const QString& password);
    Q_INVOKABLE void useQrCode();
    Q_INVOKABLE void sendGuard(const QString& code);

    // One "pcgamesLogin" event.
    void onLoginEvent(const QJsonObject& event);

  signals:
    void requestChanged();
    void progressChanged();
    void finished();

  private:
    void run(const QString& command, const QJsonObject& args);
    // Each group notifies when its values differ from the ones it last told.
    void tell();

    FeatureEnv& env_;
    bool running_ = false;
    bool qrMode_ = false;
    QString qrAddress_;
    QString status_;
    QString guardKind_;
    QString error_;
    QVariantList requestTold_;
    QVariantList progressTold_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::pcgames
