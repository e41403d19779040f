#pragma once
// WakeLock: keeps the display awake while active, through the session bus's
// org.freedesktop.ScreenSaver (Inhibit / UnInhibit). Without a session bus or that service it
// does nothing. The calls are asynchronous: the GUI thread never waits on the bus.
//
// QML: WakeLock { active: session.playing }

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::player {

class WakeLock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool held READ held NOTIFY heldChanged)

  public:
    explicit WakeLock(QObject* parent = nullptr);
    ~WakeLock() override;

    bool active() const { return active_; }
    void setActive(bool active);
    // The screensaver answered an inhibition that is still in force.
    bool held() const { return cookie_ != 0; }

  signals:
    void activeChanged();
    void heldChanged();

  private:
    void inhibit();
    void release();

    bool active_ = false;
    bool asking_ = false;
    uint cookie_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::player
