/*
 * Keeps keyboard focus on the top page of a stack of pages. A page's scope has to be registered
 * before a stack change can note the focus of that page as it is covered. When the page is on top
 * again, a timer polls until its control can take focus, since the stack change arrives before the
 * rebuild. Recovery on request works from the same remembered controls and top page, and turns to
 * the top menu when the page offers nothing.
 */
#include "focus/page_focus.h"

#include <QDateTime>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>

namespace vt::shell {
namespace {

// Focusable items in traversal order (the order of the items' children, depth first).
void walk(QQuickItem* item, const std::function<bool(QQuickItem*)>& visit) {
    for (QQuickItem* child : item->childItems()) {
        if (!visit(child)) return;
        walk(child, visit);
    }
}

// Cuts the class name at its first underscore for the log: Card_QMLTYPE_12 becomes Card, while
// QQuickItem stays whole.
QString kindOf(QQuickItem* item) {
    QString name = QString::fromLatin1(item->metaObject()->className());
    return name.section(QLatin1Char('_'), 0, 0);
}

} // namespace

PageFocus::PageFocus(Env env, QObject* parent)
    : QObject(parent), env_(std::move(env)), timer_(this) {
    // The tick counts below rest on this interval: 5 ticks are about half a second, 30 about three
    // seconds.
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &PageFocus::tick);
}

bool PageFocus::isScope(QQuickItem* node) {
    return node && (node->flags() & QQuickItem::ItemIsFocusScope);
}

bool PageFocus::usable(QQuickItem* node) {
    if (!node || !node->window() || !node->activeFocusOnTab()) return false;
    return node->isVisible() && node->isEnabled();
}

// A scope keeps its focus item while active focus is elsewhere, so this still finds the control
// after focus has left the page. Nested scopes are followed down to a plain item; a chain ending
// in an empty scope gives null.
QQuickItem* PageFocus::lastSelected(QQuickItem* scope) {
    QQuickItem* node = scope ? scope->scopedFocusItem() : nullptr;
    while (isScope(node) && node->scopedFocusItem())
        node = node->scopedFocusItem();
    return isScope(node) ? nullptr : node;
}

QQuickItem* PageFocus::firstUsable(QQuickItem* scope) {
    if (!scope || !scope->isVisible() || !scope->isEnabled()) return nullptr;
    QQuickItem* found = nullptr;
    walk(scope, [&](QQuickItem* item) {
        // A focus scope is no candidate itself, but its children are still searched.
        if (!isScope(item) && usable(item)) found = item;
        return found == nullptr;
    });
    return found;
}

QQuickItem* PageFocus::primaryFocus() const {
    QQuickWindow* window = root_ ? root_->window() : nullptr;
    return window ? window->activeFocusItem() : nullptr;
}

// An item is not inside itself, so callers compare with the scope separately.
bool PageFocus::inside(QQuickItem* scope, QQuickItem* node) const {
    return scope && node && scope->isAncestorOf(node);
}

bool PageFocus::inAnyScope(QQuickItem* node, qint64* seq) const {
    for (qint64 s : order_)
        if (inside(scopes_.value(s), node)) {
            if (seq) *seq = s;
            return true;
        }
    return false;
}

void PageFocus::registerScope(qint64 seq, QQuickItem* scope) {
    if (!scopes_.contains(seq)) order_.append(seq);
    scopes_.insert(seq, scope);
}

void PageFocus::pageChanged(const QList<qint64>& stack) {
    const qint64 prev = lastTop_;
    const qint64 top = stack.isEmpty() ? -1 : stack.back();
    stack_ = stack;
    lastTop_ = top;
    // With the top unchanged, a restore already under way keeps running.
    if (top == prev) return;

    QQuickItem* scope = scopes_.value(prev);
    // Still being in the stack means the page was covered, not closed. Going from [1] to [1, 2]
    // stores the control of 1; going back to [1] stores nothing for 2 and starts the restore of 1.
    if (stack.contains(prev) && scope) {
        QQuickItem* f = primaryFocus();
        // Focus may already sit outside the page, so the scope's own record stands in.
        if (!inside(scope, f)) f = lastSelected(scope);
        if (f) remembered_.insert(prev, f);
    }
    for (auto it = remembered_.begin(); it != remembered_.end();)
        it = stack.contains(it.key()) ? std::next(it) : remembered_.erase(it);
    // The leaving page's items are the root's to dispose; only forget their scopes here.
    for (qint64 seq : QList<qint64>(order_))
        if (!stack.contains(seq)) scopes_.remove(seq), order_.removeAll(seq);

    timer_.stop();
    if (remembered_.contains(top)) {
        restoreSeq_ = top;
        ticks_ = 0;
        timer_.start();
    }
}

void PageFocus::tick() {
    ++ticks_;
    QQuickItem* scope = scopes_.value(restoreSeq_);
    // The entry counts even when its control is gone: the page then gets its first control.
    QQuickItem* node = remembered_.value(restoreSeq_);
    const bool stillTop = restoreSeq_ == lastTop_;
    if (!root_ || !root_->window() || !stillTop || !scope || !remembered_.contains(restoreSeq_) ||
        ticks_ > 30 || (env_.popupOpen && env_.popupOpen())) {
        timer_.stop();
        // A page that is no longer on top keeps its entry for its next return.
        if (stillTop) remembered_.remove(restoreSeq_);
        return;
    }
    QQuickItem* f = primaryFocus();
    // The timer runs on after a success, so focus lost again within the period is given back,
    // while a move by the user inside the page is left alone.
    if (f && f != scope && inside(scope, f) && usable(f)) return; // the page placed it already
    if (usable(node) && inside(scope, node)) {
        node->forceActiveFocus(Qt::OtherFocusReason);
    } else if (ticks_ >= 5) {
        if (QQuickItem* first = firstUsable(scope)) first->forceActiveFocus(Qt::OtherFocusReason);
    }
}

bool PageFocus::recoverFocus() {
    if (env_.popupOpen && env_.popupOpen()) return false;
    QQuickItem* scope = scopes_.value(lastTop_);
    if (!scope || !scope->isVisible() || !scope->isEnabled()) return false;
    QQuickItem* f = primaryFocus();
    const bool inPage = inside(scope, f);
    // Focus is healthy on a usable control of this page, or in the app outside the registered
    // pages. Focus inside a covered page, on a bare scope or on the root goes on to recovery.
    if (f && f != root_ && inside(root_, f) && f != scope && !(isScope(f) && inPage) &&
        (!inPage || usable(f))) {
        if (inPage) return false;
        if (!inAnyScope(f)) return false; // the mini player, the update prompt, the banners
    }
    QList<QQuickItem*> candidates;
    if (QQuickItem* r = remembered_.value(lastTop_); inside(scope, r)) candidates << r;
    if (f && isScope(f) && inPage && usable(f)) candidates << firstUsable(f);
    candidates << firstUsable(scope);

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A control recovered under two seconds ago is passed over, so a repeated request tries the
    // next candidate. After a recovery at 10000 ms, a request at 11500 skips that control and one
    // at 12000 may take it again.
    const bool recent = now - lastRecoverMs_ < 2000;
    for (QQuickItem* c : candidates) {
        if (!c || !usable(c) || (recent && c == lastRecovered_)) continue;
        lastRecovered_ = c;
        lastRecoverMs_ = now;
        c->forceActiveFocus(Qt::OtherFocusReason);
        if (env_.log)
            env_.log(
                QStringLiteral("  recover: from {%1} to %2 {%3}")
                    .arg(f ? focusPlace(f) : QStringLiteral("none"), kindOf(c), focusPlace(c)));
        return true;
    }
    // Forgetting the last control lets the next request try it again at once.
    lastRecovered_ = nullptr;
    // The count includes null candidates, so it can be above zero when no control was found.
    logNoCandidate(scope, static_cast<int>(candidates.size()));
    return env_.focusTopMenu && env_.focusTopMenu();
}

void PageFocus::logNoCandidate(QQuickItem* scope, int tried) {
    if (!env_.log) return;
    int nodes = 0, traversable = 0;
    QStringList blockers;
    QString sample;
    walk(scope, [&](QQuickItem* item) {
        ++nodes;
        if (item->activeFocusOnTab()) ++traversable;
        // Climbing the ancestors is limited to the first 400 nodes to bound the cost on large
        // pages; the counts still cover the whole tree.
        if (nodes <= 400) {
            for (QQuickItem* a = item->parentItem(); a && a != scope; a = a->parentItem()) {
                if (!a->isEnabled()) blockers.append(QStringLiteral("noDescendants:") + kindOf(a));
                if (isScope(a) && !a->isVisible())
                    blockers.append(QStringLiteral("scopeOff:") + kindOf(a));
            }
            if (!item->window()) blockers.append(QStringLiteral("detached"));
        }
        if (sample.isEmpty() && !isScope(item))
            sample = QStringLiteral("canReq=%1 skip=%2 usable=%3")
                         .arg(item->isEnabled() ? "true" : "false",
                              item->activeFocusOnTab() ? "false" : "true",
                              usable(item) ? "true" : "false");
        return true;
    });
    // One blocking ancestor is added again for each descendant examined.
    blockers.removeDuplicates();
    const bool canReq = scope->isVisible() && scope->isEnabled();
    env_.log(QStringLiteral(
                 "  recover: no candidate (%1); page has %2 nodes, %3 traversable; scope canReq=%4 "
                 "descFocusable=%5; blockers={%6}; sample %7; top menu")
                 .arg(tried)
                 .arg(nodes)
                 .arg(canReq ? traversable : 0)
                 .arg(canReq ? "true" : "false", canReq ? "true" : "false",
                      blockers.join(QStringLiteral(", ")), sample));
}

QString PageFocus::focusPlace(QQuickItem* node) const {
    if (!root_) return QStringLiteral("?");
    if (node == root_) return QStringLiteral("root holder");
    for (qint64 seq : order_) {
        QQuickItem* scope = scopes_.value(seq);
        const bool top = seq == lastTop_;
        if (node == scope)
            return top ? QStringLiteral("the page itself")
                       : QStringLiteral("a covered page itself");
        if (inside(scope, node))
            return top ? QStringLiteral("page") : QStringLiteral("covered page");
    }
    // Pages lie under the root too, so they have to be ruled out before this broader test.
    if (inside(root_, node)) return QStringLiteral("app, outside pages");
    return env_.popupOpen && env_.popupOpen() ? QStringLiteral("pop-up")
                                              : QStringLiteral("above the app");
}

} // namespace vt::shell
