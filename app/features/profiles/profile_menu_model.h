#pragma once
// The profile menu's state: the menu list, or the confirmation of a restart or shutdown of
// the PC, which only the confirm button carries out.

#include "platform/power.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vt::profiles {

class ProfileMenuModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(QString title READ title NOTIFY pendingChanged)
    Q_PROPERTY(QString text READ text NOTIFY pendingChanged)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY pendingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

  public:
    explicit ProfileMenuModel(vt::platform::Power& power, QObject* parent = nullptr);

    // "" while the menu list shows, else "restart" or "shutdown".
    QString pending() const { return pending_; }
    QString title() const;
    QString text() const;
    QString confirmLabel() const;
    // The sentence shown when the action couldn't be started.
    QString error() const { return error_; }

    Q_INVOKABLE void ask(const QString& action);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void confirm();

  signals:
    void pendingChanged();
    void errorChanged();

  private:
    void setError(const QString& error);

    vt::platform::Power& power_;
    QString pending_;
    QString error_;
};

} // namespace vt::profiles
