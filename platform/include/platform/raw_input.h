// Raw input from remotes, keyboards, mice and pads, as records the core's remote engine reads.
// A reader delivers records on its own thread; the owner hands them on to the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vt::platform {

// What a record holds; the numbers are the core's record kinds.
enum class RawKind : std::uint32_t { keyboard = 1, mouse = 2, hid = 3, usage = 4 };

// One input event of one device. The layout is the core's vt_remote_record: the host hands it
// over as bytes.
struct RawRecord {
    std::uint32_t size = sizeof(RawRecord);
    RawKind kind = RawKind::keyboard;
    std::uint64_t device = 0;     // the handle of the device's description
    std::uint32_t code = 0;       // virtual key, mouse button, or usage page << 16 | usage
    std::int32_t value = 0;       // 1 press, 0 release, 2 repeat; the hat's value
    std::uint64_t time_ms = 0;    // monotonic milliseconds
    std::uint8_t report[64] = {}; // keyboard: the evdev key code; hid: the raw report
    std::uint32_t report_size = 0;
};

// A device node came or went. description: the core's JSON description of the node on arrival,
// {"handle"} on removal.
struct RawDeviceChange {
    std::uint64_t device = 0;
    bool arrived = false;
    std::string description;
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
