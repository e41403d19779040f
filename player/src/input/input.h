// What the core sees of the pads and the keyboard, and the player's own requests: sixteen
// libretro buttons and two sticks for each of four players from the controller readings, the
// bindings (RetroArch's setting keys), the deadzone, the analog d-pad and per-player remaps, the
// keyboard map on the window's key table, and the hot keys (the pause menu, Back held to quit,
// fast-forward, rewind, slow motion, statistics).
//
// Main thread only.
#pragma once

#include "input/pads.h"

#include <base/launch.h>

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

namespace vt::retro_player::input {

struct Unbound {
    bool operator==(const Unbound&) const = default;
};
struct ButtonBinding {
    std::uint8_t button = 0; // PadReading index 0..14
    bool operator==(const ButtonBinding&) const = default;
};
struct AxisBinding {
    std::uint8_t axis = 0; // PadReading index 0..5
    bool positive = true;
    bool operator==(const AxisBinding&) const = default;
};
using PadBinding = std::variant<Unbound, ButtonBinding, AxisBinding>;
using Bindings = std::array<PadBinding, 16>; // by libretro joypad id

Bindings default_bindings();
// vt_controller "manual": the player-1 "_btn" / "_axis" keys over the default layout.
Bindings read_bindings(const retro_common::TextMap& settings);
// One manual binding from its two keys' values (absent: nullopt); nullopt when both are absent.
std::optional<PadBinding> manual_binding(const std::optional<std::string>& btn,
                                         const std::optional<std::string>& axis);

constexpr std::int8_t kDisabled = -1;

struct Settings {
    Bindings bindings = default_bindings();
    std::array<std::uint8_t, 4> dpad_modes{};           // 0 off .. 4 right stick always
    std::array<std::array<std::int8_t, 16>, 4> remap{}; // target id, or kDisabled
    float deadzone = 0;
    float axis_threshold = 0.5f;
};
Settings read_settings(const retro_common::TextMap& settings);

struct PadFrame {
    std::array<std::array<std::int16_t, 4>, 4> analog{};     // after the deadzone
    std::array<std::array<std::int16_t, 4>, 4> raw_sticks{}; // as read
    std::array<std::uint16_t, 4> buttons{};
    bool menu_pressed = false;
    bool quit_held = false;
    bool player1_unplugged = false;
    bool fast_forward_held = false;
    bool rewind_held = false;
    bool slow_motion_held = false;
    bool fast_forward_toggled = false;
    bool stats_toggled = false;
};

using KeyTable = std::array<std::uint8_t, 256>;

class InputState {
  public:
    InputState(Settings settings, PadBackend backend)
        : settings_(std::move(settings)), backend_(std::move(backend)) {}

    // The pads and the game window's keys now.
    PadFrame poll();
    // The mapping alone, for given readings, keys and time.
    PadFrame map(const PadReadings& readings, const KeyTable& keys, Clock::time_point now);
    // At a resume: what is held now stays silent until released; a held menu combination too.
    void latch_held();
    void latch(const PadReadings& readings, const KeyTable& keys);
    void rumble(const std::array<std::array<std::uint16_t, 2>, 4>& strengths) {
        backend_.rumble(strengths);
    }
    const Settings& settings() const { return settings_; }

  private:
    Settings settings_;
    PadBackend backend_;
    std::array<std::uint16_t, 4> latch_{};
    bool menu_was_down_ = true;
    std::optional<Clock::time_point> quit_since_;
    bool quit_reported_ = false;
    bool space_was_down_ = false;
    bool f3_was_down_ = false;
};

InputState open(const retro_common::Launch& launch);

// The analog d-pad (modes 1 and 2 only while the core hasn't read the port's sticks) and the
// per-player remap: four masks and the sixteen axes the core reads.
struct CoreInput {
    std::array<std::uint16_t, 4> buttons{};
    std::array<std::array<std::int16_t, 4>, 4> axes{};
};
CoreInput apply_analog_dpad(const Settings& settings, const PadFrame& frame,
                            const std::array<bool, 4>& analog_read);

// A stick value after the deadzone.
std::int16_t apply_deadzone(std::int16_t value, float deadzone);

} // namespace vt::retro_player::input
