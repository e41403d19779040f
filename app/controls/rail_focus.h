#pragma once
// RailFocus: the one rule by which a settings rail and its page share the keys, for every
// screen made of a rail of pages beside the page shown (Settings, the retro settings).
//   - Right anywhere on the rail, where no control of the rail lies to the right, enters the
//     page, whether the arrow keys, a remote's buttons or the pad asked: from a rail item other
//     than the current one it first activates that item (its page opens), so Right enters the
//     page of the item the ring is on; from any other control of the rail (a search box, Back)
//     the page shown.
//   - enter(), which a rail item calls when activated (OK, a click), enters the page: its
//     autofocus control, else its first. A page still being made is entered once it holds a
//     control, unless the focus has moved on meanwhile.
//   - Up and Down never cross between the rail and the page: with nothing further on the page
//     the focus stays where it is (the page scrolls), on the rail the same.
//   - Left from the page, where no control of the page lies to the left, returns to `current`,
//     the rail item of the page shown, whatever rail item lies nearest: the page names it as its
//     left exit (FocusNav's focusExitLeft), so a text box the caret leaves goes there too.
// A rail item is an item under `rail` that declares `property bool railEntry: true` and has the
// focus surface's activate().
//
// QML: RailFocus { rail: railScope; page: pageArea; current: <rail item of the page shown> }
// and, in each rail item, `property bool railEntry: true` and `onActivated: { open…; nav.enter()
// }`.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vt::controls {

class RailFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* rail READ rail WRITE setRail NOTIFY changed)
    Q_PROPERTY(QQuickItem* page READ page WRITE setPage NOTIFY changed)
    Q_PROPERTY(QQuickItem* current READ current WRITE setCurrent NOTIFY changed)
    // Whether Right on a rail item other than the current one opens its page first; false while
    // the page area shows something no rail item stands for (search results).
    Q_PROPERTY(bool opensOnRight MEMBER opensOnRight_ NOTIFY changed)

  public:
    explicit RailFocus(QObject* parent = nullptr);
    ~RailFocus() override;

    QQuickItem* rail() const { return rail_; }
    void setRail(QQuickItem* rail);
    QQuickItem* page() const { return page_; }
    void setPage(QQuickItem* page);
    QQuickItem* current() const { return current_; }
    void setCurrent(QQuickItem* item);

    Q_INVOKABLE void enter();
    // A move that leaves a control of the rail (the arrow keys, a remote's buttons, the pad):
    // Right is taken as above; any other is the traversal's. `direction` is a
    // FocusNav::Direction.
    Q_INVOKABLE bool moveFrom(QQuickItem* from, int direction);

  signals:
    void changed();

  private:
    bool right();
    void nameExit();
    void tryEnter();
    QQuickItem* focused() const;

    QPointer<QQuickItem> rail_;
    QPointer<QQuickItem> page_;
    QPointer<QQuickItem> current_;
    // An entry asked for while the page holds no control yet, and the item it was asked from.
    QPointer<QQuickItem> asker_;
    QTimer retry_;
    int tries_ = 0;
    bool opensOnRight_ = true;
};

} // namespace vt::controls
