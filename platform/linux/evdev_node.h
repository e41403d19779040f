// One Linux input node as the core's remote layer sees it: what kind of collection its
// capabilities make it, the JSON description of it, and its events turned into records.
#pragma once

#include "platform/raw_input.h"

#include <linux/input.h>

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vt::platform::evdev {

// What a node declares (read with libevdev from a real node, or written by a test).
struct Capabilities {
    std::string name{};
    std::uint16_t bus = 0; // BUS_*
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::bitset<KEY_CNT> keys{};
    std::bitset<REL_CNT> rel{};
    std::bitset<ABS_CNT> abs{};
};

// The descriptions' kinds; none: a node that is no input device of ours (an accelerometer).
enum class Kind { vendor_page = 0, mouse = 1, keyboard = 2, consumer = 3, pad = 4 };
std::optional<Kind> kind_of(const Capabilities& caps);

// "usb", "bluetooth" or "".
const char* bus_word(std::uint16_t bus);

// The core's description of a node (vt_remote_device_change).
std::string describe(const Capabilities& caps, Kind kind, std::uint64_t handle,
                     const std::string& path, bool startup);

// The same for a vendor page's hidraw node: its ids, name and report ids.
std::string describe_vendor(const Capabilities& caps, const std::vector<int>& report_ids,
                            std::uint64_t handle, const std::string& path, bool startup);

// A node's events become records: keys of a keyboard carry their virtual key and code, a
// consumer control's and a pad's keys their usages, a mouse its buttons and movements, a hat
// its sector once a frame is complete.
class Translator {
  public:
    Translator(Kind kind, std::uint64_t handle) : kind_(kind), handle_(handle) {}
    void feed(const input_event& e, std::vector<RawRecord>& out);

  private:
    RawRecord record(RawKind kind, std::uint32_t code, std::int32_t value) const;
    Kind kind_;
    std::uint64_t handle_;
    int hat_x_ = 0, hat_y_ = 0;
    int sent_sector_ = 8;
    bool dropped_ = false; // the kernel dropped events: skip to the next frame
};

// The hat's sector for ABS_HAT0X/Y values: 0 up, clockwise to 7 up-left, 8 centred.
int hat_sector(int x, int y);

} // namespace vt::platform::evdev
