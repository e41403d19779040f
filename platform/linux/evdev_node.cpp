/*
 * Sorts an input node into a kind by its capabilities, describes it as JSON and turns its events
 * into records. The kind is worked out first, since both the description and the Translator depend
 * on it: it decides which usages are listed and which events pass. Listing and translating use the
 * same key table and button numbering, so the usages announced match those sent later. A
 * Translator keeps hat and drop state between events, so it must be fed one node's events in
 * order.
 */
#include "evdev_node.h"

#include "platform/evdev_keys.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace vt::platform::evdev {
namespace {

using Json = nlohmann::ordered_json;

bool any_letter(const Capabilities& caps) {
    for (int code : {KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O,
                     KEY_P, KEY_A, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K,
                     KEY_L, KEY_Z, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M})
        if (caps.keys.test(static_cast<std::size_t>(code))) return true;
    return false;
}

bool any_pad_button(const Capabilities& caps) {
    for (int code = BTN_JOYSTICK; code <= BTN_THUMBR; ++code)
        if (caps.keys.test(static_cast<std::size_t>(code))) return true;
    return false;
}

std::uint64_t now_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

std::optional<Kind> kind_of(const Capabilities& caps) {
    // The order of the tests decides for nodes that fit several kinds: one with pointer axes and a
    // left button is a mouse even if it also has letters, and one with letters is a keyboard even
    // if it also has pad buttons.
    if (caps.rel.test(REL_X) && caps.rel.test(REL_Y) && caps.keys.test(BTN_LEFT))
        return Kind::mouse;
    if (any_letter(caps)) return Kind::keyboard;
    if (any_pad_button(caps) || caps.abs.test(ABS_HAT0X)) return Kind::pad;
    bool keys = false;
    for (const auto& k : evdev_keys()) {
        if (!caps.keys.test(k.code)) continue;
        // One media key settles it, even after plain keys were seen; those are only remembered
        // until the table has been walked.
        if (k.media) return Kind::consumer;
        keys = true;
    }
    // Catches nodes whose keys have no row in the table, such as one with only F13. Codes from
    // BTN_MISC up are buttons and don't make a keyboard.
    for (std::size_t code = 1; !keys && code < BTN_MISC; ++code)
        keys = caps.keys.test(code);
    return keys ? std::optional(Kind::keyboard) : std::nullopt;
}

const char* bus_word(std::uint16_t bus) {
    if (bus == BUS_USB) return "usb";
    if (bus == BUS_BLUETOOTH) return "bluetooth";
    return "";
}

namespace {

Json description(const Capabilities& caps, Kind kind, std::uint64_t handle, const std::string& path,
                 bool startup) {
    return {{"handle", handle},
            {"kind", static_cast<int>(kind)},
            {"bus", bus_word(caps.bus)},
            {"vendor", caps.vendor},
            {"product", caps.product},
            {"name", caps.name},
            {"path", path},
            {"startup", startup},
            {"usages", Json::array()},
            {"hat", nullptr},
            {"reportIds", Json::array()}};
}

std::string text(const Json& d) {
    // A device name may hold bytes that aren't valid UTF-8; they are replaced, where the default
    // would throw.
    return d.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

std::string describe_vendor(const Capabilities& caps, const std::vector<int>& report_ids,
                            std::uint64_t handle, const std::string& path, bool startup) {
    Json d = description(caps, Kind::vendor_page, handle, path, startup);
    d["reportIds"] = report_ids;
    return text(d);
}

std::string describe(const Capabilities& caps, Kind kind, std::uint64_t handle,
                     const std::string& path, bool startup) {
    Json usages = Json::array();
    // Each usage is a pair of page and number: 0x0C is the consumer page, 9 below the button page.
    // Keyboards and mice keep an empty list.
    if (kind == Kind::consumer || kind == Kind::pad)
        for (const auto& k : evdev_keys())
            if (k.consumer && caps.keys.test(k.code)) usages.push_back({0x0C, k.consumer});
    if (kind == Kind::pad)
        for (std::size_t code = BTN_MISC; code < KEY_CNT; ++code)
            if (auto n = pad_button_number(static_cast<std::uint16_t>(code));
                n && caps.keys.test(code))
                usages.push_back({9, n});
    // Both axes are required here, while kind_of takes the horizontal one alone as a sign of a
    // pad.
    const bool hat = kind == Kind::pad && caps.abs.test(ABS_HAT0X) && caps.abs.test(ABS_HAT0Y);
    Json d = description(caps, kind, handle, path, startup);
    d["usages"] = std::move(usages);
    if (hat) d["hat"] = Json::array({0, 7});
    return text(d);
}

int hat_sector(int x, int y) {
    constexpr int kSectors[3][3] = {
        // x = -1, 0, 1
        {7, 0, 1}, // y = -1 (up)
        {6, 8, 2}, // y = 0
        {5, 4, 3}, // y = 1 (down)
    };
    // Clamping keeps the index inside the table for axis values beyond one step. For example, x =
    // 1 and y = -1 read row 0, column 2: sector 1, up-right.
    return kSectors[std::clamp(y, -1, 1) + 1][std::clamp(x, -1, 1) + 1];
}

RawRecord Translator::record(RawKind kind, std::uint32_t code, std::int32_t value) const {
    RawRecord r;
    r.kind = kind;
    r.device = handle_;
    r.code = code;
    r.value = value;
    r.time_ms = now_ms();
    return r;
}

void Translator::feed(const input_event& e, std::vector<RawRecord>& out) {
    if (e.type == EV_SYN) {
        if (e.code == SYN_DROPPED) {
            // Events up to the next SYN_REPORT belong to an incomplete frame and are skipped.
            dropped_ = true;
            return;
        }
        if (e.code != SYN_REPORT) return;
        dropped_ = false;
        const int sector = hat_sector(hat_x_, hat_y_);
        // The two axes arrive as separate events, so the sector is worked out at the end of the
        // frame: a move to up-right sends 1 once, with no passing 0 or 2. An unchanged sector
        // sends nothing.
        if (kind_ == Kind::pad && sector != sent_sector_) {
            sent_sector_ = sector;
            // The page sits in the high 16 bits and the usage in the low ones, giving 0x10039
            // here.
            out.push_back(record(RawKind::usage, 1u << 16 | 0x39, sector));
        }
        return;
    }
    if (dropped_) return;
    if (e.type == EV_ABS && kind_ == Kind::pad) {
        if (e.code == ABS_HAT0X) hat_x_ = e.value;
        if (e.code == ABS_HAT0Y) hat_y_ = e.value;
        return;
    }
    if (e.type == EV_REL && kind_ == Kind::mouse) {
        // Code 0 marks movement, since buttons count from 1; the value is the distance moved.
        if ((e.code == REL_X || e.code == REL_Y) && e.value != 0)
            out.push_back(record(RawKind::mouse, 0, e.value));
        return;
    }
    if (e.type != EV_KEY) return;
    const std::uint16_t code = e.code;
    switch (kind_) {
    case Kind::mouse: {
        const std::uint32_t button = code == BTN_LEFT     ? 1
                                     : code == BTN_RIGHT  ? 2
                                     : code == BTN_MIDDLE ? 3
                                                          : 0;
        if (button && e.value != 2) out.push_back(record(RawKind::mouse, button, e.value));
        return;
    }
    case Kind::keyboard: {
        const EvdevKey* k = evdev_key(code);
        // Repeats (value 2) are passed on for keyboards. A key without a row gets virtual key 0
        // and is still told apart by its code in the report, low byte first.
        RawRecord r = record(RawKind::keyboard, k ? k->vk : 0, e.value);
        r.report[0] = static_cast<std::uint8_t>(code & 0xFF);
        r.report[1] = static_cast<std::uint8_t>(code >> 8);
        r.report_size = 2;
        out.push_back(r);
        return;
    }
    case Kind::consumer:
    case Kind::pad: {
        // A HID remote's button doesn't repeat: the kernel's auto-repeat is dropped.
        if (e.value == 2) return;
        // The consumer usage comes first, so KEY_MUTE gives 0x0C00E2; otherwise a pad's button
        // gives page 9, as BTN_SOUTH gives 0x90001.
        if (const EvdevKey* k = evdev_key(code); k && k->consumer)
            out.push_back(record(RawKind::usage, 0x0Cu << 16 | k->consumer, e.value));
        else if (auto n = pad_button_number(code); n && kind_ == Kind::pad)
            out.push_back(record(RawKind::usage, 9u << 16 | n, e.value));
        return;
    }
    default:
        return;
    }
}

} // namespace vt::platform::evdev
