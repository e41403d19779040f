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
// allowed; items are measured unscaled). A list's or grid's delegate counts only while the
// view shows it: a recycled delegate waiting in the view's pool, and a delegate lying wholly
// outside its view (kept for the cache, not drawn), are no candidates; the one exception is
// the view that holds the focus, whose next delegate may sit just past its edge. The search
// runs in the nearest enclosing FocusScope first and widens to the next enclosing scope
// when that holds nothing, stopping at an item that declares `property bool focusBoundary:
// true` (each stacked page does) or at the window's content item. A candidate either
// overlaps the focused item across the direction (its band) or lies within a bounded
// distance across it (left or right: a 48th of the window's height; up or down: half the
// window's width), and left and right
// neither leave nor enter an item that declares `property bool focusRow: true` (the top
// menu); any other is none, and with none the press
// goes nowhere. Left and right: those in the band win, then the shortest gap, then the
// closest centre. Up and down: the same, except that candidates lying wholly before the
// band's nearest come first (a short row above a long one). Outside the band, the nearest
// row wins (what overlaps the nearest candidate along the direction), and in it the closest
// centre across. Up or down out of a row of its own (the top menu)
// enters the page as it holds its focus: the control its focus scopes keep (the card left for
// the menu), else its first as enter() gives it, when that lies in the direction. A focused
// scope itself is entered (its nearest control in the direction,
// else its first), and a focused boundary is never left. A boundary may name a layer outside
// it as its annex (`property Item focusAnnex`: the top page and the player's corner name each
// other): when the boundary holds nothing in the direction, the annex's controls are searched
// the same way. An item may name where a move to the left that leaves it lands (`property Item
// focusExitLeft`: a settings page names the rail item of the page shown), when that item takes
// the focus. Up and down neither leave one item that declares `property bool focusColumn: true`
// for another (a settings rail and its page); what lies in none stays reachable from each. An
// item may name where a move up or down from inside it lands (`property Item focusDown`,
// `focusUp`: a line of controls names the first control of the next line), when that control
// takes the focus; the nearest item that declares the property decides, and a target that
// takes no focus now leaves the move to the places. Remote input calls move() for every arrow
// key that no control takes.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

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
    // Focus to a scope's first autofocus control (the top one), else its first focusable one
    // (a dialog shown). The control holds it as the scope's first focus (below).
    Q_INVOKABLE static bool enter(QQuickItem* scope);
    // The same for a scope whose focus is handed on, not first given (a delegate's root).
    static bool handOn(QQuickItem* scope);
    // Focus for an autofocus control, when it shows or is enabled: taken unless the focus
    // already lies on a control inside the control's scope that the user chose. The scope is
    // the control's focus scope, or for a control in a list or grid (its rows and its header)
    // the view: a row made again as it scrolls back into view never takes the focus from
    // another row. A first focus (given by enter() or by an autofocus control, and not moved
    // since) is not a choice: content that arrives later with its own autofocus control (the
    // rows under a page's Back) takes it. Among the scope's shown autofocus controls the top
    // one takes the focus. Gives true when the focus went to an autofocus control.
    Q_INVOKABLE static bool autofocus(QQuickItem* item);
    // Whether the item holds its scope's first focus; the focus follower forgets it when the
    // focus moves on.
    static bool isFirstFocus(const QQuickItem* item);
    static void forgetFirstFocus(QQuickItem* item);
    // The item lies in a shown modal layer: an enclosing visible item declares `property bool
    // modalLayer: true` (every dialog). The top menu never takes the focus out of one.
    Q_INVOKABLE static bool inModalLayer(QQuickItem* item);
    // The item lies under a shown modal layer that doesn't hold it (a dialog drawn over its
    // page): it takes no autofocus, and OK never acts on it.
    Q_INVOKABLE static bool covered(QQuickItem* item);
    // Whether OK may act on the item: it shows (shown()), is enabled and isn't covered.
    Q_INVOKABLE static bool mayActivate(QQuickItem* item);
    // Scrolls every scrolling area around the item, the least distance that shows it whole
    // (in a list or grid: its whole delegate, when that fits) with the area's
    // `keepInViewMargin` (24 when it declares none) on each side. The one rule by which a
    // list, a grid or a page follows the focus.
    Q_INVOKABLE static void keepInView(QQuickItem* item);
    // The candidate nearest to a place on screen (centre distance) inside scope, skipping
    // `except`; nothing when the scope holds none.
    static QQuickItem* closest(QQuickItem* scope, const QRectF& place, QQuickItem* except);
    // A row of choices may name its entry (`property Item focusEntry`: its selected chip): a move
    // up or down into the row from outside it, and leaving a text box for it, land on the entry
    // rather than on the nearest chip, when the entry takes the focus now. The target otherwise.
    static QQuickItem* entryFor(QQuickItem* target, QQuickItem* from);
    // Whether the item takes the focus from the keyboard now (the candidate rule above).
    static bool candidate(QQuickItem* item);
    // Whether the item is on screen as far as its views go: visible, in a window, and in no
    // delegate that its view keeps recycled.
    static bool shown(QQuickItem* item);
    // The root of the list or grid delegate that holds the item, or nothing.
    static QQuickItem* delegateRoot(QQuickItem* item);
    // The item's laid-out place on screen, without its own scale.
    static QRectF sceneRect(QQuickItem* item);

    // Where a candidate rectangle lies for a move; nothing when it lies the wrong way.
    struct Score {
        bool inBand;     // it overlaps the focused item across the direction
        double gap;      // from the focused item's edge to the candidate's near edge
        double far;      // ... to its far edge
        double crossGap; // edge to edge across the direction (0 when in band)
        double cross;    // centre to centre across the direction
    };
    static std::optional<Score> score(const QRectF& from, const QRectF& to, Direction direction);
    // How far across the direction a candidate outside the band may lie.
    static double crossLimit(const QRectF& from, const QSizeF& window, Direction direction);
    // The target among candidates (the rule above), skipping what holds or lies in `skip`.
    static QQuickItem* best(const QRectF& origin, const std::vector<QQuickItem*>& candidates,
                            Direction direction, const QSizeF& window, QQuickItem* skip = nullptr);
};
