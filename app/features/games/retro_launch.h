#pragma once
// RetroLaunch: the one play-or-resume routine of the retro tiles (quickPlay). With no game
// running it asks the core to start the game, from a slot when one is given, one launch at a
// time; a refused launch asks for the game's dialog, whose own Play can try again. With any game
// running it asks the core to pause that one, which brings its pause menu.

#include "frame/feature_env.h"

#include <QObject>
#include <memory>

namespace vt::games {

class RetroStore;

class RetroLaunch : public QObject {
    Q_OBJECT

  public:
    RetroLaunch(FeatureEnv& env, RetroStore& store, QObject* parent = nullptr);

    // A second press while a launch is under way does nothing.
    void quickPlay(const QString& id, int slot = 0);
    bool launching() const { return launching_; }

  signals:
    void refused(const QString& id);

  private:
    FeatureEnv& env_;
    RetroStore& store_;
    bool launching_ = false;
    // Replies check it: a launch answered after its screen went reaches nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::games
