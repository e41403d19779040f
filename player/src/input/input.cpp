/*
 * Turns gamepad and keyboard readings into libretro button masks and stick values for four
 * players, plus the menu, speed, rewind, statistics and quit hotkeys. The settings are parsed once
 * in open(); each poll() then reads the pads and keys, and map() builds a PadFrame from them.
 * apply_analog_dpad() works on that finished frame, adding stick directions and then the
 * per-player remap. InputState carries the previous key states, the quit timer and the latch from
 * one poll to the next, so a press is reported once and buttons held at a latch stay silent until
 * released.
 */
#include "input/input.h"

#include "decimal.h"
#include "game_window/game_window.h"

#include <algorithm>
#include <cmath>

namespace vt::retro_player::input {

namespace {

// The position is the libretro button id: it is also the bit in every mask and the index into
// Bindings and the remap table, so the order must not change.
constexpr const char* kNames[16] = {"b", "y", "select", "start", "up", "down", "left", "right",
                                    "a", "x", "l",      "r",     "l2", "r2",   "l3",   "r3"};

// PadReading buttons.
enum : std::uint8_t {
    // These values index PadReading::buttons; kRight is 14, the highest index pressed() accepts.
    kA,
    kB,
    kX,
    kY,
    kBack,
    kGuide,
    kStart,
    kLeftStick,
    kRightStick,
    kLeftShoulder,
    kRightShoulder,
    kUp,
    kDown,
    kLeft,
    kRight
};
// Axes 0 to 3 are the two sticks as x, y pairs; the triggers follow them.
constexpr std::uint8_t kLeftTrigger = 4, kRightTrigger = 5;

// RetroArch's XInput button numbers "0".."9".
constexpr std::uint8_t kRetroArchButtons[10] = {
    kA, kB, kX, kY, kLeftShoulder, kRightShoulder, kStart, kBack, kLeftStick, kRightStick};

// The keyboard into player 1: virtual key, libretro id.
constexpr std::pair<std::uint8_t, std::uint8_t> kKeyboard[] = {
    {0x5A, 0}, {0x41, 1}, {0x10, 2}, {0x0D, 3}, {0x26, 4},  {0x28, 5},
    {0x25, 6}, {0x27, 7}, {0x58, 8}, {0x53, 9}, {0x51, 10}, {0x57, 11}};

constexpr std::uint16_t bit(int id) {
    return static_cast<std::uint16_t>(1u << id);
}

std::optional<std::string> setting(const retro_common::TextMap& settings, const std::string& key) {
    const auto found = settings.find(key);
    if (found == settings.end()) return std::nullopt;
    return found->second;
}

// A finite decimal number, else the default (a NaN or infinite deadzone would make the axis
// conversion undefined).
float finite_number(const retro_common::TextMap& settings, const std::string& key, float fallback) {
    const auto text = setting(settings, key);
    if (!text) return fallback;
    const auto number = retro_common::parse_decimal(*text);
    return number && std::isfinite(*number) ? static_cast<float>(*number) : fallback;
}

// An optional sign and 1 to 6 digits, so the value can't overflow an int. "+7" gives 7; a lone
// "-", spaces or "7.5" give nothing.
std::optional<int> whole_number(const std::string& text) {
    std::string_view rest = text;
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty() || rest.size() > 6) return std::nullopt;
    int value = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// An axis counts as pressed beyond half its range, in the bound direction only. Unbound and
// out-of-range indexes are never pressed.
bool pressed(const PadReading& pad, const PadBinding& binding) {
    if (const auto* b = std::get_if<ButtonBinding>(&binding))
        return b->button <= 14 && pad.buttons[b->button];
    if (const auto* a = std::get_if<AxisBinding>(&binding)) {
        if (a->axis > 5) return false;
        const std::int16_t v = pad.axes[a->axis];
        return a->positive ? v > 16384 : v < -16384;
    }
    return false;
}

std::uint16_t pad_mask(const Bindings& bindings, const PadReading& pad) {
    std::uint16_t mask = 0;
    for (int id = 0; id < 16; ++id)
        if (pressed(pad, bindings[static_cast<std::size_t>(id)])) mask |= bit(id);
    return mask;
}

std::uint16_t keyboard_mask(const KeyTable& keys) {
    std::uint16_t mask = 0;
    for (const auto& [vk, id] : kKeyboard)
        if (keys[vk]) mask |= bit(id);
    return mask;
}

bool any(const PadReadings& readings, auto&& test) {
    return std::any_of(readings.players.begin(), readings.players.end(),
                       [&](const std::optional<PadReading>& p) { return p && test(*p); });
}

} // namespace

Bindings default_bindings() {
    return {ButtonBinding{kA},
            ButtonBinding{kX},
            ButtonBinding{kBack},
            ButtonBinding{kStart},
            ButtonBinding{kUp},
            ButtonBinding{kDown},
            ButtonBinding{kLeft},
            ButtonBinding{kRight},
            ButtonBinding{kB},
            ButtonBinding{kY},
            ButtonBinding{kLeftShoulder},
            ButtonBinding{kRightShoulder},
            AxisBinding{kLeftTrigger, true},
            AxisBinding{kRightTrigger, true},
            ButtonBinding{kLeftStick},
            ButtonBinding{kRightStick}};
}

// Nothing means neither setting exists, so the caller keeps its default; Unbound means a setting
// exists but names no usable input. A button text other than "nul" decides alone: an unknown one
// gives Unbound even if the axis is valid.
std::optional<PadBinding> manual_binding(const std::optional<std::string>& btn,
                                         const std::optional<std::string>& axis) {
    if (!btn && !axis) return std::nullopt;
    if (btn && *btn != "nul") {
        if (btn->size() == 1 && (*btn)[0] >= '0' && (*btn)[0] <= '9')
            return ButtonBinding{kRetroArchButtons[(*btn)[0] - '0']};
        if (*btn == "h0up") return ButtonBinding{kUp};
        if (*btn == "h0down") return ButtonBinding{kDown};
        if (*btn == "h0left") return ButtonBinding{kLeft};
        if (*btn == "h0right") return ButtonBinding{kRight};
        return Unbound{};
    }
    if (!axis || axis->size() != 2 || ((*axis)[0] != '+' && (*axis)[0] != '-')) return Unbound{};
    const bool plus = (*axis)[0] == '+';
    switch ((*axis)[1]) {
    case '0':
        return AxisBinding{0, plus};
    case '1': // "+1" is the stick up: the reading's negative y
        return AxisBinding{1, !plus};
    case '2':
        return AxisBinding{2, plus};
    case '3':
        return AxisBinding{3, !plus};
    // The triggers rest at one end, so either sign binds the pull.
    case '4':
        return AxisBinding{kLeftTrigger, true};
    case '5':
        return AxisBinding{kRightTrigger, true};
    default:
        return Unbound{};
    }
}

Bindings read_bindings(const retro_common::TextMap& settings) {
    Bindings bindings = default_bindings();
    // A missing setting also compares unequal to "manual" and keeps the defaults. The player 1
    // keys read below give the bindings map() uses for all four pads.
    if (setting(settings, "vt_controller") != "manual") return bindings;
    for (int id = 0; id < 16; ++id) {
        const std::string base = std::string("input_player1_") + kNames[id];
        if (auto binding =
                manual_binding(setting(settings, base + "_btn"), setting(settings, base + "_axis")))
            bindings[static_cast<std::size_t>(id)] = *binding;
    }
    return bindings;
}

Settings read_settings(const retro_common::TextMap& settings) {
    Settings out;
    out.bindings = read_bindings(settings);
    // The upper limit of 0.9 keeps the divisor 1 - deadzone in apply_deadzone() well above zero.
    out.deadzone = std::clamp(finite_number(settings, "input_analog_deadzone", 0), 0.0f, 0.9f);
    out.axis_threshold =
        std::clamp(finite_number(settings, "input_axis_threshold", 0.5f), 0.0f, 1.0f);
    for (int p = 0; p < 4; ++p) {
        const std::string player = "input_player" + std::to_string(p + 1);
        const float mode = finite_number(settings, player + "_analog_dpad_mode", 0);
        // Modes are 0 to 4 after rounding down: 2.7 becomes 2, while -0.5 becomes -1 and so falls
        // back to 0. The range is tested as a float, before the cast could overflow.
        const float whole = std::floor(mode);
        out.dpad_modes[static_cast<std::size_t>(p)] =
            whole >= 0 && whole < 5 ? static_cast<std::uint8_t>(whole) : 0;
        for (int id = 0; id < 16; ++id) {
            // Without a setting a button maps to itself; a setting that isn't a whole number from
            // 0 to 15 disables it.
            auto& target = out.remap[static_cast<std::size_t>(p)][static_cast<std::size_t>(id)];
            target = static_cast<std::int8_t>(id);
            if (const auto text = setting(settings, player + "_btn_" + kNames[id])) {
                const auto number = whole_number(*text);
                target = number && *number >= 0 && *number <= 15 ? static_cast<std::int8_t>(*number)
                                                                 : kDisabled;
            }
        }
    }
    return out;
}

// Rescales what lies beyond the dead zone to the full range, so output starts near zero at its
// edge instead of jumping. With deadzone 0.5, 24576 is 0.75, becomes (0.75 - 0.5) / 0.5 = 0.5 and
// returns 16383.
std::int16_t apply_deadzone(std::int16_t value, float deadzone) {
    const float v = static_cast<float>(value) / 32768.0f;
    if (std::fabs(v) <= deadzone) return 0;
    float r = std::copysign((std::fabs(v) - deadzone) / (1.0f - deadzone), v);
    r = std::clamp(r, -1.0f, 1.0f) * 32767.0f;
    return static_cast<std::int16_t>(std::clamp(r, -32768.0f, 32767.0f));
}

InputState open(const retro_common::Launch& launch) {
    return InputState(read_settings(launch.settings), PadBackend::open());
}

PadFrame InputState::poll() {
    const auto now = Clock::now();
    return map(backend_.read(now), game_window::take_keys(), now);
}

PadFrame InputState::map(const PadReadings& readings, const KeyTable& keys, Clock::time_point now) {
    PadFrame frame;
    frame.player1_unplugged = readings.player1_unplugged;
    for (std::size_t p = 0; p < 4; ++p) {
        if (!readings.players[p]) continue;
        const PadReading& pad = *readings.players[p];
        frame.buttons[p] = pad_mask(settings_.bindings, pad);
        for (std::size_t a = 0; a < 4; ++a) {
            frame.raw_sticks[p][a] = pad.axes[a];
            frame.analog[p][a] = apply_deadzone(pad.axes[a], settings_.deadzone);
        }
    }
    // Merged before the hotkeys and the latch, so keyboard buttons pass through the same masking,
    // and player 1 can play without a pad.
    frame.buttons[0] |= keyboard_mask(keys);

    // Each test looks across all connected pads, so Back on one and Start on another also open the
    // menu.
    const bool menu_down = any(readings, [](const PadReading& p) { return p.buttons[kGuide]; }) ||
                           (any(readings, [](const PadReading& p) { return p.buttons[kBack]; }) &&
                            any(readings, [](const PadReading& p) { return p.buttons[kStart]; })) ||
                           keys[0x1B] || keys[0x70] || keys[0xA6];
    frame.menu_pressed = menu_down && !menu_was_down_;
    menu_was_down_ = menu_down;

    const bool sel = any(readings, [](const PadReading& p) { return p.buttons[kBack]; });
    const bool rt =
        any(readings, [](const PadReading& p) { return p.axes[kRightTrigger] > 16384; });
    const bool lt = any(readings, [](const PadReading& p) { return p.axes[kLeftTrigger] > 16384; });
    frame.fast_forward_held = (sel && rt) || keys[0x4C];
    frame.rewind_held = (sel && lt) || keys[0x52];
    frame.slow_motion_held = keys[0x45] != 0;
    frame.fast_forward_toggled = keys[0x20] && !space_was_down_;
    space_was_down_ = keys[0x20] != 0;
    frame.stats_toggled = keys[0x72] && !f3_was_down_;
    f3_was_down_ = keys[0x72] != 0;
    // Hides Select, L2 and R2 from every player while a speed or rewind chord is held, so the game
    // doesn't react to it. The bits are libretro ids, after binding.
    if (sel && (lt || rt))
        for (auto& mask : frame.buttons)
            mask &= static_cast<std::uint16_t>(~(bit(2) | bit(12) | bit(13)));

    const bool start = any(readings, [](const PadReading& p) { return p.buttons[kStart]; });
    // The timer starts when Back is held without Start or a trigger, and any of these restarts it.
    // Seconds are truncated, so 2.9 counts as 2; quit_reported_ limits the report to one per hold.
    if (sel && !lt && !rt && !start) {
        if (!quit_since_) quit_since_ = now;
        const auto held = std::chrono::duration_cast<std::chrono::seconds>(now - *quit_since_);
        if (held.count() >= 3 && !quit_reported_) {
            frame.quit_held = true;
            quit_reported_ = true;
        }
    } else {
        quit_since_.reset();
        quit_reported_ = false;
    }

    // Latched bits are withheld first, then dropped from the latch once released. With latch
    // 0x0001 and mask 0x0009 the game sees 0x0008; after bit 0 is released, its next press gets
    // through.
    for (std::size_t p = 0; p < 4; ++p) {
        const std::uint16_t mask = frame.buttons[p];
        frame.buttons[p] = mask & static_cast<std::uint16_t>(~latch_[p]);
        latch_[p] &= mask;
    }
    return frame;
}

void InputState::latch_held() {
    // A press still pending from before the pause is taken here, so it stays silent too.
    latch(backend_.read(), game_window::take_keys());
}

void InputState::latch(const PadReadings& readings, const KeyTable& keys) {
    // Replaces the old latch rather than adding to it; a player without a pad starts with nothing
    // latched.
    for (std::size_t p = 0; p < 4; ++p)
        latch_[p] = readings.players[p] ? pad_mask(settings_.bindings, *readings.players[p]) : 0;
    latch_[0] |= keyboard_mask(keys);
    // A menu button still held at the next poll makes no new press; if it is up by then, that poll
    // clears the flag.
    menu_was_down_ = true;
}

CoreInput apply_analog_dpad(const Settings& settings, const PadFrame& frame,
                            const std::array<bool, 4>& analog_read) {
    CoreInput out;
    out.axes = frame.analog;
    for (std::size_t p = 0; p < 4; ++p) {
        std::uint16_t mask = frame.buttons[p];
        const std::uint8_t mode = settings.dpad_modes[p];
        // Modes 3 and 4 always turn a stick into the d-pad; 1 and 2 do so only while the core
        // doesn't read that player's analog input. Odd modes use the left stick, even ones the
        // right.
        const bool applies = mode >= 3 || ((mode == 1 || mode == 2) && !analog_read[p]);
        if (applies) {
            const std::size_t stick = (mode == 1 || mode == 3) ? 0 : 2;
            // The raw values are used so that the dead zone doesn't shift the threshold: at 0.5, a
            // y of -20000 is about -0.61 and presses up.
            const float x = static_cast<float>(frame.raw_sticks[p][stick]) / 32767.0f;
            const float y = static_cast<float>(frame.raw_sticks[p][stick + 1]) / 32767.0f;
            const float t = settings.axis_threshold;
            if (y < -t) mask |= bit(4);
            if (y > t) mask |= bit(5);
            if (x < -t) mask |= bit(6);
            if (x > t) mask |= bit(7);
            // Zeroed so the core doesn't get the same movement as both d-pad and stick.
            out.axes[p][stick] = out.axes[p][stick + 1] = 0;
        }
        // Remapping comes last, so directions made from the stick are remapped too. It fills a
        // separate mask, so swapped buttons don't feed into each other, and several buttons may
        // share one target.
        std::uint16_t mapped = 0;
        for (int id = 0; id < 16; ++id) {
            const std::int8_t target = settings.remap[p][static_cast<std::size_t>(id)];
            if ((mask & bit(id)) && target != kDisabled) mapped |= bit(target);
        }
        out.buttons[p] = mapped;
    }
    return out;
}

} // namespace vt::retro_player::input
