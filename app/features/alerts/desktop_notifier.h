#pragma once
// Desktop notifications with a click action, over org.freedesktop.Notifications. The body is
// outside text (episode and film names), so it is escaped for a server that reads markup in
// bodies, and for one whose answer to the capabilities question hasn't come.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <functional>

namespace vt::alerts {

class DesktopNotifier {
  public:
    virtual ~DesktopNotifier() = default;
    // False when notifications can't be shown in this run.
    virtual bool setUp(const QString& appName) = 0;
    virtual void show(const QString& title, const QString& body, std::function<void()> onClick) = 0;
};

class DBusNotifier final : public QObject, public DesktopNotifier {
    Q_OBJECT
  public:
    explicit DBusNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                          QObject* parent = nullptr);

    bool setUp(const QString& appName) override;
    void show(const QString& title, const QString& body, std::function<void()> onClick) override;

  private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

  private:
    QDBusConnection bus_;
    QString appName_;
    bool ready_ = false;
    bool bodyMarkup_ = true;
    QHash<uint, std::function<void()>> clicks_;
};

} // namespace vt::alerts
