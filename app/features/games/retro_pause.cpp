#include "retro_pause.h"
#include "vantrel_names.h"

#include "json_read.h"
#include "retro_menu_routes.h"

#include <QJsonObject>
#include <algorithm>

namespace vt::games {

RetroPause::RetroPause(FeatureEnv& env, QObject* parent) : QObject(parent), env_(env) {
    env_.core.on(names::event::retroPause, [this](const QJsonValue& v) { paused(v); });
    env_.core.on(names::event::retroEnded, [this](const QJsonValue&) { ended(); });
}

RetroPause& RetroPause::of(FeatureEnv& env) {
    return env.shared.get<RetroPause>([&env] { return std::make_unique<RetroPause>(env); });
}

void RetroPause::setStats(bool on) {
    if (on == stats_) return;
    stats_ = on;
    emit statsChanged();
}

void RetroPause::paused(const QJsonValue& value) {
    const QJsonObject event = value.toObject();
    setStats(json::isTrue(event.value("stats")));
    // A repeated event never stacks a second menu: the core only hears again that it shows.
    if (env_.nav.topKind() == RouteKind::retroPause) {
        env_.core.send(names::cmd::retro_pauseShown, {});
        return;
    }
    env_.nav.push(RetroPauseRoute::fromEvent(event));
}

void RetroPause::ended() {
    const auto closes = [](RouteKind::Kind k) {
        return k == RouteKind::retroPause || k == RouteKind::retroSettings;
    };
    QList<RouteKind::Kind> kinds = env_.nav.stackKinds();
    if (!kinds.contains(RouteKind::retroPause)) return;
    while (kinds.size() > 1 && std::any_of(kinds.begin(), kinds.end(), closes)) {
        env_.nav.pop();
        const QList<RouteKind::Kind> after = env_.nav.stackKinds();
        if (after.size() >= kinds.size()) return; // the navigation kept its stack
        kinds = after;
    }
}

} // namespace vt::games
