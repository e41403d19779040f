#pragma once
// RetroView: what the retro section's home and library view are each built on: the services,
// the store whose state they draw, the launcher that plays a game, and the store's latest
// state (data_), which the view follows from the store's `changed`. A second base beside
// QObject, so the views' own signals and properties stay theirs.

#include "features/games/retro_data.h"
#include "frame/feature_env.h"

#include <QObject>
#include <functional>
#include <memory>

namespace vt::input {
enum class RemoteCommand;
}

namespace vt::games {

class RetroLaunch;
class RetroStore;

class RetroView {
  protected:
    RetroView(FeatureEnv& env, RetroStore& store, RetroLaunch& launch);
    ~RetroView() = default;

    // From now on each new state of the store becomes data_, then rebuild runs; the connection
    // lives as long as owner.
    void followStore(QObject* owner, std::function<void()> rebuild);

    FeatureEnv& env_;
    RetroStore& store_;
    RetroLaunch& launch_;
    std::shared_ptr<const RetroData> data_;
};

} // namespace vt::games
