/*
 * Reads and moves the focus of a Qt Quick window by geometry. A directional move asks the screen's
 * own mover first, then either the installed traversal or, without one, a search of the item tree
 * that scores each candidate's scene rectangle and takes the lowest. A successful move by the last
 * two is followed, one event-loop pass later, by scrolling the enclosing flickable areas so that
 * the item sits in their middle. Activation and text box state go through Qt's meta-object by
 * method, class and property names, so renaming one of those in a screen breaks it without a
 * compile error.
 */
#include "quick_focus.h"

#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace vt::input {
namespace {

// An item without an area has no place to score from, so it is left out along with hidden and
// disabled ones.
bool takesFocus(const QQuickItem* item) {
  return item->activeFocusOnTab() && item->isVisible() && item->isEnabled() && item->width() > 0 &&
         item->height() > 0;
}

// An invisible item ends the walk for its whole subtree. The starting item is left out itself, but
// its children are still visited.
void collect(QQuickItem* item, const QQuickItem* from, std::vector<QQuickItem*>& out) {
  if (!item->isVisible()) return;
  if (item != from && takesFocus(item)) out.push_back(item);
  for (QQuickItem* child : item->childItems()) collect(child, from, out);
}

// Scene coordinates make items with different parents comparable.
QRectF sceneRect(const QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Distance from `from` to `to` along a direction, or a negative value when `to` does not lie
// that way. The gap across the direction weighs three times as much.
double score(const QRectF& from, const QRectF& to, Direction direction) {
  const bool vertical = direction == Direction::up || direction == Direction::down;
  double ahead = 0;
  switch (direction) {
    case Direction::up: ahead = from.top() - to.bottom(); break;
    case Direction::down: ahead = to.top() - from.bottom(); break;
    case Direction::left: ahead = from.left() - to.right(); break;
    case Direction::right: ahead = to.left() - from.right(); break;
  }
  const double centreShift = vertical ? to.center().y() - from.center().y() : to.center().x() - from.center().x();
  const bool forward = direction == Direction::down || direction == Direction::right;
  // The centre must move by more than half a pixel the right way, so items level with the start,
  // give or take rounding, do not count as lying ahead.
  if ((forward ? centreShift : -centreShift) <= 0.5) return -1;
  // Neighbours may overlap the start by up to half its size. Going right from an item spanning 0
  // to 100, one beginning at 60 gives ahead = -40 and passes; one beginning at 40 gives -60 and is
  // refused.
  const double slack = (vertical ? from.height() : from.width()) / 2;
  if (ahead < -slack) return -1;
  const double lo1 = vertical ? from.left() : from.top(), hi1 = vertical ? from.right() : from.bottom();
  const double lo2 = vertical ? to.left() : to.top(), hi2 = vertical ? to.right() : to.bottom();
  // Zero when the two spans overlap across the direction, otherwise the gap between their nearest
  // edges.
  const double across = std::max({0.0, lo2 - hi1, lo1 - hi2});
  // Going right from (0,0) sized 100x100: an item at (120,10) of the same size scores 20 + 0 = 20,
  // one at (110,150) scores 10 + 3 * 50 = 160, so the better aligned one wins though it starts
  // further away.
  return std::max(0.0, ahead) + 3 * across;
}

// Calls the first name that exists as a method without arguments; signals count, and invoking one
// emits it. The result tells whether the call could be made, not what the method returned.
bool invokeFirst(QObject* object, std::initializer_list<const char*> names) {
  const QMetaObject* meta = object->metaObject();
  for (const char* name : names) {
    const int index = meta->indexOfMethod(QByteArray(name) + "()");
    if (index >= 0) return meta->method(index).invoke(object, Qt::DirectConnection);
  }
  return false;
}

bool isFlickable(const QObject* object) { return object->inherits("QQuickFlickable"); }

// Moves a scrolling area's content to an offset clamped to its extent; false when it does
// not scroll along the axis.
bool scrollTo(QQuickItem* flickable, Qt::Orientation axis, double target, bool relative) {
  const bool vertical = axis == Qt::Vertical;
  const double view = vertical ? flickable->height() : flickable->width();
  const double content = flickable->property(vertical ? "contentHeight" : "contentWidth").toDouble();
  const double origin = flickable->property(vertical ? "originY" : "originX").toDouble();
  // Besides refusing content that fits, this guarantees the lower bound below the upper one, which
  // std::clamp requires.
  if (content <= view) return false;
  const char* offsetName = vertical ? "contentY" : "contentX";
  const double current = flickable->property(offsetName).toDouble();
  // The origin can differ from 0, so both bounds start from it. With origin 0, content 1000 and
  // view 400 the offset stays within 0 to 600, and a target of 700 becomes 600.
  const double wanted = std::clamp(relative ? current + target : target, origin, origin + content - view);
  // A flick still running would carry the content away from the offset set next.
  QMetaObject::invokeMethod(flickable, "cancelFlick");
  if (wanted != current) flickable->setProperty(offsetName, wanted);
  // True even when already at the end, so scrollBy stops at this area and does not pass the
  // movement to an outer one.
  return true;
}

}  // namespace

// Drops the suffix that the QML engine adds to class names and the "QQuick" prefix:
// "QQuickTextInput_QML_12" becomes "TextInput".
QString typeName(const QObject* object) {
  QString name = QString::fromLatin1(object->metaObject()->className());
  const int generated = name.indexOf("_QML");
  if (generated > 0) name.truncate(generated);
  if (name.startsWith("QQuick")) name = name.mid(6);
  return name;
}

QuickFocus::QuickFocus(QQuickWindow* window) : window_(window) {}

// The window's content item holding the focus means no control has it, and a control on a hidden
// page counts as none too.
QQuickItem* QuickFocus::focused() const {
  if (!window_) return nullptr;
  QQuickItem* item = window_->activeFocusItem();
  if (!item || item == window_->contentItem() || !item->isVisible()) return nullptr;
  return item;
}

bool QuickFocus::hasFocus() const { return focused() != nullptr; }

quintptr QuickFocus::focusedId() const { return reinterpret_cast<quintptr>(focused()); }

QQuickItem* QuickFocus::neighbour(QQuickItem* from, Direction direction) const {
  if (!window_ || !from) return nullptr;
  std::vector<QQuickItem*> items;
  collect(window_->contentItem(), from, items);
  const QRectF origin = sceneRect(from);
  QQuickItem* best = nullptr;
  double bestScore = std::numeric_limits<double>::max();
  for (QQuickItem* item : items) {
    // Containers and contents of the starting item overlap it, so moving to one would not be a
    // step in a direction.
    if (item->isAncestorOf(from) || from->isAncestorOf(item)) continue;
    const double s = score(origin, sceneRect(item), direction);
    // The strict comparison leaves a tie with the item found first in the tree walk.
    if (s >= 0 && s < bestScore) {
      bestScore = s;
      best = item;
    }
  }
  return best;
}

bool QuickFocus::moveDirectional(Direction direction) {
  QQuickItem* from = focused();
  if (!from) return false;
  // The screen's action ends the move here, without the centring below.
  if (screenMover_ && screenMover_(from, direction)) return true;
  if (traversal_) {
    // A traversal that reports success but leaves the focus where it was counts as no move.
    if (!traversal_(from, direction) || focused() == from) return false;
  } else {
    QQuickItem* to = neighbour(from, direction);
    if (!to) return false;
    to->forceActiveFocus(Qt::TabFocusReason);
  }
  QQuickItem* to = focused();
  if (!to) return true;
  QPointer<QQuickItem> moved(to);
  // Waits for the next event-loop pass. The item as context cancels the call if it is destroyed
  // first, and the focus test skips an item that the focus has already left.
  QTimer::singleShot(0, to, [moved] {
    if (moved && moved->hasActiveFocus()) centerItem(moved);
  });
  return true;
}

// Goes through all enclosing areas, inner ones first, mapping the item afresh each time because
// the inner scroll has moved it. An item centred at 900 in a view 400 high asks for offset 900 -
// 200 = 700.
void QuickFocus::centerItem(QQuickItem* item) {
  for (QQuickItem* area = item->parentItem(); area; area = area->parentItem()) {
    if (!isFlickable(area)) continue;
    auto* content = area->property("contentItem").value<QQuickItem*>();
    if (!content) continue;
    const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    scrollTo(area, Qt::Vertical, r.center().y() - area->height() / 2, false);
    scrollTo(area, Qt::Horizontal, r.center().x() - area->width() / 2, false);
  }
}

bool QuickFocus::activate() {
  QQuickItem* item = focused();
  return item && invokeFirst(item, {"activate", "click", "clicked"});
}

bool QuickFocus::secondaryActivate() {
  QQuickItem* item = focused();
  return item && invokeFirst(item, {"secondaryActivate", "runQuickAction", "pressAndHold"});
}

TextBoxState QuickFocus::focusedTextBox() const {
  QQuickItem* item = focused();
  if (!item) return {};
  TextBoxState state;
  // The inherits test also accepts controls derived from these classes, such as TextArea and
  // TextField.
  if (item->inherits("QQuickTextEdit")) {
    state.multiLine = true;
  } else if (!item->inherits("QQuickTextInput")) {
    return {};
  }
  state.box = item;
  state.selectionStart = item->property("selectionStart").toInt();
  state.selectionEnd = item->property("selectionEnd").toInt();
  state.length = item->property("length").toInt();
  return state;
}

void QuickFocus::leaveTextBox() {
  if (QQuickItem* item = focused()) item->setFocus(false);
}

bool QuickFocus::scrollBy(Qt::Orientation axis, double pixels) {
  QQuickItem* item = focused();
  // Starts at the parent, so a focused area does not scroll itself; areas that cannot scroll along
  // the axis are passed over.
  for (QQuickItem* area = item ? item->parentItem() : nullptr; area; area = area->parentItem()) {
    if (isFlickable(area) && scrollTo(area, axis, pixels, true)) return true;
  }
  return false;
}

// Builds a log line such as "TextInput in SearchScreen {40,120}". It asks the window directly
// rather than focused(), so that a focus stuck on a hidden page still shows up, marked as hidden.
QString QuickFocus::describe() const {
  if (!window_ || !window_->activeFocusItem()) return "none";
  QQuickItem* item = window_->activeFocusItem();
  QString owner = "?";
  QStringList path;
  bool hidden = false;
  for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
    const QString name = typeName(up);
    if (!up->isVisible()) hidden = true;
    // The nearest matching ancestor wins, since the owner is set once.
    if (owner == "?" && (name.endsWith("Screen") || name.endsWith("Dialog") || name.startsWith("_TopMenu") ||
                         name.startsWith("TopMenu"))) {
      owner = name;
    }
    // Up to ten ancestor names, printed when no owner was found to place the item.
    if (path.size() < 10 && (!name.startsWith('_') || name.contains("Route") || name.contains("Overlay") ||
                             name.contains("Modal"))) {
      path << name;
    }
  }
  const QPointF at = item->mapToScene(QPointF(0, 0));
  QString line = (item->flags() & QQuickItem::ItemIsFocusScope ? QStringLiteral("scope") : typeName(item)) + " in " +
                 owner + " {" + QString::number(qRound(at.x())) + "," + QString::number(qRound(at.y())) + "}";
  if (hidden) line += " (HIDDEN)";
  if (!item->activeFocusOnTab() && !(item->flags() & QQuickItem::ItemIsFocusScope)) line += " (unfocusable)";
  if (owner == "?") line += " [" + path.join('<') + "]";
  return line;
}

}  // namespace vt::input
