// The time stamps of stored records and cache entries. Areas that age entries take this as
// their default clock and accept another, so tests can move their time.
#pragma once

#include <chrono>
#include <cstdint>

namespace vt {

// Milliseconds since the Unix epoch on the system clock.
inline std::int64_t wall_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace vt
