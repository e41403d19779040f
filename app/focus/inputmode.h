#pragma once
// InputMode: the two flags that stop a hovered control from lighting up. Remote input sets
// remoteInUse while a remote or pad drives the interface (the pointer is hidden then); the
// application root sets wheelActive while the mouse wheel scrolls and for 350 ms after its
// last step. FocusSurface reads `ignoring`.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class InputMode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool remoteInUse READ remoteInUse WRITE setRemoteInUse NOTIFY changed)
    Q_PROPERTY(bool wheelActive READ wheelActive WRITE setWheelActive NOTIFY changed)
    Q_PROPERTY(bool pointerResting READ pointerResting WRITE setPointerResting NOTIFY changed)
    Q_PROPERTY(bool ignoring READ ignoring NOTIFY changed)

  public:
    explicit InputMode(QObject* parent) : QObject(parent) {} // QML uses instance() through create()
    static InputMode* instance();
    static InputMode* create(QQmlEngine*, QJSEngine*);
    bool remoteInUse() const { return remote_; }
    bool wheelActive() const { return wheel_; }
    bool pointerResting() const { return resting_; }
    bool ignoring() const { return remote_ || wheel_ || resting_; }
    void setRemoteInUse(bool on);
    void setWheelActive(bool on);
    // The pointer hasn't moved since the start or the last key: its hover counts for nothing.
    void setPointerResting(bool on);

  signals:
    void changed();

  private:
    bool remote_ = false;
    bool wheel_ = false;
    bool resting_ = false;
};
