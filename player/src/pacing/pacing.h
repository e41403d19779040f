// Frame pacing: how the game's frame rate meets the screen's (refreshes per frame, vsync, the
// sound matched to the screen or pacing the game), the sleeps around each frame, the statistics
// of presents and emulation time, the one screen measurement and the 10-second timing line.
//
// Main thread only.
#pragma once

#include "video/layout.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vt::retro_player::pacing {

using Clock = std::chrono::steady_clock;

struct Presentation {
    double audio_rate = 0;         // the rate the core's sound is consumed at
    double pacing_rate = 0;        // frames per second of the loop
    std::string log_line;          // "game … fps on … Hz: each frame …"
    bool black_frames_off = false; // the black-frame line was logged
};

// Sets the mode's swap interval and vsync and logs the choice (and the black-frame line).
Presentation choose_presentation(double skew, bool vsync_setting, double fps, double sample_rate,
                                 video::PresentMode& mode, double refresh_rate);

// A system sleep of d - 1 ms when d is above 2 ms, then a spin with a pause hint to the deadline.
void sleep_for(Clock::duration d);
void sleep_until(Clock::time_point deadline);

// A ring of at most 120 values, oldest first.
class Ring {
  public:
    static constexpr std::size_t kSize = 120;
    void push(double value);
    std::size_t size() const { return count_; }
    double at(std::size_t i) const { return values_[(start_ + i) % kSize]; } // 0 is the oldest
    double mean() const;

  private:
    double values_[kSize]{};
    std::size_t start_ = 0;
    std::size_t count_ = 0;
};

class FrameStats {
  public:
    void record_emulation(Clock::duration d);
    void frame_presented(Clock::time_point now = Clock::now());
    void forget_last_present() { last_present_.reset(); }
    double emulation_mean_ms() const { return emulation_.mean(); }
    double frame_mean_ms() const { return intervals_.mean(); }
    double frame_stddev_ms() const;
    // The newest 8 intervals' mean above 1.05 periods (false with fewer than 8).
    bool is_late(double period_ms) const;

  private:
    Ring intervals_;
    Ring emulation_;
    std::optional<Clock::time_point> last_present_;
};

// The one measurement of the screen's true rate after 600 counted presents.
struct ScreenMeasurement {
    std::uint32_t count = 0;
    // Counts one present; at the 600th gives the measured rate when it differs from `refresh`
    // by more than 0.005 Hz and less than 1 % (logged "screen measured at …").
    std::optional<double> count_present(const FrameStats& stats, std::uint32_t swap_interval,
                                        double refresh);
};

// "timing: frame … ms ± …, emulator … ms, sound buffer …%, frame delay … ms, " + run-ahead.
std::string timing_line(const FrameStats& stats, double fill_level, double frame_delay_ms,
                        const std::string& runahead_description);

// "variable refresh", "vsync, each frame N refresh(es)" or "no vsync (paced by sound)".
std::string presentation_label(const video::PresentMode& mode);

// printf's "%.*f".
std::string fixed(double value, int decimals);

} // namespace vt::retro_player::pacing
