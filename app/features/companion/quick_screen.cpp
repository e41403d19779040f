// What the phone's input does to the items the walk found (the walk: screen_walk.cpp).

#include "features/companion/quick_screen.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <algorithm>

namespace vt::companion {
namespace {

constexpr double kUpperThird = 0.3;
constexpr int kScrollMs = 200;

QQuickItem* item(QObject* object) {
    return qobject_cast<QQuickItem*>(object);
}

} // namespace

void scrollToUpperThird(QQuickItem* target) {
    QQuickItem* area = target ? target->parentItem() : nullptr;
    while (area && !area->inherits("QQuickFlickable"))
        area = area->parentItem();
    auto* content = area ? area->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!content) return;
    const double view = area->height();
    const double extent = area->property("contentHeight").toDouble();
    const double origin = area->property("originY").toDouble();
    if (extent <= view) return;
    const double top = target->mapToItem(content, QPointF(0, 0)).y();
    const double wanted = std::clamp(top - kUpperThird * view, origin, origin + extent - view);
    const double current = area->property("contentY").toDouble();
    if (wanted == current) return;
    QMetaObject::invokeMethod(area, "cancelFlick");
    auto* scroll = new QPropertyAnimation(area, "contentY", area);
    scroll->setDuration(kScrollMs);
    scroll->setStartValue(current);
    scroll->setEndValue(wanted);
    scroll->setEasingCurve(QEasingCurve::OutCubic);
    scroll->start(QAbstractAnimation::DeleteWhenStopped);
}

bool QuickScreen::shows(QObject* target) const {
    QQuickItem* node = item(target);
    return node && node->window() && node->isVisible();
}

void QuickScreen::show(QObject* box) {
    QQuickItem* node = item(box);
    if (!node) return;
    if (!node->hasActiveFocus()) node->forceActiveFocus(Qt::OtherFocusReason);
    scrollToUpperThird(node);
}

// An input method's commit over the whole text is what a typed edit is to a TextInput: its
// textEdited() runs, as it would for keys, and the caret ends after the new text.
void QuickScreen::setText(QObject* box, const QString& text) {
    const QString now = box->property("text").toString();
    if (now == text) return;
    box->setProperty("cursorPosition", now.size());
    QInputMethodEvent edit;
    edit.setCommitString(text, -static_cast<int>(now.size()), static_cast<int>(now.size()));
    QCoreApplication::sendEvent(box, &edit);
}

void QuickScreen::submit(QObject* box) {
    QMetaObject::invokeMethod(box, "accepted");
}

void QuickScreen::press(QObject* control) {
    QQuickItem* node = item(control);
    if (!node) return;
    scrollToUpperThird(node);
    // FocusSurface's activate() runs the action only while the control is enabled.
    if (!QMetaObject::invokeMethod(node, "activate")) QMetaObject::invokeMethod(node, "activated");
}

} // namespace vt::companion
