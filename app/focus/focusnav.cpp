#include "focusnav.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <functional>
#include <limits>

FocusNav* FocusNav::create(QQmlEngine*, QJSEngine*) {
    return new FocusNav;
}

bool FocusNav::Score::operator<(const Score& o) const {
    if (inBand != o.inBand) return inBand;
    if (gap != o.gap) return gap < o.gap;
    return cross < o.cross;
}

std::optional<FocusNav::Score> FocusNav::score(const QRectF& from, const QRectF& to, Direction d) {
    const QPointF fc = from.center(), tc = to.center();
    const double eps = 1.0;
    bool horizontal = d == Left || d == Right;
    // The candidate's centre must lie beyond the focused item's edge in the direction.
    switch (d) {
    case Left:
        if (to.right() > from.left() + eps) return std::nullopt;
        break;
    case Right:
        if (to.left() < from.right() - eps) return std::nullopt;
        break;
    case Up:
        if (to.bottom() > from.top() + eps) return std::nullopt;
        break;
    case Down:
        if (to.top() < from.bottom() - eps) return std::nullopt;
        break;
    }
    double gap = 0;
    switch (d) {
    case Left:
        gap = from.left() - to.right();
        break;
    case Right:
        gap = to.left() - from.right();
        break;
    case Up:
        gap = from.top() - to.bottom();
        break;
    case Down:
        gap = to.top() - from.bottom();
        break;
    }
    gap = std::max(0.0, gap);
    bool inBand = horizontal ? (to.top() < from.bottom() && to.bottom() > from.top())
                             : (to.left() < from.right() && to.right() > from.left());
    double cross = horizontal ? std::abs(tc.y() - fc.y()) : std::abs(tc.x() - fc.x());
    return Score{inBand, gap, cross};
}

namespace {

// The item's laid-out place, without its own scale: a focused card grows over its neighbours.
QRectF sceneRect(QQuickItem* item) {
    QRectF box(item->x(), item->y(), item->width(), item->height());
    return item->parentItem() ? item->parentItem()->mapRectToScene(box) : box;
}

bool focusable(QQuickItem* item) {
    return item->activeFocusOnTab() && item->isVisible() && item->isEnabled() &&
           item->width() > 0 && item->height() > 0 && item->opacity() > 0;
}

void collect(QQuickItem* root, QQuickItem* skip, std::vector<QQuickItem*>& out) {
    for (QQuickItem* child : root->childItems()) {
        if (!child->isVisible()) continue;
        if (child != skip && focusable(child)) out.push_back(child);
        collect(child, skip, out);
    }
}

bool isBoundary(QQuickItem* item) {
    return item->property("focusBoundary").toBool();
}

QQuickItem* enclosingScope(QQuickItem* item) {
    for (QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem())
        if (p->isFocusScope() || isBoundary(p) || !p->parentItem()) return p;
    return nullptr;
}

} // namespace

QQuickItem* FocusNav::nearest(QQuickItem* from, Direction direction) {
    if (!from) return nullptr;
    const QRectF origin = sceneRect(from);
    // A scope that holds the focus itself (a dialog just shown) is entered, never left: the
    // nearest of its controls in the direction, else its first.
    if (from->isFocusScope() || isBoundary(from)) {
        std::vector<QQuickItem*> inside;
        collect(from, from, inside);
        QQuickItem* best = nullptr;
        std::optional<Score> bestScore;
        for (QQuickItem* c : inside) {
            auto s = score(origin, sceneRect(c), direction);
            if (s && (!bestScore || *s < *bestScore)) best = c, bestScore = s;
        }
        if (best) return best;
        if (!inside.empty()) return inside.front();
        if (isBoundary(from)) return nullptr;
    }
    for (QQuickItem* scope = enclosingScope(from); scope; scope = enclosingScope(scope)) {
        std::vector<QQuickItem*> candidates;
        collect(scope, from, candidates);
        QQuickItem* best = nullptr;
        std::optional<Score> bestScore;
        for (QQuickItem* c : candidates) {
            // An item inside the focused one (a control's own parts) is never a target.
            if (from->isAncestorOf(c) || c->isAncestorOf(from)) continue;
            auto s = score(origin, sceneRect(c), direction);
            if (s && (!bestScore || *s < *bestScore)) best = c, bestScore = s;
        }
        if (best) return best;
        if (isBoundary(scope) || !scope->parentItem()) break;
    }
    return nullptr;
}

bool FocusNav::move(QQuickItem* from, Direction direction) {
    QQuickItem* target = nearest(from, direction);
    if (!target) return false;
    target->forceActiveFocus(Qt::TabFocusReason);
    return true;
}

bool FocusNav::moveActive(QQuickWindow* window, Direction direction) {
    if (!window || !window->activeFocusItem()) return false;
    return move(window->activeFocusItem(), direction);
}

bool FocusNav::enter(QQuickItem* scope) {
    if (!scope || !scope->isVisible()) return false;
    std::vector<QQuickItem*> inside;
    collect(scope, scope, inside);
    if (inside.empty()) return false;
    auto primary = std::find_if(inside.begin(), inside.end(),
                                [](QQuickItem* c) { return c->property("autofocus").toBool(); });
    (primary != inside.end() ? *primary : inside.front())->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

bool FocusNav::autofocus(QQuickItem* item) {
    if (!item || !item->window() || !item->isVisible() || !item->isEnabled()) return false;
    QQuickItem* scope = nullptr;
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem())
        if (p->isFocusScope()) {
            scope = p;
            break;
        }
    QQuickItem* focused = item->window()->activeFocusItem();
    if (scope && focused && focused != scope && !focused->isFocusScope() &&
        scope->isAncestorOf(focused))
        return false;
    item->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

bool FocusNav::inModalLayer(QQuickItem* item) {
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p->property("modalLayer").toBool() && p->isVisible()) return true;
    return false;
}
