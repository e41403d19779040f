// Game pads through SDL2's game-controller subsystem, which is started once, on first use, and
// kept for the life of the process.
#pragma once

namespace vt::platform {

class Pads {
  public:
    // The process's one instance (SDL's controller subsystem is process-wide).
    static Pads& shared();

    // How many game controllers are connected now, at most four (the user indexes 0 to 3);
    // 0 when the subsystem can't start.
    unsigned connected_count();

  private:
    Pads() = default;
    bool start(); // under the instance's lock
    bool started_ = false;
    bool failed_ = false;
};

} // namespace vt::platform
