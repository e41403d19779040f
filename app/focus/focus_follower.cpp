#include "focus/focus_follower.h"

#include "focus/focusnav.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <utility>

namespace vt::focus {
namespace {

bool isTextBox(const QQuickItem* item) {
    return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

bool isBoundary(const QQuickItem* item) {
    return item->property("focusBoundary").toBool() || item->property("modalLayer").toBool();
}

// A control that may keep the focus: a candidate of the focus engine, or a text box.
bool holdsFocus(QQuickItem* item) {
    if (!item || !item->window() || !item->isVisible() || !item->isEnabled()) return false;
    return isTextBox(item) || FocusNav::candidate(item);
}

// The settle waits this long for a scope's content (a tab's loader, a menu's rows) to appear,
// then gives up: a screen without any control keeps the focus on its scope.
constexpr int settleMs = 60;
constexpr int settleTries = 16;
constexpr int firstEntryTry = 2;

} // namespace

FocusFollower::FocusFollower(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &FocusFollower::settle);
}

void FocusFollower::setWindow(QQuickWindow* window) {
    if (window_ == window) return;
    if (window_) disconnect(window_, nullptr, this, nullptr);
    window_ = window;
    if (window_)
        connect(window_, &QQuickWindow::activeFocusItemChanged, this, &FocusFollower::changed);
}

void FocusFollower::changed() {
    if (!window_) return;
    QQuickItem* item = window_->activeFocusItem();
    // The focus moved on: the control it left no longer holds a first focus.
    if (last_ && last_ != item) FocusNav::forgetFirstFocus(last_);
    for (QQuickItem* p = item; p; p = p->parentItem()) {
        if (p->inherits("QQuickItemView") && p->property("keyNavigationEnabled").toBool())
            p->setProperty("keyNavigationEnabled", false);
    }
    if (item && item != window_->contentItem() && holdsFocus(item)) {
        FocusNav::keepInView(item);
        track(item);
        return;
    }
    // A delegate's own root took the focus (its view made it current): its control takes it.
    if (item && !item->isFocusScope()) {
        if (QQuickItem* delegate = FocusNav::delegateRoot(item);
            delegate && (delegate == item || !item->activeFocusOnTab()) &&
            FocusNav::handOn(delegate))
            return;
    }
    soon();
}

void FocusFollower::soon() {
    tries_ = 0;
    settle_.start(0);
}

void FocusFollower::lostSoon() {
    lost_ = true;
    soon();
}

void FocusFollower::track(QQuickItem* item) {
    for (const auto& c : std::as_const(watches_))
        disconnect(c);
    watches_.clear();
    last_ = item;
    around_.clear();
    const QRectF place = FocusNav::sceneRect(item);
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (p->isFocusScope() || FocusNav::delegateRoot(p) == p || isBoundary(p))
            around_ << Around{p, p->mapRectFromScene(place)};
        if (isBoundary(p)) break;
    }
    watches_ << connect(item, &QQuickItem::visibleChanged, this, &FocusFollower::lostSoon)
             << connect(item, &QQuickItem::enabledChanged, this, &FocusFollower::lostSoon)
             << connect(item, &QObject::destroyed, this, &FocusFollower::lostSoon);
    // A view that changes its rows may recycle the focused delegate, which stays "visible".
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickItemView")) continue;
        watches_ << connect(p, SIGNAL(countChanged()), this, SLOT(lostSoon()))
                 << connect(p, SIGNAL(modelChanged()), this, SLOT(lostSoon()));
    }
}

void FocusFollower::leaveTextBox(QQuickItem* box) {
    QQuickItem* next = nullptr;
    for (QQuickItem* p = box->parentItem(); p && !next; p = p->parentItem()) {
        if (p->isFocusScope() || isBoundary(p))
            next = FocusNav::entryFor(FocusNav::closest(p, FocusNav::sceneRect(box), box), box);
        if (isBoundary(p)) break;
    }
    if (next)
        next->forceActiveFocus(Qt::TabFocusReason);
    else
        box->setFocus(false);
}

void FocusFollower::settle() {
    if (!window_ || (busy_ && busy_())) return;
    QQuickItem* item = window_->activeFocusItem();
    const bool lost = std::exchange(lost_, false);
    if (item && item != window_->contentItem() && holdsFocus(item)) return;
    // Only a loss just seen: a scope focused on purpose is not a lost control.
    if (lost && recoverLost()) return;
    if (item && item != window_->contentItem() && (item->isFocusScope() || isBoundary(item)) &&
        item->isVisible()) {
        // The first tries leave the scope's own autofocus control the time to take the focus.
        if (tries_ >= firstEntryTry && enterScope(item)) return;
        if (++tries_ < settleTries) settle_.start(settleMs);
    }
}

// The last control is gone (destroyed, hidden, disabled) and took the focus with it.
bool FocusFollower::recoverLost() {
    if (last_ && holdsFocus(last_)) return false;
    // A first-focus control disabled for a moment (Play while the title reloads) takes the
    // focus back itself when it is enabled again; its scope waits for it.
    if (last_ && last_->isVisible() && last_->property("autofocus").toBool()) return false;
    QQuickItem* focused = window_->activeFocusItem();
    // Only within the page or dialog the control was on, while it still shows and still
    // holds the focus (another page taking it is the page focus keeper's business).
    QQuickItem* page = around_.isEmpty() ? nullptr : around_.back().scope.data();
    if (!page || !page->isVisible()) return false;
    if (focused && focused != window_->contentItem() && !page->isAncestorOf(focused) &&
        focused != page)
        return false;
    for (const Around& around : std::as_const(around_)) {
        QQuickItem* scope = around.scope;
        if (!FocusNav::shown(scope)) continue;
        // A view that just made its rows anew lays them out before they are measured.
        scope->ensurePolished();
        if (QQuickItem* next =
                FocusNav::closest(scope, scope->mapRectToScene(around.place), last_)) {
            next->forceActiveFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

namespace {

// A shown control that will take the focus once it is enabled (Play while the title loads).
bool awaitsAutofocus(QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible()) continue;
        if (child->property("autofocus").toBool() && !child->isEnabled()) return true;
        if (awaitsAutofocus(child)) return true;
    }
    return false;
}

} // namespace

bool FocusFollower::enterScope(QQuickItem* scope) {
    // A scope holding a focused control further in is not empty.
    for (QQuickItem* p = window_->activeFocusItem(); p; p = p->parentItem())
        if (p != scope && scope->isAncestorOf(p) && holdsFocus(p)) return true;
    // The scope's own first focus is coming: leave the focus to it for a while.
    if (tries_ + 1 < settleTries && awaitsAutofocus(scope)) return false;
    return FocusNav::enter(scope);
}

} // namespace vt::focus
