#pragma once
// LiveTimers: the one-shot timers of a live session and its parts, on the feature's clock. The
// caller keeps each timer's id (0: none running); a timer restarted drops its pending tick, and
// a tick clears its id before it runs; once the owner (the session) is gone, no tick runs.

#include "bridge/core_link.h"

#include <QObject>
#include <functional>

namespace vt::livetv {

class LiveTimers {
  public:
    LiveTimers(bridge::InputClock& clock, QObject* owner) : clock_(clock), owner_(owner) {}

    void restart(int& id, int ms, std::function<void()> tick);
    void cancel(int& id);

  private:
    bridge::InputClock& clock_;
    QObject* owner_;
};

} // namespace vt::livetv
