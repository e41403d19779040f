// What a paired phone's input messages do: keys, pointer, text, clicks and the wheel go to the
// desktop through the hub's input sink; remote-control actions become "remoteButton" events
// and the mirrored screen's messages "companionInput" events.
#pragma once

#include "companion/hub.h"

#include <optional>
#include <string>
#include <string_view>

namespace vt::companion {

// The fractions of movement not yet sent, per session.
struct Remainders {
    double x = 0;
    double y = 0;
    double wheel = 0; // in wheel units, 120 a notch
};

// The keysym of one of the ten key names, matched exactly.
std::optional<std::uint32_t> key_keysym(std::string_view name);

// The text as Unicode scalar values (invalid UTF-8 becomes U+FFFD).
std::u32string scalar_values(std::string_view utf8);

void handle_input(const InputSink& sink, std::string_view type, const Json& message,
                  Remainders& remainders);

// The desktop's sink: X through platform/, events through the bridge.
InputSink desktop_input();

} // namespace vt::companion
