// The Linux input layer's key codes as the core's remote records carry them: each key the
// reader knows, with the Windows virtual key the host's table gives the key the X server
// delivers for it (so the host's duplicate drop matches the core's answer), and the consumer
// usage a HID remote sends for the same button (the inverse of the kernel's HID mapping).
#pragma once

#include <cstdint>
#include <span>

namespace vt::platform {

struct EvdevKey {
    std::uint16_t code;     // KEY_*
    std::uint8_t vk;        // 0: the host's table has none for it
    std::uint16_t consumer; // 0: no consumer usage
    bool media;             // a consumer or system key: a node with such keys is a consumer control
};

std::span<const EvdevKey> evdev_keys();
// The row of a key code, or null.
const EvdevKey* evdev_key(std::uint16_t code);

// A pad's button-page number for a BTN_* code (the kernel's gamepad, joystick and misc ranges),
// 0 for none.
std::uint16_t pad_button_number(std::uint16_t code);

} // namespace vt::platform
