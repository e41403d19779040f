// Button codes: the short texts that name every button the remote layer sees ("key:enter",
// "consumer:00cd", "hat:up", ...), the action a code has when the user chose none, and its label
// for the settings page. Pure functions over tables; callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vt::remotes {

// The code of a Windows virtual key; media, browser and volume keys take the consumer usage a
// HID remote sends for the same button, so one button has one code either way it arrives.
std::string key_code(std::uint16_t virtual_key);

// The code of a HID keyboard-page (7) usage.
std::string keyboard_usage_code(std::uint16_t usage);

// The code of a HID usage; none for generic-desktop usages that are axes or pointers.
std::optional<std::string> hid_usage_code(std::uint16_t page, std::uint16_t usage);

// The bytes as lower-case hex, two digits each, nothing between them.
std::string hex_bytes(std::span<const std::uint8_t> bytes);

// The built-in action of a code, or none.
std::optional<std::string_view> default_action(std::string_view code);

// The label the settings page shows for a code.
std::string button_label(std::string_view code);

} // namespace vt::remotes
