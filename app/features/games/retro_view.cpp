/*
 * Starts from the store's current snapshot and, on each change, swaps in the new one before the
 * rebuild, so the rebuild reads the latest state.
 */
#include "features/games/retro_view.h"

#include "features/games/retro_store.h"

namespace vt::games {

RetroView::RetroView(FeatureEnv& env, RetroStore& store, RetroLaunch& launch)
    : env_(env), store_(store), launch_(launch), data_(store.data()) {}

void RetroView::followStore(QObject* owner, std::function<void()> rebuild) {
    QObject::connect(&store_, &RetroStore::changed, owner, [this, rebuild = std::move(rebuild)] {
        data_ = store_.data();
        rebuild();
    });
}

} // namespace vt::games
