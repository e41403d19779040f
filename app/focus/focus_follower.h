#pragma once
// FocusFollower: the rules that hold wherever the focus goes in a window, whatever moved it
// (an arrow, a tap, a page or a dialog, a model that rebuilt its rows).
//  - A list or grid never moves by keys: the arrows are the focus engine's (FocusNav). Every
//    view the focus enters has its key navigation turned off.
//  - A delegate that receives the focus (a view focuses its current item) hands it to its
//    own control.
//  - The view follows the focus: the focused control is kept in view (FocusNav::keepInView).
//  - A focused control that hides, disables itself or is destroyed hands the focus to its
//    nearest neighbour: in its own row first, then further out, up to its page or dialog.
//  - Focus left on a scope with nothing focused inside (a tab or a menu just shown) enters
//    the scope: its autofocus control, else its first one. That first focus gives way to an
//    autofocus control that shows later (FocusNav::autofocus) until the focus moves on.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <functional>

class QQuickItem;
class QQuickWindow;

namespace vt::focus {

class FocusFollower : public QObject {
    Q_OBJECT
  public:
    explicit FocusFollower(QObject* parent = nullptr);
    void setWindow(QQuickWindow* window);
    // While this answers true (the page focus keeper is giving a returning page its focus
    // back) lost focus is left to it.
    void setBusy(std::function<bool()> busy) { busy_ = std::move(busy); }
    // The focus leaves a text box on purpose: the nearest other control takes it.
    void leaveTextBox(QQuickItem* box);

  private slots:
    void soon();
    // The focused control went (hidden, disabled, destroyed, or its view changed its rows).
    void lostSoon();

  private:
    void changed();
    void track(QQuickItem* item);
    void settle();
    bool recoverLost();
    bool enterScope(QQuickItem* scope);

    QPointer<QQuickWindow> window_;
    std::function<bool()> busy_;
    QPointer<QQuickItem> last_;
    // The scopes and delegates around the last control, innermost first, up to its page, each
    // with the control's place in its own coordinates (a dialog that resizes moves its rows).
    struct Around {
        QPointer<QQuickItem> scope;
        QRectF place;
    };
    QList<Around> around_;
    QList<QMetaObject::Connection> watches_;
    QTimer settle_;
    int tries_ = 0;
    bool lost_ = false;
};

} // namespace vt::focus
