#pragma once
// FocusNav: directional focus. Given the item that has focus and an arrow direction, it
// moves the focus to the nearest focusable item in that direction, as a couch interface
// needs and Qt Quick lacks.
//
// QML API (singleton FocusNav):
//   FocusNav.move(item, FocusNav.Right) → bool   move from item (usually the focused one)
//   FocusNav.moveActive(window, dir)   → bool   the same from window.activeFocusItem
//   FocusNav.nearest(item, dir)        → Item    the target, without moving
// Candidates: visible, enabled items with activeFocusOnTab set (every FocusSurface and the
// text field) lying wholly beyond the focused item's edge in the direction (1 px of overlap
// allowed; items are measured unscaled). The search
// runs in the nearest enclosing FocusScope first and widens to the next enclosing scope
// when that holds nothing, stopping at an item that declares `property bool focusBoundary:
// true` (each stacked page does) or at the window's content item. Among candidates, those
// overlapping the focused item across the direction win, then the shortest gap, then the
// closest centre. A focused scope itself is entered (its nearest control in the direction,
// else its first), and a focused boundary is never left. Remote input calls move() for
// every arrow key that no control takes.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

class FocusNav : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    enum Direction { Left, Right, Up, Down };
    Q_ENUM(Direction)

    using QObject::QObject;
    static FocusNav* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE static QQuickItem* nearest(QQuickItem* from, Direction direction);
    Q_INVOKABLE static bool move(QQuickItem* from, Direction direction);
    Q_INVOKABLE static bool moveActive(QQuickWindow* window, Direction direction);
    // Focus to a scope's autofocus control, else its first focusable one (a dialog shown).
    Q_INVOKABLE static bool enter(QQuickItem* scope);
    // Focus for an autofocus control: taken unless the focus already lies inside the
    // control's focus scope. Gives true when the control took it.
    Q_INVOKABLE static bool autofocus(QQuickItem* item);
    // The item lies in a shown modal layer: an enclosing visible item declares `property bool
    // modalLayer: true` (every dialog). The top menu never takes the focus out of one.
    Q_INVOKABLE static bool inModalLayer(QQuickItem* item);

    // Score of a candidate rectangle for a move; nothing when it lies the wrong way.
    struct Score {
        bool inBand;
        double gap;
        double cross;
        bool operator<(const Score& o) const;
    };
    static std::optional<Score> score(const QRectF& from, const QRectF& to, Direction direction);
};
