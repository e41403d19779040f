#pragma once
// AmbientController: the screensaver's one state for the whole interface: whether it shows,
// when the user last did anything, whether it may come up at all (allowed, set by the
// application root; busy, set while a retro game runs; and any page that holds it off while it
// lives, such as the trailer page), and the key whose press woke it.
//
// Its key handler sees every key event of the application before anything else does (an
// application-wide event filter, listen()): every key event counts as input; while it shows, a
// key press hides it and that key's press, repeats and release are taken, so nothing behind
// the screensaver acts on the waking key. Remote input asks swallows(key) for the same reason.
//
// QML: AmbientController (the program's; also AmbientController.instance), .showing, .allowed,
// .busy, .blocked, .show(), .dismiss(), .interacted(), .holdOff(owner),
// .allowedOver(topKind, pip, livePip). GUI thread only.

#include "frame/feature_env.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vt::ambient {

class AmbientController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(AmbientController* instance READ instance CONSTANT)
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    Q_PROPERTY(bool allowed READ allowed WRITE setAllowed NOTIFY conditionsChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY conditionsChanged)
    // Not allowed, busy or held off: the screensaver may not show.
    Q_PROPERTY(bool blocked READ blocked NOTIFY conditionsChanged)

  public:
    explicit AmbientController(InputClock& clock, QObject* parent = nullptr);
    ~AmbientController() override;
    // The env's one, made on first ask.
    static AmbientController& of(FeatureEnv& env);
    // QML's is the program's.
    static AmbientController* create(QQmlEngine*, QJSEngine*);

    AmbientController* instance() { return this; }
    bool showing() const { return showing_; }
    bool allowed() const { return allowed_; }
    void setAllowed(bool allowed);
    bool busy() const { return busy_; }
    void setBusy(bool busy);
    bool blocked() const;
    qint64 lastInputUs() const { return lastInputUs_; }
    // The key whose press hid the screensaver, until its release; 0 for none.
    int wokeKey() const { return wokeKey_; }

    // Sets showing; true (the settings page's preview runs it directly).
    Q_INVOKABLE bool show();
    // Hides it and counts as input.
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void interacted();
    // True for the key that woke the screensaver: nothing may act on it.
    Q_INVOKABLE bool swallows(int key) const { return key != 0 && key == wokeKey_; }
    // Keeps the screensaver away while owner lives.
    Q_INVOKABLE void holdOff(QObject* owner);
    // The application root's rule: not under a player or a live channel, nor with a mini
    // player open.
    Q_INVOKABLE static bool allowedOver(int topKind, bool pip, bool livePip);

    // The key handler: true when the event is taken.
    bool handleKey(bool press, int key, bool autoRepeat);
    // From now on every key event that reaches a window of the application goes through
    // handleKey first.
    void listen(QObject* application);

  signals:
    void showingChanged();
    void conditionsChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setShowing(bool showing);

    InputClock& clock_;
    bool showing_ = false;
    bool allowed_ = true;
    bool busy_ = false;
    int wokeKey_ = 0;
    qint64 lastInputUs_ = 0;
    QList<QPointer<QObject>> holds_;
    QPointer<QObject> listened_;
};

} // namespace vt::ambient
