#pragma once
// IntegrationSettingsModel: the Integrations page. The Trakt and SIMKL panels show the latest
// "trakt" and "simkl" states; the MDBList and Gemini key panels ask the core for their key's
// status themselves; the Discord row shows the "discord" setting when "integrations.info"
// says this build can show a Discord status. A failed connect keeps its text with the service
// that failed, until the next "Connect".

#include "features/settings/key_panel_model.h"
#include "features/settings/settings_seams.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace vt::settings {

// The fixed texts and addresses of one scrobbling service.
struct ServiceInfo {
    QString id; // "trakt", "simkl": the state's name and the commands' prefix
    QString name;
    QString icon;
    QString description;
    QString activationPage; // where a code is entered when it carries no address
    // The service's state event and its commands.
    const char* event;
    const char* connect;
    const char* sync;
    const char* disconnect;
    const char* cancel;
};

class ServicePanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by IntegrationSettingsModel")
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString icon READ icon CONSTANT)
    // "notSetUp", "code", "connected" or "connect".
    Q_PROPERTY(QString body READ body NOTIFY accountChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY accountChanged)
    Q_PROPERTY(QString headerLine READ headerLine NOTIFY accountChanged)
    Q_PROPERTY(QString notSetUpText READ notSetUpText CONSTANT)
    Q_PROPERTY(QString connectLabel READ connectLabel CONSTANT)
    Q_PROPERTY(bool syncEnabled READ syncEnabled NOTIFY accountChanged)
    Q_PROPERTY(QString codeUrl READ codeUrl NOTIFY codeChanged)
    Q_PROPERTY(QString goToLine READ goToLine NOTIFY codeChanged)
    Q_PROPERTY(QString userCode READ userCode NOTIFY codeChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

  public:
    using WallClock = std::function<qint64()>;
    // The failure of the last connect, and which service it came from.
    struct ConnectError {
        QString service;
        QString text;
    };

    // connect: "Connect <name>", run by the page (it keeps the error).
    using Connect = std::function<void(ServicePanelModel&)>;

    ServicePanelModel(CoreLink& core, WallClock now, OpenUrl openUrl, ServiceInfo info,
                      const ConnectError& pageError, Connect connect, QObject* parent = nullptr);

    void setState(const QJsonObject& state);
    // The page's connect error changed.
    void pageErrorChanged() { tell(); }

    QString id() const { return info_.id; }
    const ServiceInfo& info() const { return info_; }
    QString name() const { return info_.name; }
    QString icon() const { return info_.icon; }
    QString body() const;
    bool connected() const { return isTrue("connected"); }
    QString headerLine() const;
    QString notSetUpText() const {
        return info_.name + QStringLiteral(" isn't set up in this build yet.");
    }
    QString connectLabel() const { return "Connect " + info_.name; }
    bool syncEnabled() const { return !isTrue("syncing"); }
    // The pending code's address (for the QR code and the browser), and as it is typed.
    QString codeUrl() const;
    QString goToLine() const;
    QString userCode() const;
    // The state's error, else the page's connect error when it came from this service.
    QString error() const;

    Q_INVOKABLE void connectService() { connect_(*this); }
    Q_INVOKABLE void sync();
    Q_INVOKABLE void disconnect();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE bool openInBrowser() const;

  signals:
    // The connection: which body shows, the account's line and whether a sync can start.
    void accountChanged();
    // The pending code and where it is entered.
    void codeChanged();
    void errorChanged();

  private:
    bool isTrue(const char* key) const;
    // Emits the signal of each part whose values moved since it was last told.
    void tell();
    QJsonObject code() const { return state_.value("code").toObject(); }

    CoreLink& core_;
    WallClock now_;
    OpenUrl openUrl_;
    ServiceInfo info_;
    const ConnectError& pageError_;
    Connect connect_;
    QJsonObject state_;
    QVariantList accountTold_;
    QVariantList codeTold_;
    QString errorTold_;
};

class IntegrationSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vt::settings::ServicePanelModel* trakt READ trakt CONSTANT)
    Q_PROPERTY(vt::settings::ServicePanelModel* simkl READ simkl CONSTANT)
    Q_PROPERTY(vt::settings::KeyPanelModel* mdblist READ mdblist CONSTANT)
    Q_PROPERTY(vt::settings::KeyPanelModel* gemini READ gemini CONSTANT)
    Q_PROPERTY(bool discordAvailable READ discordAvailable NOTIFY discordChanged)
    Q_PROPERTY(bool discordOn READ discordOn NOTIFY discordChanged)
    Q_PROPERTY(QString discordSubtitle READ discordSubtitle NOTIFY discordChanged)

  public:
    // The web addresses the page names or opens.
    struct Sites {
        QString traktActivate;
        QString simklActivate;
        QString mdblist;  // MDBList's web site; its key page is "/preferences"
        QString aiStudio; // Google AI Studio; its key page is "/apikey"
    };
    static Sites programSites();

    explicit IntegrationSettingsModel(QObject* parent = nullptr);
    IntegrationSettingsModel(CoreLink& core, ServicePanelModel::WallClock now, Sites sites,
                             OpenUrl openUrl, QObject* parent = nullptr);

    // Follows the states, asks "integrations.info" and the key panels' status; once.
    Q_INVOKABLE void start();

    ServicePanelModel* trakt() { return &trakt_; }
    ServicePanelModel* simkl() { return &simkl_; }
    KeyPanelModel* mdblist() { return &mdblist_; }
    KeyPanelModel* gemini() { return &gemini_; }
    bool discordAvailable() const { return discordAvailable_; }
    bool discordOn() const;
    QString discordSubtitle() const;
    // The Discord row: flips "discord" when Discord is available, else nothing.
    Q_INVOKABLE void toggleDiscord();

    // "Connect <name>" of a service.
    void connectService(ServicePanelModel& service);

  signals:
    void discordChanged();

  private:
    void setPageError(ServicePanelModel::ConnectError error);

    CoreLink& core_;
    ServicePanelModel::ConnectError pageError_;
    ServicePanelModel trakt_;
    ServicePanelModel simkl_;
    KeyPanelModel mdblist_;
    KeyPanelModel gemini_;
    QJsonObject settings_;
    bool discordAvailable_ = true;
    quint64 connectRequest_ = 0;
    bool started_ = false;
    Alive alive_ = makeAlive();
};

} // namespace vt::settings
