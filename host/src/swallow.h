// The duplicate drop: when the core's remote engine has acted on a key or mouse button from a raw
// record, the window's own event for that input arrives a moment later and must not act again.
#pragma once

#include <cstdint>
#include <deque>

namespace vt::host {

struct SwallowedInput {
    bool mouse = false;
    std::uint64_t code = 0; // virtual-key code, or mouse button 1 left, 2 right, 3 middle
    bool release = false;
    std::uint64_t deadline = 0; // milliseconds on the caller's clock
};

enum class InputEvent { key_down, key_up, button_press, button_release, other };

class SwallowList {
  public:
    static constexpr std::uint64_t kWindowMs = 400;

    // Remembers what the core reported for one record (0x100 key, 0x400 mouse, 0x200 release).
    void remember(std::uint16_t core_code, std::uint64_t now_ms);

    // True when the event repeats an input the core already acted on; that entry is used up.
    // Expired entries are dropped on the way.
    bool swallow(InputEvent event, std::uint64_t code, std::uint64_t now_ms);

    std::size_t size() const { return entries_.size(); }

  private:
    std::deque<SwallowedInput> entries_; // oldest first; main thread only
};

} // namespace vt::host
