#include "features/games/retro_pause.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/games/retro_menu_routes.h"

#include <QJsonObject>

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
    // Only a game that showed its menu closes the menus: retro settings opened from the library
    // stay.
    if (!env_.nav.stackKinds().contains(RouteKind::retroPause)) return;
    env_.nav.popGroup(RouteKind::retroMenus);
}

} // namespace vt::games
