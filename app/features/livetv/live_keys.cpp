/*
 * Hands out one stored key per route number and forgets it once the navigation no longer holds
 * that route. of() builds the shared object and ties prune() to route changes; key() finds or
 * makes an entry, and prune() erases entries and announces them.
 */
#include "features/livetv/live_keys.h"

#include "frame/app_route.h"

#include <QJSEngine>

namespace vt::livetv {

LiveKeys& LiveKeys::of(FeatureEnv& env) {
    return env.shared.get<LiveKeys>([&env] {
        auto keys = std::make_unique<LiveKeys>();
        LiveKeys* raw = keys.get();
        FeatureNav& nav = env.nav;
        nav.followRoutes(
            raw, [raw, &nav] { raw->prune([&nav](qint64 seq) { return nav.holdsRoute(seq); }); });
        return keys;
    });
}

LiveKeys* LiveKeys::create(QQmlEngine*, QJSEngine*) {
    LiveKeys* keys = &of(programEnv());
    QJSEngine::setObjectOwnership(keys, QJSEngine::CppOwnership);
    return keys;
}

QString LiveKeys::key(qint64 routeSeq) {
    auto it = keys_.find(routeSeq);
    if (it != keys_.end()) return *it;
    // made_ never goes back, so a route pruned and asked for again gets a fresh key: "live-7-1"
    // first, "live-7-2" next.
    const QString made = QStringLiteral("live-%1-%2").arg(routeSeq).arg(++made_);
    keys_.insert(routeSeq, made);
    return made;
}

QString LiveKeys::liveKey(AppRoute* route) {
    return route ? key(route->seq()) : QString();
}

void LiveKeys::prune(const std::function<bool(qint64)>& kept) {
    for (auto it = keys_.begin(); it != keys_.end();) {
        if (kept(it.key())) {
            ++it;
            continue;
        }
        // Copied out before erase() frees the entry; has(seq) is already false when dropped() goes
        // out.
        const qint64 seq = it.key();
        const QString gone = it.value();
        it = keys_.erase(it);
        emit dropped(seq, gone);
    }
}

QString liveKey(FeatureEnv& env, const AppRoute& route) {
    return LiveKeys::of(env).key(route.seq());
}

} // namespace vt::livetv
