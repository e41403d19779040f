#include "nav.h"

#include "appstate.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <array>

namespace AppTab {
QString label(Tab tab) {
    static const std::array<const char*, 8> labels = {
        "Home", "Search", "Anime", "Library", "Live TV", "Calendar", "Voda Rada", "Settings"};
    return QString::fromLatin1(labels.at(tab));
}
} // namespace AppTab

Nav::Nav(std::function<QString()> externalPlayer, QObject* parent)
    : QObject(parent), externalPlayer_(std::move(externalPlayer)) {
    stack_.append(new MainRoute(this));
}

Nav* Nav::instance() {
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
    if (route && route->parent() != this && !qobject_cast<CastRoute*>(route->parent()))
        route->setParent(this);
    QJSEngine::setObjectOwnership(route, QJSEngine::CppOwnership);
    return route;
}

void Nav::release(AppRoute* route) {
    if (!route || stack_.contains(route) || route == pip_ || route == livePip_) return;
    if (route->parent() == this) route->deleteLater();
}

void Nav::setLivePip(LiveRoute* route) {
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
        release(route); // the same page is on top: the route pushed is not kept
        return;
    }
    if (auto* player = qobject_cast<PlayerRoute*>(route)) {
        PlayerRoute* old = pip_;
        setPip(nullptr);
        release(old);
        Q_UNUSED(player);
    }
    LiveRoute* oldLive = livePip_;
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
    AppRoute* gone = stack_.size() > 1 ? stack_.takeLast() : nullptr;
    stack_.append(route);
    emit changed();
    release(gone);
}

void Nav::reset(AppTab::Tab tab) {
    if (stack_.size() == 1 && tab == tab_) return;
    QList<AppRoute*> gone = stack_.mid(1);
    stack_.resize(1);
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
    while (stack_.size() >= 2 && qobject_cast<StreamsRoute*>(stack_.back()))
        gone.append(stack_.takeLast());
    PlayerRoute* old = pip_;
    setPip(route);
    emit changed();
    release(old);
    for (AppRoute* r : gone)
        release(r);
}

void Nav::exitPip() {
    if (!pip_) return;
    PlayerRoute* route = pip_;
    setPip(nullptr);
    stack_.append(route);
    emit changed();
}

void Nav::closePip() {
    if (!pip_) return;
    PlayerRoute* route = pip_;
    setPip(nullptr);
    emit changed();
    release(route);
}

void Nav::enterLivePip(LiveRoute* route) {
    if (!route || !stack_.contains(route)) return;
    stack_.removeOne(route);
    LiveRoute* old = livePip_;
    setLivePip(route);
    emit changed();
    release(old);
}

void Nav::exitLivePip() {
    if (!livePip_) return;
    LiveRoute* route = livePip_;
    setLivePip(nullptr);
    stack_.append(route);
    emit changed();
}

void Nav::closeLivePip() {
    LiveRoute* route = livePip_;
    setLivePip(nullptr);
    release(route);
}

AppRoute* Nav::details(const QString& type, const QString& id, const QVariant& preview) {
    std::optional<MetaPreview> p;
    if (preview.canConvert<MetaPreview>() &&
        preview.metaType() == QMetaType::fromType<MetaPreview>())
        p = preview.value<MetaPreview>();
    else if (preview.canConvert<QVariantMap>() && preview.isValid())
        p = MetaPreview(QJsonObject::fromVariantMap(preview.toMap()));
    return adopt(new DetailsRoute(type, id, p));
}

AppRoute* Nav::streams(const QJsonObject& meta, const QString& videoId, const QString& episodeLabel,
                       const QString& note, const QVariant& runtime) {
    return adopt(new StreamsRoute(MetaPreview(meta), videoId, episodeLabel, note, runtime));
}

AppRoute* Nav::collection(const QString& id, const QString& title) {
    return adopt(new CollectionRoute(id, title));
}

AppRoute* Nav::liveChannel(const QString& id, const QStringList& channels) {
    return adopt(new LiveRoute(id, channels));
}

AppRoute* Nav::player(const QJsonObject& playStart, const QJsonObject& meta, const QString& videoId,
                      const QString& episodeLabel, const QVariant& runtimeMinutes) {
    auto route = PlayerRoute::from(PlayStart(playStart), MetaPreview(meta), videoId, episodeLabel,
                                   runtimeMinutes, externalPlayer());
    return route ? adopt(*route) : nullptr;
}

AppRoute* Nav::simple(RouteKind::Kind kind) {
    switch (kind) {
    case RouteKind::downloads:
        return adopt(new DownloadsRoute);
    case RouteKind::cloud:
        return adopt(new CloudRoute);
    case RouteKind::pcStores:
        return adopt(new PcStoresRoute);
    case RouteKind::pcDownloads:
        return adopt(new PcDownloadsRoute);
    default:
        return nullptr;
    }
}
