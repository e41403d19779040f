#include "features/livetv/player/live_timers.h"

#include <QPointer>

namespace vt::livetv {

void LiveTimers::restart(int& id, int ms, std::function<void()> tick) {
    cancel(id);
    int* slot = &id;
    QPointer<QObject> owner(owner_);
    id = clock_.startTimer(ms, false, [owner, slot, tick = std::move(tick)] {
        // Gone with its owner: the slot and whatever the tick reaches went too.
        if (!owner) return;
        *slot = 0;
        tick();
    });
}

void LiveTimers::cancel(int& id) {
    if (id) clock_.cancelTimer(id);
    id = 0;
}

} // namespace vt::livetv
