#pragma once
// AccountSettingsModel: the Account page. Its two panels show only the latest "plenwick" and
// "stremio" states and change them only by sending commands; every outcome comes back as the
// next state. A 15-second tick keeps the "last synced" lines current; it changes a line only
// when its text changes.

#include "features/settings/link_code_model.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::settings {

// The account service's panel: signed in, signed out, or the link view.
class VantrelPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AccountSettingsModel")
    // The account: "signedIn", "signedOut" or "link", and who is signed in.
    Q_PROPERTY(QString body READ body NOTIFY accountChanged)
    Q_PROPERTY(QString eyebrow READ eyebrow CONSTANT)
    Q_PROPERTY(QString avatarName READ avatarName NOTIFY accountChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)
    // The last failure and how the status line shows it.
    Q_PROPERTY(bool statusOn READ statusOn NOTIFY errorChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusChanged)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY errorChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString signedInNote READ signedInNote CONSTANT)
    Q_PROPERTY(QString signedOutText READ signedOutText CONSTANT)
    Q_PROPERTY(vt::settings::LinkCodeModel* link READ link CONSTANT)

  public:
    VantrelPanelModel(CoreLink& core, InputClock& clock, LinkCodeModel::WallClock now,
                      QString accountBase, OpenUrl openUrl, QObject* parent = nullptr);

    void setState(const QJsonObject& state);
    // The 15-second redraw.
    void tick();

    QString body() const;
    QString eyebrow() const { return QString::fromUtf8("Vantrel account · ") + domain_; }
    QString avatarName() const;
    QString displayName() const;
    QString email() const;
    bool statusOn() const { return error().isEmpty(); }
    QString statusLine() const { return status_; }
    bool statusIsError() const;
    QString error() const;
    QString signedInNote() const;
    QString signedOutText() const;
    LinkCodeModel* link() { return &link_; }

    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void signOut();
    // "Link this computer" and "New code".
    Q_INVOKABLE void startLink();
    Q_INVOKABLE void cancelLink();

  signals:
    void accountChanged();
    void errorChanged();
    void statusChanged();

  private:
    bool signedIn() const;
    QString makeStatus() const;
    void refreshStatus();

    CoreLink& core_;
    LinkCodeModel::WallClock now_;
    QString domain_;
    QJsonObject state_;
    QString status_;
    LinkCodeModel link_;
    QVariantList accountTold_;
    QVariantList errorTold_;
};

// The Stremio panel: connected, or the sign-in form.
class StremioPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AccountSettingsModel")
    // The account.
    Q_PROPERTY(bool connected READ connected NOTIFY accountChanged)
    Q_PROPERTY(QString account READ account NOTIFY accountChanged)
    // The last failure and how the status line shows it.
    Q_PROPERTY(bool statusOn READ statusOn NOTIFY errorChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusChanged)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY errorChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // A sign-in or sync under way.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString signInLabel READ signInLabel NOTIFY busyChanged)
    Q_PROPERTY(QString emailHint READ emailHint CONSTANT)

  public:
    StremioPanelModel(CoreLink& core, LinkCodeModel::WallClock now, QObject* parent = nullptr);

    void setState(const QJsonObject& state);
    void tick() { refreshStatus(); }

    bool connected() const;
    QString account() const;
    bool statusOn() const { return error().isEmpty(); }
    QString statusLine() const { return status_; }
    bool statusIsError() const { return !busy() && !error().isEmpty(); }
    QString error() const;
    bool busy() const;
    QString signInLabel() const;
    QString emailHint() const { return QStringLiteral("you@example.com"); }

    // Sends "stremio.login" with the trimmed e-mail and the password as typed; nothing when
    // either is empty or a sign-in runs.
    Q_INVOKABLE void login(const QString& email, const QString& password);
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void disconnect();

  signals:
    void accountChanged();
    void errorChanged();
    void busyChanged();
    void statusChanged();

  private:
    QString makeStatus() const;
    void refreshStatus();

    CoreLink& core_;
    LinkCodeModel::WallClock now_;
    QJsonObject state_;
    QString status_;
    QVariantList accountTold_;
    QVariantList errorTold_;
    QVariantList busyTold_;
};

class AccountSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vt::settings::VantrelPanelModel* vantrel READ vantrel CONSTANT)
    Q_PROPERTY(vt::settings::StremioPanelModel* stremio READ stremio CONSTANT)

  public:
    static constexpr int kRedrawMs = 15000;

    explicit AccountSettingsModel(QObject* parent = nullptr);
    // accountBase: the account service's web address (PLENWICK_ACCOUNT), without a "/" at the
    // end; its account page is accountBase + "/account".
    AccountSettingsModel(CoreLink& core, InputClock& clock, LinkCodeModel::WallClock now,
                         QString accountBase, OpenUrl openUrl, QObject* parent = nullptr);
    ~AccountSettingsModel() override;

    // Follows both states from their last values on and starts the redraw; once.
    Q_INVOKABLE void start();

    VantrelPanelModel* vantrel() { return &vantrel_; }
    StremioPanelModel* stremio() { return &stremio_; }

  private:
    CoreLink& core_;
    InputClock& clock_;
    VantrelPanelModel vantrel_;
    StremioPanelModel stremio_;
    int redraw_ = 0;
    bool started_ = false;
    Alive alive_ = makeAlive();
};

} // namespace vt::settings
