#include "features/player/owned_timer.h"

namespace vt::player {

void OwnedTimer::start(int ms, bool periodic, std::function<void()> tick) {
    stop();
    QPointer<QObject> owner = owner_;
    id_ = clock_.startTimer(ms, periodic, [this, owner, periodic, tick = std::move(tick)] {
        // Gone: this timer went with its owner, and nothing of either may be touched.
        if (!owner) return;
        if (!periodic) id_ = 0;
        tick();
    });
}

void OwnedTimer::stop() {
    if (id_) clock_.cancelTimer(std::exchange(id_, 0));
}

} // namespace vt::player
