// Up to four game controllers through SDL2's game-controller layer (SDL2 is linked, so it is
// always the back-end): the four player slots, controllers that come and go (scanned at most once
// a second), one reading per player a frame, and rumble.
//
// Main thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

struct _SDL_GameController;

namespace vt::retro_player::input {

// Axes: left x, left y, right x, right y (y positive downwards), left trigger, right trigger.
// Buttons in SDL's game-controller order: A, B, X, Y, Back, Guide, Start, left stick, right
// stick, left shoulder, right shoulder, d-pad up, down, left, right.
struct PadReading {
    std::array<std::int16_t, 6> axes{};
    std::array<bool, 15> buttons{};
    bool operator==(const PadReading&) const = default;
};

struct PadReadings {
    std::array<std::optional<PadReading>, 4> players;
    bool player1_unplugged = false;
};

using Clock = std::chrono::steady_clock;

class PadBackend {
  public:
    // Starts SDL's controller support; without it no pad is ever read (logged).
    static PadBackend open();
    PadBackend() = default;
    ~PadBackend(); // every open controller closed; SDL itself is ended by the run loop
    PadBackend(PadBackend&& other) noexcept;
    PadBackend& operator=(PadBackend&& other) noexcept;
    PadBackend(const PadBackend&) = delete;
    PadBackend& operator=(const PadBackend&) = delete;

    bool usable() const { return usable_; }
    PadReadings read(Clock::time_point now = Clock::now());
    // The core's (strong, weak) strengths per port: renewed for 200 ms while non-zero, and one
    // (0, 0) after the last non-zero pair.
    void rumble(const std::array<std::array<std::uint16_t, 2>, 4>& strengths);

  private:
    struct Slot {
        _SDL_GameController* controller = nullptr;
        std::int32_t instance = -1;
        std::array<std::uint16_t, 2> last_rumble{};
    };
    void scan(PadReadings& readings);
    std::array<Slot, 4> slots_{};
    Clock::time_point next_scan_{};
    bool usable_ = false;
};

} // namespace vt::retro_player::input
