#pragma once
// SDL2's own virtual game controller, for the tests and benches of the pads: the fifteen Xbox
// buttons and the six axes, as SDL numbers them, read through SDL's game-controller path like a
// real pad. Needs SDL's joystick subsystem started (the pads start it on their thread).
#include <SDL.h>

namespace vt::platform {

// The new controller's device index, or -1 (SDL_GetError says why).
inline int attach_virtual_controller(const char* name) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.button_mask = (1u << (SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1)) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

// Closes stick and unplugs its virtual controller.
inline void detach_virtual_controller(SDL_Joystick* stick) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(stick);
    SDL_JoystickClose(stick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
}

} // namespace vt::platform
