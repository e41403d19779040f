// Game pads read as XInput shapes them: up to four controllers (user indexes 0-3, the four
// lowest connected ones) with Xbox-style buttons, sticks and triggers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace vt::platform {

// The wButtons bits.
namespace pad_button {
inline constexpr std::uint16_t dpad_up = 0x0001;
inline constexpr std::uint16_t dpad_down = 0x0002;
inline constexpr std::uint16_t dpad_left = 0x0004;
inline constexpr std::uint16_t dpad_right = 0x0008;
inline constexpr std::uint16_t start = 0x0010; // "menu"
inline constexpr std::uint16_t back = 0x0020;  // "view"
inline constexpr std::uint16_t left_thumb = 0x0040;
inline constexpr std::uint16_t right_thumb = 0x0080;
inline constexpr std::uint16_t left_shoulder = 0x0100;
inline constexpr std::uint16_t right_shoulder = 0x0200;
inline constexpr std::uint16_t guide = 0x0400;
inline constexpr std::uint16_t a = 0x1000;
inline constexpr std::uint16_t b = 0x2000;
inline constexpr std::uint16_t x = 0x4000;
inline constexpr std::uint16_t y = 0x8000;
} // namespace pad_button

// One controller's state. Sticks grow rightwards and upwards; triggers 0-255.
struct PadState {
    std::uint16_t buttons = 0;
    std::uint8_t left_trigger = 0;
    std::uint8_t right_trigger = 0;
    std::int16_t thumb_lx = 0;
    std::int16_t thumb_ly = 0;
    std::int16_t thumb_rx = 0;
    std::int16_t thumb_ry = 0;
    bool operator==(const PadState&) const = default;
};

class Pads {
  public:
    virtual ~Pads() = default;
    // Takes in what the controllers did since the last call. Only ever on one thread, the pad
    // thread: a controller is that thread's alone.
    virtual void update() = 0;
    // The state of user index 0-3 as of the last update; none when no controller is there.
    // On the pad thread.
    virtual std::optional<PadState> state(int index) = 0;
    // How many user indexes had a controller at the last update; from any thread.
    virtual int connected() const = 0;

    // The process's one reader of the system's pads (SDL's controller subsystem is
    // process-wide), made on first use and never destroyed; the pad thread updates it.
    static Pads& shared();
    // connected() of that reader as a count, for the retro settings; from any thread.
    unsigned connected_count() const { return static_cast<unsigned>(connected()); }
};

// SDL2's game controllers, read in the background too. Tests and benchmarks make their own;
// the program uses Pads::shared().
std::unique_ptr<Pads> make_pads();

} // namespace vt::platform
