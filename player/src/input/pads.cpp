/*
 * Keeps up to four open controllers in player slots and turns their state into one reading per
 * player. The read method rescans for pads once its time has come, then refreshes SDL's state and
 * copies it out of the occupied slots, which rumble uses too. A slot remembers its controller's
 * instance id, so a pad keeps its player number while others come and go.
 */
#include "input/pads.h"

#include "log/log.h"

#include <base/text.h>

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <utility>

namespace vt::retro_player::input {

PadBackend PadBackend::open() {
    PadBackend backend;
    // Set before the subsystem starts, so that pads go on reporting while another window has the
    // focus.
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        log::write_line("input: SDL2 couldn't start its controller support");
        return backend;
    }
    // The address of SDL_Init tells which shared object really supplied SDL at run time, and its
    // path goes into the log.
    Dl_info where{};
    const bool found = dladdr(reinterpret_cast<void*>(&SDL_Init), &where) != 0 && where.dli_fname;
    log::write_line("input: SDL2 from " + std::string(found ? where.dli_fname : "the program"));
    backend.usable_ = true;
    return backend;
}

PadBackend::~PadBackend() {
    for (Slot& slot : slots_)
        if (slot.controller) SDL_GameControllerClose(slot.controller);
    // SDL counts subsystem starts, and usable_ stands for the one this object must give back. A
    // moved-from object has it false and gives back nothing.
    if (usable_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

PadBackend::PadBackend(PadBackend&& other) noexcept
    : slots_(std::exchange(other.slots_, {})), next_scan_(other.next_scan_),
      usable_(std::exchange(other.usable_, false)) {}

PadBackend& PadBackend::operator=(PadBackend&& other) noexcept {
    if (this != &other) {
        // The old controllers and subsystem count go to a local, whose destructor releases them
        // once the new state is in place.
        PadBackend dropped(std::move(*this));
        slots_ = std::exchange(other.slots_, {});
        next_scan_ = other.next_scan_;
        usable_ = std::exchange(other.usable_, false);
    }
    return *this;
}

void PadBackend::scan(PadReadings& readings) {
    SDL_PumpEvents();
    // Lost pads go first, so their slots are free again for the devices looked at below.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (!slot.controller || SDL_GameControllerGetAttached(slot.controller)) continue;
        log::write_line("input: player " + std::to_string(i + 1) + " controller unplugged");
        SDL_GameControllerClose(slot.controller);
        slot = {};
        if (i == 0) readings.player1_unplugged = true;
    }
    const int count = SDL_NumJoysticks();
    for (int device = 0; device < count; ++device) {
        if (!SDL_IsGameController(device)) continue;
        // Device indexes shift as pads come and go, but an instance id lasts as long as the
        // connection, so it decides whether a pad already has a slot.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
        bool taken = false;
        for (const Slot& slot : slots_)
            taken = taken || (slot.controller && slot.instance == id);
        if (taken) continue;
        Slot* free = nullptr;
        std::size_t index = 0;
        // The lowest free slot wins: with players 1 and 3 present, a new pad becomes player 2.
        for (; index < slots_.size(); ++index)
            if (!slots_[index].controller) {
                free = &slots_[index];
                break;
            }
        if (!free) return;
        SDL_GameController* controller = SDL_GameControllerOpen(device);
        if (!controller) continue;
        free->controller = controller;
        free->instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        free->last_rumble = {};
        const char* name = SDL_GameControllerName(controller);
        log::write_line("input: player " + std::to_string(index + 1) + " is " +
                        retro_common::text::lossy_utf8(name ? name : ""));
    }
}

PadReadings PadBackend::read(Clock::time_point now) {
    PadReadings readings;
    if (!usable_) return readings;
    if (now >= next_scan_) {
        next_scan_ = now + std::chrono::seconds(1);
        scan(readings);
    }
    SDL_GameControllerUpdate();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        // An empty slot stays nullopt, which differs from a pad at rest.
        if (!slots_[i].controller) continue;
        PadReading reading;
        for (int b = 0; b < 15; ++b)
            reading.buttons[static_cast<std::size_t>(b)] =
                SDL_GameControllerGetButton(slots_[i].controller,
                                            static_cast<SDL_GameControllerButton>(b)) != 0;
        for (int a = 0; a < 6; ++a)
            reading.axes[static_cast<std::size_t>(a)] = SDL_GameControllerGetAxis(
                slots_[i].controller, static_cast<SDL_GameControllerAxis>(a));
        readings.players[i] = reading;
    }
    return readings;
}

void PadBackend::rumble(const std::array<std::array<std::uint16_t, 2>, 4>& strengths) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (!slot.controller) continue;
        const auto& [strong, weak] = strengths[i];
        // For (500, 0), (0, 0), (0, 0) the first two pairs are sent, the second to stop the
        // motors, and the third is skipped.
        if (strong == 0 && weak == 0 && slot.last_rumble == std::array<std::uint16_t, 2>{})
            continue;
        // Each effect lasts 200 ms, so the motors stop by themselves if the calls cease.
        SDL_GameControllerRumble(slot.controller, strong, weak, 200);
        slot.last_rumble = strengths[i];
    }
}

} // namespace vt::retro_player::input
