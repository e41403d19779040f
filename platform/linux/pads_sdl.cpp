#include "platform/pads.h"

#include <SDL.h>

#include <mutex>

namespace vt::platform {
namespace {

std::mutex pads_lock; // SDL's joystick calls aren't safe from two threads at once

} // namespace

Pads& Pads::shared() {
    static Pads* pads = new Pads(); // never destroyed: SDL stays up until the process ends
    return *pads;
}

bool Pads::start() {
    if (started_ || failed_) return started_;
    // Pads are read while another window (the game, the interface) has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    failed_ = !started_;
    return started_;
}

unsigned Pads::connected_count() {
    std::lock_guard guard(pads_lock);
    if (!start()) return 0;
    SDL_JoystickUpdate(); // notices pads plugged in or out since the last call
    unsigned count = 0;
    for (int i = 0, n = SDL_NumJoysticks(); i < n && count < 4; ++i)
        if (SDL_IsGameController(i)) ++count;
    return count;
}

} // namespace vt::platform
