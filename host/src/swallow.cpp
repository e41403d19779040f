/*
 * Keeps short-lived notes of keys and buttons the core reported: `remember` adds one with a
 * deadline, and `swallow` uses up the oldest match, dropping expired notes it passes.
 */
#include "swallow.h"

namespace vt::host {

void SwallowList::remember(std::uint16_t core_code, std::uint64_t now_ms) {
    if ((core_code & 0x500) == 0) return;
    // 0x341, for example, becomes the release of key code 0x41.
    entries_.push_back({(core_code & 0x400) != 0, static_cast<std::uint64_t>(core_code & 0xFF),
                        (core_code & 0x200) != 0, now_ms + kWindowMs});
}

bool SwallowList::swallow(InputEvent event, std::uint64_t code, std::uint64_t now_ms) {
    if (entries_.empty() || event == InputEvent::other) return false;
    const bool mouse = event == InputEvent::button_press || event == InputEvent::button_release;
    const bool release = event == InputEvent::key_up || event == InputEvent::button_release;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // An entry still matches exactly kWindowMs after it was remembered.
        if (now_ms > it->deadline) {
            it = entries_.erase(it);
            continue;
        }
        if (it->mouse == mouse && it->code == code && it->release == release) {
            entries_.erase(it);
            return true;
        }
        ++it;
    }
    return false;
}

} // namespace vt::host
