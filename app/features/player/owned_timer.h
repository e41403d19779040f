#pragma once
// OwnedTimer: one timer of the clock that belongs to an object. Started again, it drops the
// pending tick first, so no tick is ever left behind by a restart; it stops with its owner's
// destruction; and a tick runs only while the owner still lives. The clock outlives every
// owner (the program's, or a test's made before what it drives).

#include "bridge/core_link.h"

#include <QPointer>
#include <functional>
#include <utility>

namespace vt::player {

class OwnedTimer {
  public:
    OwnedTimer(bridge::InputClock& clock, QObject* owner) : clock_(clock), owner_(owner) {}
    ~OwnedTimer() { stop(); }
    OwnedTimer(const OwnedTimer&) = delete;
    OwnedTimer& operator=(const OwnedTimer&) = delete;

    // A one-shot or periodic tick after ms; a running one is stopped first.
    void start(int ms, bool periodic, std::function<void()> tick);
    void stop();
    bool running() const { return id_ != 0; }

  private:
    bridge::InputClock& clock_;
    QPointer<QObject> owner_;
    int id_ = 0;
};

} // namespace vt::player
