// The PC as a phone sees it: its name and its address on the local network.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vt::companion {

// COMPUTERNAME when it is set, valid and not blank, else the host name, else "PC".
std::string computer_name();

// "Vantrel on " and the computer name: the welcome's, the state's and the advertisement's name.
std::string service_name();

// The name as a DNS host label: lower case, every character that isn't an ASCII letter or digit
// one "-" ("LIVING-ROOM PC" → "living-room-pc"; "ü" is one character, one "-").
std::string host_label(std::string_view name);

// The address the system would use towards the internet (a UDP connect: nothing is sent),
// else the first up, non-loopback IPv4 address, so a home network without internet still
// has one; none without either. Worked out afresh at every call.
std::optional<std::string> lan_address();

} // namespace vt::companion
