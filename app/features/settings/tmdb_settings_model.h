#pragma once
// TmdbSettingsModel: the TMDB key page. It asks the core for the key's status once when it
// starts and again after every successful save; "tmdb.setKey" stores a key (the core checks
// it with TMDB first) or, with an empty text, removes it. The key itself is held only by the
// page's text box and the one command that carries it.

#include "settings_seams.h"

#include <QJsonObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace vt::settings {

class TmdbSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)
    Q_PROPERTY(QString removeLabel READ removeLabel NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)
    Q_PROPERTY(QString keyPage READ keyPage CONSTANT)
    Q_PROPERTY(QString fieldHint READ fieldHint CONSTANT)
    Q_PROPERTY(QString note READ note NOTIFY changed)

  public:
    using Refresh = std::function<void()>;

    explicit TmdbSettingsModel(QObject* parent = nullptr);
    // refreshCollections runs after a key was stored or removed (the rails depend on TMDB).
    TmdbSettingsModel(CoreLink& core, Refresh refreshCollections, QString site,
                      OpenUrl openUrl = nullptr, QObject* parent = nullptr);

    // Asks for the status; once.
    Q_INVOKABLE void start();

    bool connected() const;
    QString statusLine() const;
    bool editing() const { return editing_; }
    bool busy() const { return busy_; }
    QString error() const { return error_; }
    QString saveLabel() const;
    QString removeLabel() const;
    QString addLabel() const;
    QString keyPage() const { return site_ + QStringLiteral("/settings/api"); }
    QString fieldHint() const;
    QString note() const;

    Q_INVOKABLE void edit();
    Q_INVOKABLE void cancel();
    // Sends the text exactly as typed; nothing while a save runs.
    Q_INVOKABLE void save(const QString& key);
    Q_INVOKABLE void remove() { save(QString()); }
    // "Get a key": TMDB's key page in the browser.
    Q_INVOKABLE bool openKeyPage() const { return openUrl_ && openUrl_(keyPage()); }

  signals:
    void changed();
    // A save went through: the key box empties.
    void fieldCleared();

  private:
    void load(std::function<void()> then);

    CoreLink& core_;
    Refresh refreshCollections_;
    QString site_;
    OpenUrl openUrl_;
    std::optional<QJsonObject> status_;
    bool editing_ = false;
    bool busy_ = false;
    QString error_;
    bool started_ = false;
    Alive alive_ = makeAlive();
};

} // namespace vt::settings
