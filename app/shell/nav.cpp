/*
 * Moves route records between the stack and the two mini-player slots and deletes those that end
 * up in none. The methods that change the stack share one order: alter the places, emit changed(),
 * then release what dropped out, so followers still find the old routes alive. release() checks
 * the places itself, which is why a route must be taken out of its place before it is passed
 * there.
 */
#include "shell/nav.h"

#include "features/streams/streams_route.h"
#include "frame/screen_table.h"
#include "state/appstate.h"

#include <QCoreApplication>
#include <QJSEngine>

Nav::Nav(std::function<QString()> externalPlayer, QObject* parent)
    : QObject(parent), externalPlayer_(std::move(externalPlayer)) {
    // The main route stays at the bottom for good: top() reads the last entry without a check, and
    // no method may empty the stack.
    stack_.append(new MainRoute(this));
}

Nav* Nav::instance() {
    // The application object is the parent, so it has to exist before the first call.
    static Nav* nav =
        new Nav([] { return AppState::instance()->settingText("externalPlayer", ""); },
                QCoreApplication::instance());
    return nav;
}

Nav* Nav::create(QQmlEngine*, QJSEngine*) {
    Nav* nav = instance();
    QJSEngine::setObjectOwnership(nav, QJSEngine::CppOwnership);
    return nav;
}

AppRoute* Nav::adopt(AppRoute* route) {
    if (route && route->parent() != this) route->setParent(this);
    // Without this the QML engine could take a route returned to script as its own and collect it
    // while the stack still holds it.
    QJSEngine::setObjectOwnership(route, QJSEngine::CppOwnership);
    return route;
}

void Nav::release(AppRoute* route) {
    if (!route || stack_.contains(route) || route == pip_ || route == livePip_) return;
    // Deferred to the event loop, since screens built for the route may still be closing.
    if (route->parent() == this) route->deleteLater();
}

void Nav::setLivePip(AppRoute* route) {
    if (livePip_ == route) return;
    livePip_ = route;
    emit livePipChanged();
}

void Nav::setPip(PlayerRoute* route) {
    if (pip_ == route) return;
    pip_ = route;
    emit pipChanged();
}

void Nav::setTab(AppTab::Tab tab) {
    if (tab == tab_) return;
    tab_ = tab;
    if (tab != AppTab::live) closeLivePip();
    emit changed();
}

void Nav::push(AppRoute* route) {
    if (!route) return;
    adopt(route);
    if (route->identity() == top()->identity()) {
        // Pushing the very object that is on top does no harm: release() finds it in the stack and
        // leaves it.
        release(route); // the same page is on top: the route pushed is not kept
        return;
    }
    if (auto* player = qobject_cast<PlayerRoute*>(route)) {
        PlayerRoute* old = pip_;
        setPip(nullptr);
        release(old);
        Q_UNUSED(player);
    }
    // Any new page ends the live mini player, while the corner player above gives way only to
    // another player.
    AppRoute* oldLive = livePip_;
    setLivePip(nullptr);
    release(oldLive);
    stack_.append(route);
    emit changed();
}

bool Nav::pop() {
    if (stack_.size() < 2) return false;
    AppRoute* gone = stack_.takeLast();
    emit changed();
    release(gone);
    return true;
}

void Nav::replace(AppRoute* route) {
    if (!route) return;
    adopt(route);
    // With just the main route on the stack nothing is taken off, and the new route is put above
    // it.
    AppRoute* gone = stack_.size() > 1 ? stack_.takeLast() : nullptr;
    stack_.append(route);
    emit changed();
    release(gone);
}

void Nav::reset(AppTab::Tab tab) {
    if (stack_.size() == 1 && tab == tab_) return;
    QList<AppRoute*> gone = stack_.mid(1);
    stack_.resize(1);
    // Set directly and not through setTab(), so changed() comes once, with stack and tab both new.
    // The corner player is left alone.
    tab_ = tab;
    if (tab != AppTab::live) closeLivePip();
    emit changed();
    for (AppRoute* r : gone)
        release(r);
}

void Nav::enterPip(PlayerRoute* route) {
    if (!route || !stack_.contains(route)) return;
    stack_.removeOne(route);
    QList<AppRoute*> gone;
    // The stream lists the player was opened from go too: main, page, streams, player becomes
    // main, page with the player in the corner. The size check spares the main route.
    while (stack_.size() >= 2 && stack_.back()->kind() == RouteKind::streams)
        gone.append(stack_.takeLast());
    PlayerRoute* old = pip_;
    setPip(route);
    emit changed();
    release(old);
    for (AppRoute* r : gone)
        release(r);
}

// The route goes on the stack before it leaves the corner: whoever follows the corner (a
// session kept while the navigation holds its route) never sees it held by neither.
void Nav::exitPip() {
    if (!pip_) return;
    PlayerRoute* route = pip_;
    stack_.append(route);
    setPip(nullptr);
    emit changed();
}

void Nav::closePip() {
    if (!pip_) return;
    PlayerRoute* route = pip_;
    setPip(nullptr);
    emit changed();
    release(route);
}

void Nav::enterLivePip(AppRoute* route) {
    if (!route || route->kind() != RouteKind::live || !stack_.contains(route)) return;
    stack_.removeOne(route);
    AppRoute* old = livePip_;
    setLivePip(route);
    emit changed();
    release(old);
}

void Nav::exitLivePip() {
    if (!livePip_) return;
    AppRoute* route = livePip_;
    stack_.append(route);
    setLivePip(nullptr);
    emit changed();
}

void Nav::closeLivePip() {
    // Works for an empty slot as well: the setter sees no change and release() ignores null.
    AppRoute* route = livePip_;
    setLivePip(nullptr);
    release(route);
}

AppRoute* Nav::route(int kind, const QVariantMap& fields) {
    const vt::screens::Row* row = vt::screens::find(RouteKind::Kind(kind));
    if (!row || !row->make) return nullptr;
    return adopt(row->make(fields));
}

AppRoute* Nav::player(const QJsonObject& playStart, const QJsonObject& meta, const QString& videoId,
                      const QString& episodeLabel, const QVariant& runtimeMinutes) {
    auto route = PlayerRoute::from(PlayStart(playStart), MetaPreview(meta), videoId, episodeLabel,
                                   runtimeMinutes, externalPlayer());
    // The factory can decline to make a route; the caller then gets null.
    return route ? adopt(*route) : nullptr;
}
