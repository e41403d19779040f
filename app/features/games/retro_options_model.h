#pragma once
// The emulator options screen over its RetroOptionsRoute: the options a system's emulator
// declares, changed for every game of the system or, opened from a game's pause menu, for that
// game alone. Each command's reply is the whole option state; a refused change puts the value
// back as it was and shows the core's sentence.

#include "frame/feature_env.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace vt::games {

class RetroOptionsRoute;

class RetroOptionsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The route: which system, and which game when opened from one.
    Q_PROPERTY(QObject* route READ route WRITE setRoute NOTIFY routeChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY routeChanged)
    Q_PROPERTY(bool forGame READ forGame NOTIFY routeChanged)
    Q_PROPERTY(QString systemName READ systemName NOTIFY routeChanged)
    // A command running, and what the last one said went wrong.
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY statusChanged)
    Q_PROPERTY(QString scope READ scope WRITE setScope NOTIFY scopeChanged)
    // The emulator's options as the page shows them.
    Q_PROPERTY(QString title READ title NOTIFY pageChanged)
    // The page below the header, in order: {type: "note"|"chips"|"section"|"reset", ...}; a
    // section holds its heading, its help line and its options ({key, title, subtitle, value,
    // atDefault}).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY pageChanged)

  public:
    explicit RetroOptionsModel(QObject* parent = nullptr);
    explicit RetroOptionsModel(FeatureEnv& env, QObject* parent = nullptr);

    QObject* route() const;
    void setRoute(QObject* route);
    QString title() const;
    QString subtitle() const;
    QString error() const { return error_; }
    bool busy() const { return busy_; }
    QString scope() const { return scope_; }
    void setScope(const QString& scope);
    bool forGame() const;
    QString systemName() const;
    QVariantList rows() const;

    // The choice dialog of an option: {title, info, choices: [{value, label, isDefault,
    // selected}]}; empty for a key the state does not have.
    Q_INVOKABLE QVariantMap picker(const QString& key) const;
    // A value chosen in that dialog: shown at once, sent unless it is the value in force.
    Q_INVOKABLE void choose(const QString& key, const QString& value);
    // The reset's question for the scope: {title, body, action}.
    Q_INVOKABLE QVariantMap resetQuestion() const;
    Q_INVOKABLE void reset();

  signals:
    void routeChanged();
    void statusChanged();
    void scopeChanged();
    void pageChanged();

  private:
    // Each group notifies when its values differ from the ones it last told.
    void tell();
    const RetroOptionsRoute* options() const;
    void run(const QString& command, const QJsonObject& extra,
             std::function<void(bool ok)> after = {});
    QJsonObject optionOf(const QString& key) const;
    // Puts the value (absent: the field removed) into the state's option of that key.
    void setValue(const QString& key, const QJsonValue& value);
    QVariantMap optionRow(const QJsonObject& option, bool inCategory) const;

    FeatureEnv& env_;
    QPointer<QObject> route_;
    std::optional<QJsonObject> data_;
    QString error_;
    bool busy_ = false;
    QString scope_ = QStringLiteral("core");
    QVariantList statusTold_;
    QString scopeTold_ = scope_;
    QVariantList pageTold_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::games
