/*
 * Works out each frame's speed mode from the held keys and the state left by the frame before.
 * Modes::update passes the keys and its stored flags through decide, stores the answer, then times
 * the fast-forward stretch and picks the label. reached_end relies on update to re-arm its message
 * once rewinding stops.
 */
#include "speed/speed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vt::retro_player::speed {

namespace {

// Falls back on a missing, blank or partly numeric text ("3x") and on NaN, which std::clamp would
// let through.
double setting_number(const retro_common::TextMap& settings, const char* key, double fallback) {
    const auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    const std::string& text = it->second;
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return fallback;
    const char* begin = text.c_str() + first;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin) return fallback;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')
        ++end;
    return *end == '\0' && !std::isnan(value) ? value : fallback;
}

} // namespace

// Without the hold, a toggle flips the command and the latch clears. Pressing the hold while the
// command is on gives {false, false, true}: fast-forward stops, and the latch keeps it off in the
// following frames until the hold is released.
Decision decide(bool t, bool d, bool k, bool h, bool l) {
    if (!d) return {k != t, k != t, false};
    if (h || t == k) {
        if (t != k) return {true, true, l};
        return {!l, false, l};
    }
    return {false, false, true};
}

Modes Modes::from_settings(const retro_common::TextMap& settings) {
    Modes m;
    m.fastforward_ratio = std::max(setting_number(settings, "fastforward_ratio", 0), 0.0);
    m.slowmotion_ratio = std::clamp(setting_number(settings, "slowmotion_ratio", 3), 1.0, 10.0);
    return m;
}

Modes::Update Modes::update(const Held& held, bool has_history, std::uint64_t frames_run,
                            double fps, Clock::time_point now) {
    Update out;
    const Decision d = decide(held.toggle, held.hold, command, previous_hold, latch);
    active = d.active;
    command = d.command;
    latch = d.latch;
    // Stored only after decide has run, which needs the value of the frame before.
    previous_hold = held.hold;

    if (!timer_start && active) {
        timer_start = now;
        frames_at_start = frames_run;
    } else if (timer_start && !active) {
        const std::uint64_t frames = frames_run - frames_at_start;
        const double seconds = std::chrono::duration<double>(now - *timer_start).count();
        // 600 frames in 2 s at 60 fps give 5.0. The lower bounds keep a zero duration or rate out
        // of the division.
        const double speed =
            static_cast<double>(frames) / std::max(seconds, 0.001) / std::max(fps, 1.0);
        char text[160];
        std::snprintf(text, sizeof text, "fast-forward: %llu frames in %.2f s (%.1f× normal speed)",
                      static_cast<unsigned long long>(frames), seconds, speed);
        out.log_line = text;
        timer_start.reset();
    }
    // Fast-forward wins over slow motion when both are held.
    slow = held.slow && !active;
    rewinding = held.rewind && has_history;
    if (held.rewind && !has_history && !rewind_off_told) {
        out.message = kRewindOff;
        rewind_off_told = true;
    }
    if (!rewinding) end_told = false;
    if (rewinding)
        out.label = kRewindLabel;
    else if (active)
        out.label = kFastForwardLabel;
    else if (slow)
        out.label = kSlowMotionLabel;
    return out;
}

// Speaks once, then stays silent until an update finds that rewinding has ended.
std::optional<std::string> Modes::reached_end() {
    if (end_told) return std::nullopt;
    end_told = true;
    return std::string(kRewindEnd);
}

} // namespace vt::retro_player::speed
