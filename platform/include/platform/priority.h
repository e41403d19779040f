// The program's own scheduling priority while a game plays: lowered so the game's process gets the
// processor first, back to normal on pause and at the end. On Linux both do nothing: an
// unprivileged process that lowers its nice value can't raise it again.
#pragma once

namespace vt::platform {

class Priority {
  public:
    virtual ~Priority() = default;
    virtual void below_normal() {}
    virtual void normal() {}
    // The process's own.
    static Priority& process();
};

} // namespace vt::platform
