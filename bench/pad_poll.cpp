// The pad thread's navigation step, turn by turn, on SDL2's own virtual game controller held in
// changing positions: D-pad presses and holds with their repeats, the left stick rising and
// sagging, the triggers, the right stick scrolling. Each turn is one PadPoller::turn (the SDL
// update, the state read, the names and their repeats, the posts) on a virtual clock moving 8 ms
// a turn. The floor, measured in the same run for each turn: SDL_GameControllerUpdate plus
// reading the same buttons, axes and triggers of the controller alone.
// Usage: pad_poll [turns]
#include "remotes/pad_poll.h"
#include "dispatch/bridge.h"
#include "remote_bench.h"
#include "remotes/registry.h"
#include "runtime/clock.h"

#include "platform/pads.h"
#include "virtual_pad.h"

#include <vantrel_core.h>

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace vt;
using bench::count_post;
using bench::figures;
using bench::posted;
using bench::SteppedClock;
using Clock = std::chrono::steady_clock;

namespace {

constexpr SDL_GameControllerButton kButtons[] = {
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
};

// The position for turn i: a cycle of 400 turns (3.2 s) of holds, stick moves and scrolling.
void hold(SDL_Joystick* stick, int i) {
    const int phase = i % 400;
    const auto button = [&](SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(stick, b, down ? SDL_PRESSED : SDL_RELEASED);
    };
    const auto axis = [&](SDL_GameControllerAxis a, int v) {
        SDL_JoystickSetVirtualAxis(stick, a, static_cast<Sint16>(v));
    };
    button(SDL_CONTROLLER_BUTTON_DPAD_UP, phase < 100);                       // held: repeats
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, phase >= 100 && phase % 10 < 3); // taps
    button(SDL_CONTROLLER_BUTTON_A, phase >= 150 && phase < 160);
    // The left stick rises over 50 turns, sags to 0.4 (held) and lets go.
    const int rise = phase >= 200 && phase < 250   ? (phase - 200) * 655
                     : phase >= 250 && phase < 280 ? 13107
                                                   : 0;
    axis(SDL_CONTROLLER_AXIS_LEFTY, -rise); // SDL's up is negative
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, phase >= 280 && phase < 300 ? 32767 : -32768);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, phase >= 290 && phase < 310 ? 32767 : -32768);
    axis(SDL_CONTROLLER_AXIS_RIGHTY, phase >= 320 ? -20000 + (phase - 320) * 400 : 0);
    axis(SDL_CONTROLLER_AXIS_RIGHTX, phase >= 360 ? 15000 : 0);
}

int read_floor(SDL_GameController* c) {
    SDL_GameControllerUpdate();
    int sum = 0;
    for (const auto b : kButtons)
        sum += SDL_GameControllerGetButton(c, b);
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
        sum += SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(a));
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    const int turns = argc > 1 ? std::atoi(argv[1]) : 10'000;
    unsetenv("DISPLAY"); // the interface's focus report decides: in front
    bridge::set_poster(&count_post);
    bridge::set_port(1);
    SteppedClock clock;
    async::ScopedClock in_use(clock);
    remotes::Remotes registry;

    auto pads = platform::make_pads();
    pads->update(); // SDL starts on this thread, the pads' thread here
    const int index = platform::attach_virtual_controller("Bench controller");
    SDL_Joystick* stick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    SDL_GameController* floor_pad = index >= 0 ? SDL_GameControllerOpen(index) : nullptr;
    if (!stick || !floor_pad) {
        fmt::print(stderr, "no virtual controller: {}\n", SDL_GetError());
        return 1;
    }

    remotes::PadPoller poller(registry, *pads, clock.t);
    poller.turn(clock.t); // the first scan finds the controller
    std::vector<double> steps, floors;
    steps.reserve(static_cast<std::size_t>(turns));
    floors.reserve(static_cast<std::size_t>(turns));
    long long floor_sum = 0;
    for (int i = 0; i < turns; ++i) {
        clock.t += std::chrono::milliseconds(8);
        hold(stick, i);
        auto t = Clock::now();
        poller.turn(clock.t);
        steps.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
        t = Clock::now();
        floor_sum += read_floor(floor_pad);
        floors.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
    }
    const auto s = figures(steps), f = figures(floors);
    fmt::print("{} turns, {} messages posted (floor checksum {})\n", turns, posted, floor_sum);
    fmt::print("turn  median {:.3f} us, p95 {:.3f} us\n", s.median, s.p95);
    fmt::print("floor median {:.3f} us, p95 {:.3f} us\n", f.median, f.p95);
    fmt::print("ratios: median {:.2f} (target <= 1.5), p95 {:.2f} (target <= 2)\n",
               s.median / f.median, s.p95 / f.p95);
    SDL_GameControllerClose(floor_pad);
    SDL_JoystickClose(stick);
    return 0;
}
