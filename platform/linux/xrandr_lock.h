// XRandR keeps each connection's extension record in a list it reads without a lock: two threads
// that open a connection, ask XRandR and close it at once corrupt the heap, XInitThreads or not.
// Every connection of this layer that may ask XRandR is opened, used and closed under this lock.
#pragma once

#include <mutex>

namespace vt::platform {

inline std::mutex& xrandr_lock() {
    static std::mutex lock;
    return lock;
}

} // namespace vt::platform
