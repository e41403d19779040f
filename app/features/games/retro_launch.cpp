/*
 * Sends the launch or pause request to the core and reports a refused launch by signal.
 */
#include "features/games/retro_launch.h"
#include "vantrel_names.h"

#include "features/games/retro_store.h"

#include <QJsonObject>

namespace vt::games {

RetroLaunch::RetroLaunch(FeatureEnv& env, RetroStore& store, QObject* parent)
    : QObject(parent), env_(env), store_(store) {}

void RetroLaunch::quickPlay(const QString& id, int slot) {
    if (store_.data()->running()) {
        env_.core.call(names::cmd::retro_pause, {}, [](auto) {});
        return;
    }
    if (launching_) return;
    launching_ = true;
    QJsonObject args{{"id", id}};
    if (slot > 0) args.insert("slot", slot);
    // The reply may come after this object is gone; it checks this before touching a field.
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::retro_launch, args,
                   [this, alive, id](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired()) return;
                       // Cleared before the signal, so a listener that launches again isn't turned
                       // away.
                       launching_ = false;
                       if (!r) emit refused(id);
                   });
}

} // namespace vt::games
