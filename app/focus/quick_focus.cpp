#include "focus/quick_focus.h"

#include "focus/focusnav.h"

#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>

namespace vt::input {
namespace {

FocusNav::Direction focusNavDirection(Direction d) {
    switch (d) {
    case Direction::up:
        return FocusNav::Up;
    case Direction::down:
        return FocusNav::Down;
    case Direction::left:
        return FocusNav::Left;
    default:
        return FocusNav::Right;
    }
}

bool invokeFirst(QObject* object, std::initializer_list<const char*> names) {
    const QMetaObject* meta = object->metaObject();
    for (const char* name : names) {
        const int index = meta->indexOfMethod(QByteArray(name) + "()");
        if (index >= 0) return meta->method(index).invoke(object, Qt::DirectConnection);
    }
    return false;
}

bool isFlickable(const QObject* object) {
    return object->inherits("QQuickFlickable");
}

// Moves a scrolling area's content to an offset clamped to its extent; false when it does
// not scroll along the axis.
bool scrollTo(QQuickItem* flickable, Qt::Orientation axis, double target, bool relative) {
    const bool vertical = axis == Qt::Vertical;
    const double view = vertical ? flickable->height() : flickable->width();
    const double content =
        flickable->property(vertical ? "contentHeight" : "contentWidth").toDouble();
    const double origin = flickable->property(vertical ? "originY" : "originX").toDouble();
    if (content <= view) return false;
    const char* offsetName = vertical ? "contentY" : "contentX";
    const double current = flickable->property(offsetName).toDouble();
    const double wanted =
        std::clamp(relative ? current + target : target, origin, origin + content - view);
    QMetaObject::invokeMethod(flickable, "cancelFlick");
    if (wanted != current) flickable->setProperty(offsetName, wanted);
    return true;
}

// A part of a screen may take the moves that leave its controls, from any source (the arrow
// keys, a remote's buttons, the pad): the nearest enclosing item that names a `focusMover`, an
// object whose moveFrom(item, direction) answers whether it took the move (a settings rail's
// Right, which enters the page).
bool partMoves(QQuickItem* from, FocusNav::Direction direction) {
    for (QQuickItem* p = from; p; p = p->parentItem()) {
        auto* mover = p->property("focusMover").value<QObject*>();
        if (!mover) continue;
        bool taken = false;
        QMetaObject::invokeMethod(mover, "moveFrom", Qt::DirectConnection,
                                  Q_RETURN_ARG(bool, taken), Q_ARG(QQuickItem*, from),
                                  Q_ARG(int, static_cast<int>(direction)));
        return taken;
    }
    return false;
}

// Down with no control below: the content past the last control (a page's closing lines)
// scrolls into view, in the innermost area around the focus that has more below. It goes as
// far as keeps the focused control whole in view, and at least half the area's height a press,
// so every press brings the end nearer; false when every area already shows its end.
bool revealBelow(QQuickItem* from) {
    for (QQuickItem* area = from->parentItem(); area; area = area->parentItem()) {
        if (!isFlickable(area)) continue;
        const double view = area->height();
        const double content = area->property("contentHeight").toDouble();
        const double origin = area->property("originY").toDouble();
        const double after = area->property("bottomMargin").toDouble();
        const double current = area->property("contentY").toDouble();
        const double last = origin + content + after - view;
        if (view <= 0 || last - current < 0.5) continue;
        const QVariant declared = area->property("keepInViewMargin");
        const double margin = declared.isValid() ? declared.toDouble() : 24.0;
        const double top = from->mapRectToItem(area, from->boundingRect()).top();
        const double step = std::max(top - margin, view / 2);
        QMetaObject::invokeMethod(area, "cancelFlick");
        area->setProperty("contentY", std::min(last, current + step));
        return true;
    }
    return false;
}

} // namespace

QString typeName(const QObject* object) {
    QString name = QString::fromLatin1(object->metaObject()->className());
    const int generated = name.indexOf("_QML");
    if (generated > 0) name.truncate(generated);
    if (name.startsWith("QQuick")) name = name.mid(6);
    return name;
}

QuickFocus::QuickFocus(QQuickWindow* window) : window_(window) {
    follower_.setWindow(window);
}

void QuickFocus::setWindow(QQuickWindow* window) {
    window_ = window;
    follower_.setWindow(window);
}

QQuickItem* QuickFocus::focused() const {
    if (!window_) return nullptr;
    QQuickItem* item = window_->activeFocusItem();
    if (!item || item == window_->contentItem() || !item->isVisible()) return nullptr;
    return item;
}

bool QuickFocus::hasFocus() const {
    return focused() != nullptr;
}

quintptr QuickFocus::focusedId() const {
    return reinterpret_cast<quintptr>(focused());
}

bool QuickFocus::moveDirectional(Direction direction) {
    QQuickItem* from = focused();
    if (!from) return false;
    if (screenMover_ && screenMover_(from, direction)) return true;
    if (partMoves(from, focusNavDirection(direction))) return true;
    // The follower keeps the new control in view.
    if (FocusNav::move(from, focusNavDirection(direction))) return focused() != from;
    return direction == Direction::down && revealBelow(from);
}

bool QuickFocus::activate() {
    QQuickItem* item = focused();
    // A delegate its view recycled, or a control under an open dialog, is not what the user
    // sees to choose: it never acts.
    return item && FocusNav::mayActivate(item) &&
           invokeFirst(item, {"activate", "click", "clicked"});
}

bool QuickFocus::secondaryActivate() {
    QQuickItem* item = focused();
    return item && invokeFirst(item, {"secondaryActivate", "runQuickAction", "pressAndHold"});
}

TextBoxState QuickFocus::focusedTextBox() const {
    QQuickItem* item = focused();
    if (!item) return {};
    TextBoxState state;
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

bool QuickFocus::offerTypedKey(int key, const QString& text, int modifiers) {
    QQuickItem* item = focused();
    if (!item || focusedTextBox().box) return false;
    for (QQuickItem* p = item; p; p = p->parentItem()) {
        if (auto* typing = p->property("typedKeys").value<QObject*>()) {
            bool taken = false;
            QMetaObject::invokeMethod(typing, "onKey", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, taken), Q_ARG(int, key),
                                      Q_ARG(QString, text), Q_ARG(int, modifiers));
            return taken;
        }
        // A dialog's keys are its own: the screen under it never types them.
        if (p->property("modalLayer").toBool()) return false;
    }
    return false;
}

void QuickFocus::leaveTextBox() {
    if (QQuickItem* item = focused()) follower_.leaveTextBox(item);
}

bool QuickFocus::scrollBy(Qt::Orientation axis, double pixels) {
    QQuickItem* item = focused();
    for (QQuickItem* area = item ? item->parentItem() : nullptr; area; area = area->parentItem()) {
        if (isFlickable(area) && scrollTo(area, axis, pixels, true)) return true;
    }
    return false;
}

// "none", "<type> (detached)", "a control no longer on screen", or the focused part, its
// owner and its place, then the marks and, without an owner, the path of enclosing types.
QString QuickFocus::describe() const {
    if (!window_ || !window_->activeFocusItem()) return QStringLiteral("none");
    QQuickItem* item = window_->activeFocusItem();
    // The window's own root holds the focus when no control does.
    if (item == window_->contentItem()) return typeName(item) + QStringLiteral(" (detached)");
    if (!item->window() || !window_->contentItem()->isAncestorOf(item))
        return QStringLiteral("a control no longer on screen");
    QString owner = QStringLiteral("?");
    QStringList path;
    bool hidden = false;
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        const QString name = typeName(up);
        if (!up->isVisible()) hidden = true;
        if (owner == "?" && (name.endsWith("Screen") || name.endsWith("Dialog") ||
                             name.startsWith("_TopMenu") || name.startsWith("TopMenu"))) {
            owner = name;
        }
        if (path.size() < 10 && (!name.startsWith('_') || name.contains("Route") ||
                                 name.contains("Overlay") || name.contains("Modal"))) {
            path << name;
        }
    }
    const bool scope = item->flags() & QQuickItem::ItemIsFocusScope;
    QString line = (scope ? QStringLiteral("scope") : typeName(item)) + " in " + owner + " {" +
                   (place_ ? place_(item) : QStringLiteral("?")) + "}";
    if (hidden) line += " (HIDDEN)";
    if (!item->activeFocusOnTab() && !scope) line += " (unfocusable)";
    if (owner == "?") line += " [" + path.join('<') + "]";
    return line;
}

} // namespace vt::input
