#pragma once
// DebridSettingsModel: the debrid page. The services and their accounts come only from the
// "debrid" state; each service has one DebridPanelModel, kept by its id, so a new event
// updates the panels in place and keeps each one's mode, message and code.

#include "features/settings/code_view_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

namespace vt::settings {

class DebridPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by DebridSettingsModel")
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString displayName READ displayName NOTIFY serviceChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY serviceChanged)
    Q_PROPERTY(QString accountLine READ accountLine NOTIFY serviceChanged)
    Q_PROPERTY(bool premium READ premium NOTIFY serviceChanged)
    Q_PROPERTY(bool codeSignIn READ codeSignIn NOTIFY serviceChanged)
    // "idle", "code" or "enterKey".
    Q_PROPERTY(QString mode READ mode NOTIFY statusChanged)
    Q_PROPERTY(QString message READ message NOTIFY statusChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY statusChanged)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY statusChanged)
    Q_PROPERTY(QString keyLabel READ keyLabel NOTIFY keyTextsChanged)
    Q_PROPERTY(QString keyHint READ keyHint NOTIFY keyTextsChanged)
    Q_PROPERTY(QString keyNote READ keyNote NOTIFY keyTextsChanged)
    Q_PROPERTY(vt::settings::CodeViewModel* codeView READ codeView CONSTANT)

  public:
    DebridPanelModel(CoreLink& core, InputClock& clock, CodeViewModel::WallClock now,
                     OpenUrl openUrl, QString id, QObject* parent = nullptr);

    void setService(const QJsonObject& service);

    QString id() const { return id_; }
    QString displayName() const { return service_.value("displayName").toString(); }
    bool connected() const { return service_.value("account").isObject(); }
    QString accountLine() const;
    // Only false counts as not premium.
    bool premium() const;
    bool codeSignIn() const { return service_.value("codeSignIn").toBool(false); }
    QString mode() const { return mode_; }
    QString message() const { return message_; }
    bool busy() const { return busy_; }
    QString saveLabel() const;
    QString keyLabel() const { return displayName() + " API key"; }
    QString keyHint() const { return "Your key from " + keyUrl(); }
    QString keyNote() const { return "Find your key at " + keyUrl() + ", then paste it here."; }
    CodeViewModel* codeView() { return &codeView_; }

    Q_INVOKABLE void disconnect();
    Q_INVOKABLE void enterKey();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void startCode();
    // Sends the text as typed; nothing while a check runs.
    Q_INVOKABLE void saveKey(const QString& key);
    Q_INVOKABLE bool openKeyPage() const;

  signals:
    // The service and its account as the core tells them.
    void serviceChanged();
    // The key form's sentences, which name the service and its key page.
    void keyTextsChanged();
    // What the panel is doing: its mode, its message and a key being checked.
    void statusChanged();
    // A key was accepted: the key box empties.
    void keyCleared();

  private:
    QString keyUrl() const { return service_.value("keyUrl").toString(); }
    void setMode(const QString& mode);
    // Emits the signal of each part whose values moved since it was last told.
    void tell();

    CoreLink& core_;
    OpenUrl openUrl_;
    QString id_;
    QJsonObject service_;
    QString mode_ = QStringLiteral("idle");
    QString message_;
    bool busy_ = false;
    CodeViewModel codeView_;
    quint64 codeRequest_ = 0; // a code asked for before "Cancel" or "New code" is dropped
    QVariantList serviceTold_;
    QVariantList keyTextsTold_;
    QVariantList statusTold_;
    Alive alive_ = makeAlive();
};

class DebridSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList panels READ panels NOTIFY panelsChanged)
    Q_PROPERTY(int connectedCount READ connectedCount NOTIFY changed)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
    Q_PROPERTY(QString note READ note CONSTANT)

  public:
    explicit DebridSettingsModel(QObject* parent = nullptr);
    DebridSettingsModel(CoreLink& core, InputClock& clock, CodeViewModel::WallClock now,
                        QString accountDomain, OpenUrl openUrl, QObject* parent = nullptr);

    // Follows "debrid" from its last value on; once.
    Q_INVOKABLE void start();
    void setServices(const QJsonArray& services);

    QVariantList panels() const;
    DebridPanelModel* panel(const QString& id) const;
    int connectedCount() const;
    QString countLine() const;
    QString note() const;

  signals:
    void changed();
    void panelsChanged();

  private:
    CoreLink& core_;
    InputClock& clock_;
    CodeViewModel::WallClock now_;
    QString accountDomain_;
    OpenUrl openUrl_;
    std::vector<std::unique_ptr<DebridPanelModel>> panels_;
    bool started_ = false;
    Alive alive_ = makeAlive();
};

} // namespace vt::settings
