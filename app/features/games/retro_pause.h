#pragma once
// RetroPause: the env's one listener that turns the core's pause events into navigation. A
// "retroPause" pushes the pause menu, or, with the menu already on top, only tells the core
// again that it shows; "retroEnded" closes every pause menu and retro settings screen with
// whatever was opened over them (never the main route). It also keeps the frame statistics
// flag, which outlives any one menu. Made by RetroStore, so it listens as soon as the retro
// library is followed.

#include "frame/feature_env.h"

#include <QObject>

namespace vt::games {

class RetroPause : public QObject {
    Q_OBJECT

  public:
    explicit RetroPause(FeatureEnv& env, QObject* parent = nullptr);
    static RetroPause& of(FeatureEnv& env);

    // The overlay's state as the last event gave it, or as the Stats tile last set it.
    bool stats() const { return stats_; }
    void setStats(bool on);

  signals:
    void statsChanged();

  private:
    void paused(const QJsonValue& event);
    void ended();

    FeatureEnv& env_;
    bool stats_ = false;
};

} // namespace vt::games
