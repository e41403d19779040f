// Raw input from remotes, keyboards, mice and pads, as records the core's remote engine reads.
// A reader delivers records on its own thread; the owner hands them on to the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vt::platform {

enum class RawKind : std::uint32_t { keyboard = 1, mouse = 2, hid = 3 };

// One input event of one device. The layout is fixed: the core reads it as bytes.
struct RawRecord {
    std::uint32_t size = sizeof(RawRecord); // of this struct, for the reader's version check
    RawKind kind = RawKind::keyboard;
    std::uint64_t device = 0;     // a stable number per device while it is connected
    std::uint32_t code = 0;       // key code, button number or HID usage
    std::int32_t value = 0;       // 1 press, 0 release, 2 repeat; the axis value for motion
    std::uint64_t time_ms = 0;    // monotonic milliseconds
    std::uint8_t report[64] = {}; // the raw HID report for RawKind::hid
    std::uint32_t report_size = 0;
};

struct RawDeviceChange {
    std::uint64_t device = 0;
    bool arrived = false;
};

class RawInput {
  public:
    using RecordSink = std::function<void(const RawRecord&)>;
    using DeviceSink = std::function<void(const RawDeviceChange&)>;
    virtual ~RawInput() = default;
    // Starts reading; the sinks are called from the reader's threads until stop() returns.
    virtual void start(RecordSink records, DeviceSink devices) = 0;
    virtual void stop() = 0;
};

// The reader of this system. Until a device reader exists it reads nothing.
std::unique_ptr<RawInput> make_raw_input();

} // namespace vt::platform
