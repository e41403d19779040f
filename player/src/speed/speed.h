// Fast-forward, slow motion and rewind: the mode of each frame from the hot keys and the
// "fastForward" command, the fast-forward stretch's log line, the status label and the two
// one-time messages.
//
// Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <base/launch.h>

namespace vt::retro_player::speed {

using Clock = std::chrono::steady_clock;

inline constexpr const char* kRewindLabel = "◀◀ Rewind";
inline constexpr const char* kFastForwardLabel = "▶▶ Fast-forward";
inline constexpr const char* kSlowMotionLabel = "▶ Slow motion";
inline constexpr const char* kRewindOff = "Rewind is off. Turn it on in Voda Rada › Settings.";
inline constexpr const char* kRewindEnd = "Can't rewind any further.";

struct Held {
    bool hold = false;   // the fast-forward hold, down
    bool toggle = false; // the fast-forward toggle, went down in this frame
    bool slow = false;
    bool rewind = false;
};

struct Decision {
    bool active = false;
    bool command = false;
    bool latch = false;
    bool operator==(const Decision&) const = default;
};
// The decision table: T toggle, D hold, K command state, H previous hold, L hold latch.
Decision decide(bool toggle, bool hold, bool command, bool previous_hold, bool latch);

struct Modes {
    bool command = false; // "fastForward" {on}, and the toggle
    bool active = false;
    bool latch = false;
    bool previous_hold = false;
    bool slow = false;
    bool rewinding = false;
    std::optional<Clock::time_point> timer_start;
    std::uint64_t frames_at_start = 0;
    bool rewind_off_told = false;
    bool end_told = false;
    double fastforward_ratio = 0; // 0: no limit
    double slowmotion_ratio = 3;  // 1..10

    // fastforward_ratio (negative counts as 0) and slowmotion_ratio (held to 1..10).
    static Modes from_settings(const retro_common::TextMap& settings);

    struct Update {
        std::optional<std::string> log_line; // the end of a fast-forward stretch
        std::optional<std::string> message;  // "Rewind is off. …" once a run
        std::optional<std::string> label;    // the status line, none at normal speed
    };
    // One frame's decision; remembers the hold for the next frame.
    Update update(const Held& held, bool has_history, std::uint64_t frames_run, double fps,
                  Clock::time_point now = Clock::now());
    // The rewind step gave nothing further: "Can't rewind any further." once per stretch.
    std::optional<std::string> reached_end();
};

} // namespace vt::retro_player::speed
