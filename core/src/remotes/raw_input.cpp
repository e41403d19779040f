#include "remotes/raw_input.h"

#include "remotes/codes.h"
#include "runtime/cells.h"
#include "runtime/clock.h"

#include <vantrel_core.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace vt::remotes {
namespace {

using namespace std::chrono_literals;
using Kind = OsEcho::Kind;

constexpr auto kPatternMemory = 2s;
constexpr std::size_t kMostPatterns = 12;

constinit cells::Cell<std::unique_ptr<RawLayer>> layer_cell;

// The record's fields, read as bytes: the record may be shorter than the struct, or unaligned.
struct Record {
    std::span<const std::uint8_t> bytes;
    template <class T> T field(std::size_t offset) const {
        T value{};
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
    std::uint32_t kind() const { return field<std::uint32_t>(offsetof(vt_remote_record, kind)); }
    std::uint64_t device() const {
        return field<std::uint64_t>(offsetof(vt_remote_record, device));
    }
    std::uint32_t code() const { return field<std::uint32_t>(offsetof(vt_remote_record, code)); }
    std::int32_t value() const { return field<std::int32_t>(offsetof(vt_remote_record, value)); }
    bool has(std::size_t end) const { return bytes.size() >= end; }
};

constexpr std::size_t kHeader = offsetof(vt_remote_record, time_ms);
constexpr std::size_t kKeyboardSize = offsetof(vt_remote_record, report) + 2;
constexpr std::size_t kHidSize = offsetof(vt_remote_record, report_size) + sizeof(std::uint32_t);

// The message the system makes of a consumer-page button on a consumer-control collection.
OsEcho consumer_echo(std::uint16_t usage) {
    switch (usage) {
    case 0x09C:
    case 0x09D:
    case 0x0B0:
    case 0x0B1:
    case 0x0B3:
    case 0x0B4:
        return {Kind::AppCommand, 0};
    }
    struct Row {
        std::uint16_t usage, key;
    };
    constexpr Row kKeys[] = {{0x0B5, 0xB0}, {0x0B6, 0xB1}, {0x0B7, 0xB2}, {0x0CD, 0xB3},
                             {0x0E2, 0xAD}, {0x0E9, 0xAF}, {0x0EA, 0xAE}, {0x221, 0xAA},
                             {0x223, 0xAC}, {0x224, 0xA6}, {0x225, 0xA7}, {0x226, 0xA9},
                             {0x227, 0xA8}, {0x22A, 0xAB}};
    for (const auto& row : kKeys)
        if (row.usage == usage) return {Kind::Key, row.key};
    return {};
}

// Evdev codes below this one are the keyboard's main block (letters, digits, punctuation, the
// keypad); the keys a remote adds (media, power, menus) come after.
constexpr unsigned kFirstSpecialScanCode = 0x71;

// What one record gives, while the layer's lock is held.
struct Decoded {
    std::vector<ButtonEvent> events;
    bool quiet = false; // a keyboard record without any key: no fallback line
};

ButtonEvent event_of(const RawDevice& d, std::string code, OsEcho os, bool down) {
    return ButtonEvent{*d.id, std::move(code), os, down, d.kind == RawKind::Keyboard};
}

void decode_keyboard(RawLayer& layer, const RawDevice& d, const Record& r, Decoded& out) {
    const std::uint32_t vk = r.code();
    const bool down = r.value() != 0; // an auto-repeat is a press: the repeat window answers it
    if (vk != 0 && vk < 255) {
        const auto key = static_cast<std::uint16_t>(vk);
        out.events.push_back(event_of(d, key_code(key), {Kind::Key, key}, down));
        return;
    }
    const std::size_t at = offsetof(vt_remote_record, report);
    const unsigned ev = r.bytes[at] | (r.bytes[at + 1] << 8);
    // The main block's scan codes are the letters and digits typed: never written down.
    const std::string make =
        ev != 0 && ev < kFirstSpecialScanCode ? "????" : fmt::format("{:04x}", ev);
    layer.remotes.log(fmt::format("raw key {} make={} flags={:04x} vk={:02x}", *d.id, make,
                                  down ? 0 : 1, vk & 0xFF));
    if (ev == 0) {
        out.quiet = true;
        return;
    }
    out.events.push_back(event_of(d, fmt::format("ev:{}", ev), {}, down));
}

void decode_mouse(RawLayer& layer, const RawDevice& d, const Record& r, Decoded& out) {
    const std::uint32_t button = r.code();
    if (button == 0) {
        // Recorded before any click of a later record reaches the engine.
        if (r.value() != 0) note_pointer_move(layer.remotes, *d.id);
        return;
    }
    constexpr std::string_view kCodes[] = {"mouse:left", "mouse:right", "mouse:middle"};
    if (button > 3) return; // wheels and the extra buttons give nothing
    out.events.push_back(event_of(d, std::string(kCodes[button - 1]),
                                  {Kind::Mouse, static_cast<std::uint16_t>(button)},
                                  r.value() != 0));
}

void decode_hat(RawDevice& d, std::int64_t value, Decoded& out) {
    if (!d.hat) return;
    std::vector<std::string> now = hat_codes(value, *d.hat);
    std::vector<std::string> before = std::exchange(d.hat_directions[0], now);
    for (const auto& code : now)
        if (std::find(before.begin(), before.end(), code) == before.end())
            out.events.push_back(event_of(d, code, {}, true));
    for (const auto& code : before)
        if (std::find(now.begin(), now.end(), code) == now.end())
            out.events.push_back(event_of(d, code, {}, false));
}

// A consumer or pad usage went down or up: an event when that changes what is held.
void decode_usage(RawDevice& d, const Record& r, Decoded& out) {
    const auto page = static_cast<std::uint16_t>(r.code() >> 16);
    const auto usage = static_cast<std::uint16_t>(r.code() & 0xFFFF);
    if (page == 1 && usage == 0x39) return decode_hat(d, r.value(), out);
    auto& held = d.pressed_usages[{0, page}];
    const auto at = std::find(held.begin(), held.end(), usage);
    const bool down = r.value() != 0;
    if (down == (at != held.end())) return; // the same state again
    if (down)
        held.push_back(usage);
    else
        held.erase(at);
    auto code = hid_usage_code(page, usage);
    if (!code) return;
    const OsEcho os =
        d.kind == RawKind::ConsumerControl && page == 0x0C ? consumer_echo(usage) : OsEcho{};
    out.events.push_back(event_of(d, std::move(*code), os, down));
}

// A vendor page has no usages to read: each distinct report is one button, held until an all-zero
// report or another pattern. A collection that keeps sending new reports streams data, and is
// ignored from then on.
void decode_vendor(RawLayer& layer, RawDevice& d, std::span<const std::uint8_t> report,
                   Decoded& out) {
    if (d.streaming || report.empty()) return;
    const std::uint8_t rid = d.report_ids ? report[0] : 0;
    const auto data = d.report_ids ? report.subspan(1) : report;
    layer.remotes.log(fmt::format("vendor {} rid={:02x} {}", *d.id, rid, hex_bytes(data)));
    std::optional<std::string> pattern;
    if (std::any_of(data.begin(), data.end(), [](std::uint8_t b) { return b != 0; }))
        pattern = fmt::format("vendor:{:02x}:{}", rid,
                              hex_bytes(data.first(std::min<std::size_t>(data.size(), 8))));
    if (pattern) {
        const auto now = async::now();
        std::erase_if(d.recent_patterns,
                      [now](const auto& seen) { return now - seen.first >= kPatternMemory; });
        if (std::none_of(d.recent_patterns.begin(), d.recent_patterns.end(),
                         [&](const auto& seen) { return seen.second == *pattern; }))
            d.recent_patterns.emplace_back(now, *pattern);
        if (d.recent_patterns.size() > kMostPatterns) {
            d.streaming = true;
            layer.remotes.log(fmt::format("vendor {} streams data; ignoring it", *d.id));
            if (d.held_pattern)
                out.events.push_back(
                    event_of(d, *std::exchange(d.held_pattern, std::nullopt), {}, false));
            return;
        }
    }
    if (d.held_pattern && pattern && *d.held_pattern == *pattern) return;
    if (d.held_pattern)
        out.events.push_back(event_of(d, *std::exchange(d.held_pattern, std::nullopt), {}, false));
    if (pattern) {
        d.held_pattern = pattern;
        out.events.push_back(event_of(d, *pattern, {}, true));
    }
}

// "raw" line's bytes: the code and value, then the report as far as the record holds it.
std::string raw_bytes(const Record& r) {
    const std::size_t from = offsetof(vt_remote_record, code);
    std::size_t to = std::min<std::size_t>(r.bytes.size(), kHeader);
    std::string out = hex_bytes(r.bytes.subspan(from, to - from));
    if (r.has(kHidSize)) {
        const auto size = std::min<std::uint32_t>(
            r.field<std::uint32_t>(offsetof(vt_remote_record, report_size)), 64);
        out += hex_bytes(r.bytes.subspan(offsetof(vt_remote_record, report), size));
    }
    return out;
}

Decoded decode(RawLayer& layer, RawDevice& d, const Record& r) {
    Decoded out;
    const bool hid_kind = d.kind == RawKind::ConsumerControl || d.kind == RawKind::GamePad;
    switch (r.kind()) {
    case VT_REMOTE_KEYBOARD:
        if (d.kind == RawKind::Keyboard && r.has(kKeyboardSize)) decode_keyboard(layer, d, r, out);
        break;
    case VT_REMOTE_MOUSE:
        if (d.kind == RawKind::Mouse) decode_mouse(layer, d, r, out);
        break;
    case VT_REMOTE_USAGE:
        if (hid_kind) decode_usage(d, r, out);
        break;
    case VT_REMOTE_HID:
        if (d.kind == RawKind::VendorPage && r.has(kHidSize)) {
            const auto size = r.field<std::uint32_t>(offsetof(vt_remote_record, report_size));
            if (size <= 64)
                decode_vendor(layer, d, r.bytes.subspan(offsetof(vt_remote_record, report), size),
                              out);
        }
        break;
    }
    return out;
}

} // namespace

std::vector<std::string> hat_codes(std::int64_t v, HatRange range) {
    // 64-bit: the logical range may span the whole 32-bit range.
    const std::int64_t min = range.min, max = range.max;
    if (v < min || v > max || max - min < 3) return {};
    switch (((v - min) * 8) / (max - min + 1)) {
    case 0:
        return {"hat:up"};
    case 1:
        return {"hat:up", "hat:right"};
    case 2:
        return {"hat:right"};
    case 3:
        return {"hat:down", "hat:right"};
    case 4:
        return {"hat:down"};
    case 5:
        return {"hat:down", "hat:left"};
    case 6:
        return {"hat:left"};
    case 7:
        return {"hat:up", "hat:left"};
    default:
        return {};
    }
}

RawLayer& raw_layer() {
    if (!layer_cell.is_set()) layer_cell.set(std::make_unique<RawLayer>(shared()));
    return **layer_cell.get();
}

void start(RawLayer& layer) {
    std::lock_guard guard(layer.lock);
    layer.started = true;
}

std::uint16_t handle_raw_input(RawLayer& layer, std::span<const std::uint8_t> bytes) {
    const Record r{bytes};
    if (!r.has(kHeader)) return 0;
    Decoded decoded;
    {
        std::unique_lock lock(layer.lock);
        layer.started = true;
        // Every handle arrives with its description first: a record of an unknown one is dropped.
        auto it = layer.devices.find(r.device());
        if (it == layer.devices.end() || !it->second.id) return 0;
        RawDevice& d = it->second;
        decoded = decode(layer, d, r);
        if (decoded.events.empty() && !decoded.quiet && d.kind != RawKind::Mouse)
            layer.remotes.log(fmt::format("raw {} type={} {}", *d.id, r.kind(), raw_bytes(r)));
    }
    std::uint16_t answer = 0;
    for (const ButtonEvent& e : decoded.events) {
        if (handle_button(layer.remotes, e) != Verdict::Swallow) continue;
        const std::uint16_t release = e.down ? 0 : 0x200;
        if (e.os.kind == Kind::Key) answer = 0x100 | (e.os.number & 0xFF) | release;
        if (e.os.kind == Kind::Mouse) answer = (0x400 + (e.os.number & 0xFF)) | release;
    }
    return answer;
}

std::optional<std::uint16_t> app_command_usage(std::int64_t command) {
    struct Row {
        std::int64_t command;
        std::uint16_t usage;
    };
    // The consumer usage the same button has on a HID remote.
    constexpr Row kCommands[] = {{1, 0x224},  {2, 0x225},  {3, 0x227},  {4, 0x226},  {5, 0x221},
                                 {6, 0x22A},  {7, 0x223},  {8, 0x0E2},  {9, 0x0EA},  {10, 0x0E9},
                                 {11, 0x0B5}, {12, 0x0B6}, {13, 0x0B7}, {14, 0x0CD}, {46, 0x0B0},
                                 {47, 0x0B1}, {49, 0x0B3}, {50, 0x0B4}, {51, 0x09C}, {52, 0x09D}};
    for (const auto& row : kCommands)
        if (row.command == command) return row.usage;
    return std::nullopt;
}

bool handle_app_command(RawLayer& layer, std::int64_t command) {
    const auto usage = app_command_usage(command);
    if (!usage) return false;
    return code_handled_recently(layer.remotes, fmt::format("consumer:{:04x}", *usage));
}

} // namespace vt::remotes
