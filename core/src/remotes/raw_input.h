// The remote layer's raw input: the table of device handles the host's readers announced, and
// the decoding of each input record into button events for the engine, with the answer that
// tells the host which of the window's own key or mouse events to drop. It also answers whether
// an application command's button was already handled.
//
// Locking: `RawLayer::lock` guards the handle table and is taken before the registry's lock,
// never while that one is held; it is released before each call into the engine.
#pragma once

#include "remotes/engine.h"
#include "remotes/registry.h"
#include "runtime/async.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vt::remotes {

// What a device handle is; the numbers are the descriptions' "kind".
enum class RawKind : std::uint8_t {
    VendorPage = 0,
    Mouse = 1,
    Keyboard = 2,
    ConsumerControl = 3,
    GamePad = 4
};

// A hat switch's logical range.
struct HatRange {
    std::int32_t min = 0;
    std::int32_t max = 0;
};

// One handle's entry. Registration fills the first five fields; the decoder owns the rest.
struct RawDevice {
    std::optional<std::string> id; // none: an ignored handle, its input dropped
    RawKind kind = RawKind::Keyboard;
    std::vector<std::uint16_t> pages; // usage pages of its buttons, first appearance first
    bool report_ids = false;          // its reports begin with a report id byte
    std::optional<HatRange> hat;
    // Per (report id, page): the usages held down now.
    std::map<std::pair<std::uint8_t, std::uint16_t>, std::vector<std::uint16_t>> pressed_usages;
    std::map<std::uint8_t, std::vector<std::string>> hat_directions;       // per report id
    std::vector<std::pair<async::TimePoint, std::string>> recent_patterns; // last 2 s
    std::optional<std::string> held_pattern;
    bool streaming = false; // sends too many different vendor reports: ignored from then on
};

struct RawLayer {
    explicit RawLayer(Remotes& r) : remotes(r) {}
    std::mutex lock;                                              // guards the three below
    std::unordered_map<std::uint64_t, RawDevice> devices;         // every handle seen
    std::unordered_map<std::string, std::uint64_t> handle_counts; // device id to its handles
    bool started = false;
    Remotes& remotes;
};

// The process's raw layer over the process's registry.
RawLayer& raw_layer();

// The host's readers are running.
void start(RawLayer& layer);

// One record (a vt_remote_record's bytes); the answer for the host: 0, or 0x100 | virtual key,
// or 0x400 + mouse button, plus 0x200 for a release.
std::uint16_t handle_raw_input(RawLayer& layer, std::span<const std::uint8_t> record);

// Whether the button behind an application command was handled in the last second.
bool handle_app_command(RawLayer& layer, std::int64_t command);

// The application command's consumer usage, or none for a command remotes don't know.
std::optional<std::uint16_t> app_command_usage(std::int64_t command);

// The hat's direction codes for a value in a logical range.
std::vector<std::string> hat_codes(std::int64_t value, HatRange range);

} // namespace vt::remotes
