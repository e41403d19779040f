// Keyboard and pointer input injected into the desktop session, as if typed or moved there;
// it reaches whatever window has the focus. Each call is delivered whole. Without a desktop
// (no X display) a call does nothing and says so.
#pragma once

#include <cstdint>
#include <string_view>

namespace vt::platform::inject {

// A press and a release of the key that gives keysym.
bool tap_keysym(std::uint32_t keysym);
// Every character in turn, a line feed as Return; characters no key gives are typed through a
// spare key mapped for the moment.
bool type_text(std::u32string_view text);
// Moves the pointer by dx, dy pixels.
bool move_by(int dx, int dy);
// A press and a release of pointer button 1 (left), 2 (middle) or 3 (right).
bool click(int button);
// Turns the wheel by whole notches: positive down (button 5), negative up (button 4).
bool wheel(int notches);

} // namespace vt::platform::inject
