// The rules that tell remote controls from the other input devices of a PC: the device id, the
// four built-in remote kinds, the two name word lists and the remote test.
#pragma once

#include "remotes/registry.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vt::remotes {

enum class Bus { Bluetooth, Usb };

// "<bus>:<vendor 4 hex>:<product 4 hex>:<trimmed, lower-cased name>".
std::string device_key(Bus bus, std::uint16_t vendor, std::uint16_t product, std::string_view name);

// The built-in kind a device is by its vendor id and name, or none. With an empty name only the
// vendor ids can match.
const KnownRemote* known_remote_for_device(std::uint16_t vendor, std::string_view name);

// Plain substrings of the lower-cased name.
bool name_suggests_remote(std::string_view name);
bool name_is_other_device(std::string_view name);

// Whether a connected device counts as a remote: the user's choice, else a known kind or a
// remote-like name, else not when the name names another device, else its menu buttons, else
// exactly when it is not on USB.
bool is_remote(const LiveDevice& device, const Profile* profile);

} // namespace vt::remotes
