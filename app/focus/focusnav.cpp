#include "focus/focusnav.h"

#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>

FocusNav* FocusNav::create(QQmlEngine*, QJSEngine*) {
    return new FocusNav;
}

std::optional<FocusNav::Score> FocusNav::score(const QRectF& from, const QRectF& to, Direction d) {
    const QPointF fc = from.center(), tc = to.center();
    const double eps = 1.0;
    const bool horizontal = d == Left || d == Right;
    // The candidate must lie beyond the focused item's edge in the direction.
    double gap = 0, far = 0;
    switch (d) {
    case Left:
        if (to.right() > from.left() + eps) return std::nullopt;
        gap = from.left() - to.right(), far = from.left() - to.left();
        break;
    case Right:
        if (to.left() < from.right() - eps) return std::nullopt;
        gap = to.left() - from.right(), far = to.right() - from.right();
        break;
    case Up:
        if (to.bottom() > from.top() + eps) return std::nullopt;
        gap = from.top() - to.bottom(), far = from.top() - to.top();
        break;
    case Down:
        if (to.top() < from.bottom() - eps) return std::nullopt;
        gap = to.top() - from.bottom(), far = to.bottom() - from.bottom();
        break;
    }
    const double crossGap =
        horizontal ? std::max({0.0, to.top() - from.bottom(), from.top() - to.bottom()})
                   : std::max({0.0, to.left() - from.right(), from.left() - to.right()});
    const bool inBand = horizontal ? (to.top() < from.bottom() && to.bottom() > from.top())
                                   : (to.left() < from.right() && to.right() > from.left());
    const double cross = horizontal ? std::abs(tc.y() - fc.y()) : std::abs(tc.x() - fc.x());
    return Score{inBand, std::max(0.0, gap), std::max(0.0, far), crossGap, cross};
}

double FocusNav::crossLimit(const QRectF& from, const QSizeF& window, Direction d) {
    // Along a row: a neighbour barely off its band, never the row above or below it (the
    // card rows of the home lie 35 px apart), nor a row of its own (the top menu). Between rows: a
    // row that starts left of the focused card still counts, a column at the screen's other side
    // not.
    if (d == Left || d == Right) return window.height() / 48;
    return window.width() / 2;
}

namespace {

// For a move up or down, the span across of the row a candidate belongs to: the horizontal
// list around it (a home row whose one card sits left of the focused one is still the row
// below), else the row of the vertical list that holds it (a list row's buttons at its
// right), else the candidate's own.
QRectF rowBand(QQuickItem* item, const QRectF& own) {
    QQuickItem* delegate = FocusNav::delegateRoot(item);
    if (!delegate) return own;
    QQuickItem* row = delegate;
    QQuickItem* view = delegate->parentItem()->parentItem();
    if (view->inherits("QQuickListView") && view->property("orientation").toInt() == Qt::Horizontal)
        row = view;
    const QRectF band = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    return QRectF(band.left(), own.top(), band.width(), own.height());
}

// The row of its own around an item (`property bool focusRow: true`, the top menu), or nothing.
QQuickItem* ownRow(QQuickItem* item) {
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p->property("focusRow").toBool()) return p;
    return nullptr;
}

// The column of its own around an item (`property bool focusColumn: true`: a settings rail and
// its page), or nothing.
QQuickItem* ownColumn(QQuickItem* item) {
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p->property("focusColumn").toBool()) return p;
    return nullptr;
}

// ownRow or ownColumn for many items at once: each item on the way up is asked only once.
class AroundCache {
  public:
    explicit AroundCache(const char* flag) : flag_(flag) {}
    QQuickItem* of(QQuickItem* item) {
        std::vector<QQuickItem*> path;
        QQuickItem* found = nullptr;
        for (QQuickItem* p = item; p; p = p->parentItem()) {
            if (auto known = known_.find(p); known != known_.end()) {
                found = known->second;
                break;
            }
            path.push_back(p);
            if (p->property(flag_).toBool()) {
                found = p;
                break;
            }
        }
        for (QQuickItem* p : path)
            known_[p] = found;
        return found;
    }

  private:
    const char* flag_;
    std::unordered_map<QQuickItem*, QQuickItem*> known_;
};

} // namespace

QQuickItem* FocusNav::best(const QRectF& origin, const std::vector<QQuickItem*>& candidates,
                           Direction d, const QSizeF& window, QQuickItem* skip) {
    struct Scored {
        QQuickItem* item;
        Score score;
    };
    const bool horizontal = d == Left || d == Right;
    const double limit = crossLimit(origin, window, d);
    // The candidates share most of their ancestors (the cards of a row), each asked once.
    AroundCache rows("focusRow"), columns("focusColumn");
    // Left and right neither leave nor enter a row of its own.
    QQuickItem* row = horizontal && skip ? rows.of(skip) : nullptr;
    // Up and down never go from one column of its own to another (the page's last control to
    // the rail beside it); what lies in no column (the top menu) stays reachable from both.
    QQuickItem* column = !horizontal && skip ? columns.of(skip) : nullptr;
    std::vector<Scored> inBand, outside;
    for (QQuickItem* c : candidates) {
        if (skip && (skip->isAncestorOf(c) || c->isAncestorOf(skip))) continue;
        if (horizontal && skip && rows.of(c) != row) continue;
        if (column) {
            QQuickItem* other = columns.of(c);
            if (other && other != column) continue;
        }
        const QRectF rect = sceneRect(c);
        auto s = score(origin, rect, d);
        if (!s) continue;
        if (s->inBand || (!horizontal && score(origin, rowBand(c, rect), d)->inBand))
            inBand.push_back({c, *s});
        else if (s->crossGap <= limit)
            outside.push_back({c, *s});
    }
    std::vector<Scored>& pool = inBand.empty() ? outside : inBand;
    if (pool.empty()) return nullptr;
    const auto nearer = [](const Scored& a, const Scored& b) {
        if (a.score.gap != b.score.gap) return a.score.gap < b.score.gap;
        return a.score.cross < b.score.cross;
    };
    const Scored& first = *std::min_element(pool.begin(), pool.end(), nearer);
    if (horizontal && &pool == &inBand) return first.item;
    // The nearest row (what overlaps the nearest candidate along the direction), and in it
    // the one in the focused item's band, else the nearest across.
    const Scored* pick = &first;
    for (const Scored& c : pool) {
        if (c.score.gap >= first.score.far) continue;
        const bool better =
            c.score.inBand != pick->score.inBand
                ? c.score.inBand
                : (c.score.cross != pick->score.cross ? c.score.cross < pick->score.cross
                                                      : c.score.gap < pick->score.gap);
        if (better) pick = &c;
    }
    return pick->item;
}

namespace {

bool focusable(QQuickItem* item) {
    return item->activeFocusOnTab() && item->isVisible() && item->isEnabled() &&
           item->width() > 0 && item->height() > 0 && item->opacity() > 0;
}

bool isItemView(const QQuickItem* item) {
    return item && item->inherits("QQuickItemView");
}

// The view whose content item is `item`, or nothing: the parent of every delegate.
QQuickItem* viewOfContent(QQuickItem* item) {
    QQuickItem* view = item ? item->parentItem() : nullptr;
    if (!isItemView(view) || view->property("contentItem").value<QQuickItem*>() != item)
        return nullptr;
    return view;
}

// A delegate the view uses now: the view gives it back for the index found at its centre. A
// pooled one keeps its last place (and its last entry), where a live delegate, or nothing,
// now stands; the view's header and footer sit in the content item too and have no index.
// The view's methods and parts are looked up once for all the children of its content item
// (a move asks about every card of every row shown).
class LiveDelegates {
  public:
    explicit LiveDelegates(QQuickItem* view)
        : view_(view), content_(view->property("contentItem").value<QQuickItem*>()) {
        const QMetaObject* meta = view->metaObject();
        indexAt_ = meta->method(
            meta->indexOfMethod(QMetaObject::normalizedSignature("indexAt(qreal,qreal)")));
        itemAtIndex_ =
            meta->method(meta->indexOfMethod(QMetaObject::normalizedSignature("itemAtIndex(int)")));
    }
    bool live(QQuickItem* delegate) {
        const QPointF c =
            delegate->mapToItem(content_, QPointF(delegate->width() / 2, delegate->height() / 2));
        int index = -1;
        indexAt_.invoke(view_, Q_RETURN_ARG(int, index), Q_ARG(qreal, c.x()), Q_ARG(qreal, c.y()));
        QQuickItem* shown = nullptr;
        if (index >= 0)
            itemAtIndex_.invoke(view_, Q_RETURN_ARG(QQuickItem*, shown), Q_ARG(int, index));
        if (shown == delegate) return true;
        if (!endsRead_) {
            header_ = view_->property("headerItem").value<QQuickItem*>();
            footer_ = view_->property("footerItem").value<QQuickItem*>();
            endsRead_ = true;
        }
        return delegate == header_ || delegate == footer_;
    }

  private:
    QQuickItem* view_;
    QQuickItem* content_;
    QMetaMethod indexAt_, itemAtIndex_;
    bool endsRead_ = false;
    QQuickItem* header_ = nullptr;
    QQuickItem* footer_ = nullptr;
};

bool liveDelegate(QQuickItem* view, QQuickItem* delegate) {
    return LiveDelegates(view).live(delegate);
}

// Whether a child of a view's content item may hold candidates, seen from `from` (the
// focused item, or nothing).
bool shownDelegate(QQuickItem* view, LiveDelegates& delegates, QQuickItem* child,
                   QQuickItem* from) {
    if (!delegates.live(child)) return false;
    if (from && view->isAncestorOf(from)) return true;
    const QRectF viewRect = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    return viewRect.intersects(FocusNav::sceneRect(child));
}

void collect(QQuickItem* root, QQuickItem* skip, std::vector<QQuickItem*>& out,
             QQuickItem* from = nullptr) {
    QQuickItem* view = viewOfContent(root);
    std::optional<LiveDelegates> delegates;
    if (view) delegates.emplace(view);
    for (QQuickItem* child : root->childItems()) {
        if (!child->isVisible()) continue;
        if (view && !shownDelegate(view, *delegates, child, from)) continue;
        if (child != skip && focusable(child)) out.push_back(child);
        collect(child, skip, out, from);
    }
}

bool isBoundary(QQuickItem* item) {
    return item->property("focusBoundary").toBool();
}

// The nearest candidate in the direction inside the layer a boundary names as its annex
// (`property Item focusAnnex`), when that shows; nothing otherwise.
QQuickItem* inAnnex(QQuickItem* boundary, QQuickItem* from, const QRectF& origin,
                    FocusNav::Direction direction, const QSizeF& window);

QQuickItem* enclosingScope(QQuickItem* item) {
    for (QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem())
        if (p->isFocusScope() || isBoundary(p) || !p->parentItem()) return p;
    return nullptr;
}

} // namespace

QRectF FocusNav::sceneRect(QQuickItem* item) {
    // A focused card grows over its neighbours: its laid-out box is what counts.
    QRectF box(item->x(), item->y(), item->width(), item->height());
    return item->parentItem() ? item->parentItem()->mapRectToScene(box) : box;
}

QQuickItem* FocusNav::delegateRoot(QQuickItem* item) {
    for (QQuickItem* p = item; p && p->parentItem(); p = p->parentItem())
        if (viewOfContent(p->parentItem())) return p;
    return nullptr;
}

bool FocusNav::candidate(QQuickItem* item) {
    return item && focusable(item) && shown(item);
}

bool FocusNav::shown(QQuickItem* item) {
    if (!item || !item->window() || !item->isVisible()) return false;
    for (QQuickItem* p = item; p && p->parentItem(); p = p->parentItem()) {
        if (QQuickItem* view = viewOfContent(p->parentItem()); view && !liveDelegate(view, p))
            return false;
    }
    return true;
}

namespace {

// The exit that an item around `from` names for a move to the left that leaves it (it doesn't
// hold `target`), when that exit takes the focus now; else nothing.
QQuickItem* leftExit(QQuickItem* from, QQuickItem* target) {
    for (QQuickItem* p = from->parentItem(); p; p = p->parentItem()) {
        auto* exit = p->property("focusExitLeft").value<QQuickItem*>();
        if (!exit || (target && p->isAncestorOf(target))) continue;
        return exit != from && FocusNav::candidate(exit) ? exit : nullptr;
    }
    return nullptr;
}

QQuickItem* nearestByPlace(QQuickItem* from, FocusNav::Direction direction);

QQuickItem* pageFocus(QQuickItem* from, QQuickItem* target, FocusNav::Direction direction);

} // namespace

namespace {

// The control that an item around `from` names for a move up or down (`property Item
// focusDown` / `focusUp`: a line of controls whose next line starts at its left), when that
// control takes the focus now; else nothing, and the places decide.
QQuickItem* namedVertical(QQuickItem* from, FocusNav::Direction direction) {
    if (direction != FocusNav::Up && direction != FocusNav::Down) return nullptr;
    const char* name = direction == FocusNav::Down ? "focusDown" : "focusUp";
    for (QQuickItem* p = from; p; p = p->parentItem()) {
        const QVariant named = p->property(name);
        if (!named.isValid()) continue;
        auto* target = named.value<QQuickItem*>();
        return target && target != from && !from->isAncestorOf(target) &&
                       FocusNav::candidate(target)
                   ? target
                   : nullptr;
    }
    return nullptr;
}

} // namespace

QQuickItem* FocusNav::nearest(QQuickItem* from, Direction direction) {
    if (!from) return nullptr;
    if (QQuickItem* named = namedVertical(from, direction)) return named;
    QQuickItem* target = nearestByPlace(from, direction);
    if (QQuickItem* kept = pageFocus(from, target, direction)) return kept;
    if (direction == Left)
        if (QQuickItem* exit = leftExit(from, target)) return exit;
    if (direction == Up || direction == Down) return entryFor(target, from);
    return target;
}

QQuickItem* FocusNav::entryFor(QQuickItem* target, QQuickItem* from) {
    for (QQuickItem* p = target; p; p = p->parentItem()) {
        const QVariant named = p->property("focusEntry");
        if (!named.isValid()) continue;
        if (from && p->isAncestorOf(from)) return target; // a move inside the row is by place
        auto* entry = named.value<QQuickItem*>();
        return entry && candidate(entry) ? entry : target;
    }
    return target;
}

namespace {

QQuickItem* nearestByPlace(QQuickItem* from, FocusNav::Direction direction) {
    const QRectF origin = FocusNav::sceneRect(from);
    const QSizeF window = from->window() ? QSizeF(from->window()->size()) : origin.size();
    // A scope that holds the focus itself (a dialog just shown) is entered, never left: the
    // nearest of its controls in the direction, else its first.
    if (from->isFocusScope() || isBoundary(from)) {
        std::vector<QQuickItem*> inside;
        collect(from, from, inside, from);
        if (QQuickItem* target = FocusNav::best(origin, inside, direction, window)) return target;
        if (!inside.empty()) return inside.front();
        if (isBoundary(from)) return nullptr;
    }
    for (QQuickItem* scope = enclosingScope(from); scope; scope = enclosingScope(scope)) {
        std::vector<QQuickItem*> candidates;
        collect(scope, from, candidates, from);
        // An item inside the focused one (a control's own parts) is never a target.
        if (QQuickItem* target = FocusNav::best(origin, candidates, direction, window, from))
            return target;
        if (isBoundary(scope) || !scope->parentItem())
            return inAnnex(scope, from, origin, direction, window);
    }
    return nullptr;
}

QQuickItem* inAnnex(QQuickItem* boundary, QQuickItem* from, const QRectF& origin,
                    FocusNav::Direction direction, const QSizeF& window) {
    auto* annex = boundary->property("focusAnnex").value<QQuickItem*>();
    if (!annex || annex == boundary || !annex->isVisible() || annex->isAncestorOf(from))
        return nullptr;
    std::vector<QQuickItem*> candidates;
    collect(annex, from, candidates, from);
    return FocusNav::best(origin, candidates, direction, window);
}

} // namespace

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

namespace {

constexpr const char* kFirstFocus = "_vtFirstFocus";

bool wantsAutofocus(const QQuickItem* item) {
    return item->property("autofocus").toBool();
}

// Whether a comes before b in reading order: higher up, else further left.
bool before(QQuickItem* a, QQuickItem* b) {
    const QRectF ra = FocusNav::sceneRect(a), rb = FocusNav::sceneRect(b);
    if (std::abs(ra.top() - rb.top()) > 0.5) return ra.top() < rb.top();
    return ra.left() < rb.left();
}

// The top autofocus control among these (then the leftmost), or nothing.
QQuickItem* topAutofocus(const std::vector<QQuickItem*>& items) {
    QQuickItem* best = nullptr;
    for (QQuickItem* c : items)
        if (wantsAutofocus(c) && (!best || before(c, best))) best = c;
    return best;
}

void giveFocus(QQuickItem* item, bool first) {
    item->forceActiveFocus(Qt::OtherFocusReason);
    // Set after the focus moved: the follower forgets the mark of the control it left.
    if (first) item->setProperty(kFirstFocus, true);
}

// Where a scope is entered: its autofocus control, else its first that is not a text box (one
// would take the typing), else its first; nothing when it holds no control.
QQuickItem* entryOf(QQuickItem* scope) {
    if (!scope || !scope->isVisible()) return nullptr;
    std::vector<QQuickItem*> inside;
    collect(scope, scope, inside);
    if (inside.empty()) return nullptr;
    if (QQuickItem* primary = topAutofocus(inside)) return primary;
    auto plain = std::find_if(inside.begin(), inside.end(), [](QQuickItem* c) {
        return !c->inherits("QQuickTextInput") && !c->inherits("QQuickTextEdit");
    });
    QQuickItem* first = plain != inside.end() ? *plain : inside.front();
    // In a list or grid, the first as shown: a view keeps its delegates in the order it made
    // them, which a filtered or re-sorted list no longer shows.
    QQuickItem* delegate = FocusNav::delegateRoot(first);
    if (!delegate) return first;
    QQuickItem* view = delegate->parentItem();
    for (QQuickItem* c : inside)
        if (c != first && view->isAncestorOf(c) && !c->inherits("QQuickTextInput") &&
            !c->inherits("QQuickTextEdit") && before(c, first))
            first = c;
    return first;
}

bool enterScope(QQuickItem* scope, bool first) {
    QQuickItem* primary = entryOf(scope);
    if (!primary) return false;
    giveFocus(primary, first);
    return true;
}

// A move up or down out of a row of its own (the top menu) into the page beside it enters the
// page as the page holds its focus: the control its focus scopes remember (the card the user
// left for the menu), else the page's first as a scope is entered, when that lies in the
// direction; else nothing, and the place rule stands.
QQuickItem* pageFocus(QQuickItem* from, QQuickItem* target, FocusNav::Direction direction) {
    if (!target || (direction != FocusNav::Up && direction != FocusNav::Down)) return nullptr;
    QQuickItem* row = ownRow(from);
    if (!row || ownRow(target) == row) return nullptr;
    // The outermost focus scope around the target that doesn't hold the row: the page.
    QQuickItem* page = nullptr;
    for (QQuickItem* p = target; p && !p->isAncestorOf(row); p = p->parentItem())
        if (p->isFocusScope()) page = p;
    // Down the chain of focus the scopes keep (a loader passes it to its item).
    QQuickItem* kept = page;
    for (QQuickItem* next = kept; next;) {
        kept = next;
        next = nullptr;
        if (kept->isFocusScope()) {
            next = kept->scopedFocusItem();
        } else {
            const QList<QQuickItem*> children = kept->childItems();
            auto held = std::find_if(children.begin(), children.end(),
                                     [](QQuickItem* c) { return c->hasFocus(); });
            if (held != children.end()) next = *held;
        }
    }
    if (kept && !FocusNav::candidate(kept)) kept = entryOf(kept);
    if (!kept || kept == target) return nullptr;
    if (!FocusNav::score(FocusNav::sceneRect(from), FocusNav::sceneRect(kept), direction))
        return nullptr;
    return kept;
}

// Where an autofocus control's claim is judged: the list or grid around it, else its focus
// scope, else nothing (the whole window).
QQuickItem* autofocusScope(QQuickItem* item) {
    if (QQuickItem* delegate = FocusNav::delegateRoot(item))
        return delegate->parentItem()->parentItem();
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem())
        if (p->isFocusScope()) return p;
    return nullptr;
}

} // namespace

bool FocusNav::enter(QQuickItem* scope) {
    return enterScope(scope, true);
}

bool FocusNav::handOn(QQuickItem* scope) {
    return enterScope(scope, false);
}

bool FocusNav::isFirstFocus(const QQuickItem* item) {
    return item && item->property(kFirstFocus).toBool();
}

void FocusNav::forgetFirstFocus(QQuickItem* item) {
    if (isFirstFocus(item)) item->setProperty(kFirstFocus, false);
}

bool FocusNav::autofocus(QQuickItem* item) {
    if (!item || !item->window() || !item->isVisible() || !item->isEnabled()) return false;
    QQuickItem* scope = autofocusScope(item);
    // A delegate just made may not be in its place yet: the view lays its rows out first.
    if (isItemView(scope)) QMetaObject::invokeMethod(scope, "forceLayout");
    if (!shown(item)) return false;
    // A view rebuilding behind an open dialog never takes the focus out of it.
    if (covered(item)) return false;
    QQuickItem* focused = item->window()->activeFocusItem();
    if (scope && focused && focused != scope && !focused->isFocusScope() &&
        scope->isAncestorOf(focused) && !isFirstFocus(focused))
        return false;
    QQuickItem* target = item;
    if (scope) {
        std::vector<QQuickItem*> others;
        collect(scope, item, others);
        if (QQuickItem* top = topAutofocus(others); top && before(top, item)) target = top;
    }
    if (target == focused) return true;
    giveFocus(target, true);
    return true;
}

bool FocusNav::inModalLayer(QQuickItem* item) {
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p->property("modalLayer").toBool() && p->isVisible()) return true;
    return false;
}

namespace {

bool isModalLayer(const QQuickItem* item) {
    return item->property("modalLayer").toBool();
}

// The shown modal layers under item, inner ones too (a dialog in its host's slot).
void shownModalLayers(QQuickItem* item, std::vector<QQuickItem*>& out) {
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible()) continue;
        if (isModalLayer(child)) out.push_back(child);
        shownModalLayers(child, out);
    }
}

// Whether a is drawn over b, neither holding the other: at the first item their parents part,
// the higher z, then the later child (Qt Quick's own paint order).
bool drawnOver(QQuickItem* a, QQuickItem* b) {
    std::vector<QQuickItem*> upA, upB;
    for (QQuickItem* p = a; p; p = p->parentItem())
        upA.push_back(p);
    for (QQuickItem* p = b; p; p = p->parentItem())
        upB.push_back(p);
    auto ia = upA.rbegin(), ib = upB.rbegin();
    if (*ia != *ib) return false; // different scenes
    while (ia != upA.rend() && ib != upB.rend() && *ia == *ib)
        ++ia, ++ib;
    if (ia == upA.rend() || ib == upB.rend()) return false;
    QQuickItem* branchA = *ia;
    QQuickItem* branchB = *ib;
    if (branchA->z() != branchB->z()) return branchA->z() > branchB->z();
    const QList<QQuickItem*> order = branchA->parentItem()->childItems();
    return order.indexOf(branchA) > order.indexOf(branchB);
}

} // namespace

bool FocusNav::covered(QQuickItem* item) {
    if (!item || !item->window()) return false;
    std::vector<QQuickItem*> layers;
    shownModalLayers(item->window()->contentItem(), layers);
    return std::any_of(layers.begin(), layers.end(), [item](QQuickItem* layer) {
        return layer != item && !layer->isAncestorOf(item) && drawnOver(layer, item);
    });
}

bool FocusNav::mayActivate(QQuickItem* item) {
    return item && shown(item) && item->isEnabled() && !covered(item);
}

QQuickItem* FocusNav::closest(QQuickItem* scope, const QRectF& place, QQuickItem* except) {
    if (!scope || !scope->isVisible()) return nullptr;
    std::vector<QQuickItem*> inside;
    collect(scope, except, inside);
    QQuickItem* best = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    for (QQuickItem* c : inside) {
        const QPointF d = sceneRect(c).center() - place.center();
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance < bestDistance) best = c, bestDistance = distance;
    }
    return best;
}

namespace {

// Moves a scrolling area so that [low, high] (content coordinates along one axis) shows whole
// with the margin, clamped to the area's extent and its own margins.
void containAlong(QQuickItem* area, bool vertical, double low, double high, double margin) {
    const double view = vertical ? area->height() : area->width();
    const double content = area->property(vertical ? "contentHeight" : "contentWidth").toDouble();
    const double origin = area->property(vertical ? "originY" : "originX").toDouble();
    const double before = area->property(vertical ? "topMargin" : "leftMargin").toDouble();
    const double after = area->property(vertical ? "bottomMargin" : "rightMargin").toDouble();
    const double first = origin - before;
    const double last = std::max(first, origin + content + after - view);
    if (last <= first) return;
    const char* offsetName = vertical ? "contentY" : "contentX";
    const double current = area->property(offsetName).toDouble();
    const double inner = std::max(0.0, std::min(margin, (view - (high - low)) / 2));
    double wanted = current;
    if (low - inner < current)
        wanted = low - inner;
    else if (high + inner > current + view)
        wanted = high + inner - view;
    // Going back to an item of the first screen shows the start (a page's heading).
    if (wanted < current && high + inner <= first + view) wanted = first;
    wanted = std::clamp(wanted, first, last);
    if (wanted == current) return;
    QMetaObject::invokeMethod(area, "cancelFlick");
    area->setProperty(offsetName, wanted);
}

} // namespace

void FocusNav::keepInView(QQuickItem* item) {
    if (!item) return;
    // Outer areas first: an inner list moved by its own scroll is measured after the outer
    // one has settled.
    std::vector<QQuickItem*> areas;
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem())
        if (p->inherits("QQuickFlickable")) areas.push_back(p);
    for (auto it = areas.rbegin(); it != areas.rend(); ++it) {
        QQuickItem* area = *it;
        auto* content = area->property("contentItem").value<QQuickItem*>();
        if (!content) continue;
        // In a list or grid its whole delegate shows (a row with its heading) when it fits.
        QQuickItem* shown = item;
        for (QQuickItem* p = item; p && p->parentItem(); p = p->parentItem()) {
            if (p->parentItem() != content || !isItemView(area)) continue;
            if (p->width() <= area->width() && p->height() <= area->height()) shown = p;
            break;
        }
        const QRectF r = shown->parentItem()->mapRectToItem(
            content, QRectF(shown->x(), shown->y(), shown->width(), shown->height()));
        const QVariant declared = area->property("keepInViewMargin");
        const double margin = declared.isValid() ? declared.toDouble() : 24.0;
        containAlong(area, true, r.top(), r.bottom(), margin);
        containAlong(area, false, r.left(), r.right(), margin);
    }
}
