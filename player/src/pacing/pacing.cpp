/*
 * Decides how many screen refreshes each game frame lasts and whether vsync and sound matching
 * apply, then supplies the waiting and the measuring around the frames. Present times and
 * emulation times go into fixed-size rings, from which the averages, the late test, the timing
 * line and the check of the screen's true rate are worked out. That check relies on the intervals
 * having been recorded through frame_presented.
 */
#include "pacing/pacing.h"

#include "log/log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vt::retro_player::pacing {

namespace {

void pause_hint() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

Presentation choose_presentation(double skew, bool vsync_setting, double fps, double sample_rate,
                                 video::PresentMode& mode, double refresh) {
    std::uint32_t n = 1;
    bool in_sync = true;
    double effective = 0;
    // Written as negations so that NaN lands here too, along with zero and negative rates; the
    // frame then lasts one refresh.
    if (!(refresh > 0) || !(fps > 0)) {
        effective = std::max(refresh, 60.0);
    } else {
        // Rounds to the nearest count: 144 Hz for 60 fps is 2.4, so 2 refreshes and an effective
        // 72 Hz. The limit comes before the cast because converting a double too large for the
        // integer type is undefined.
        const double q = std::trunc(std::max(refresh / fps + 0.5, 0.0));
        n = q >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(q);
        n = std::clamp<std::uint32_t>(n, 1, 4);
        effective = refresh / n;
        // Vsync would slow a game that is faster than the effective rate, so it is kept only when
        // the excess is within skew.
        in_sync = fps <= effective || std::fabs(1.0 - fps / effective) <= skew;
    }
    mode.swap_interval = n;
    mode.vsync = in_sync && vsync_setting;
    Presentation out;
    if (mode.black_frames > 0 && (n < 2 || !mode.vsync || mode.variable_refresh)) {
        log::write_line("black frame insertion needs vsync and a screen at least twice the "
                        "game's rate: off for this game");
        out.black_frames_off = true;
    }
    double audio_rate = sample_rate;
    const char* label = "paced by audio sync";
    // Close rates let the sound follow the screen: 60 fps on 59.94 Hz turns 48000 into 47952 Hz,
    // if skew allows the 0.1 % difference.
    if (!mode.variable_refresh && fps > 0 && effective > 0 &&
        std::fabs(effective / fps - 1.0) <= skew) {
        audio_rate = sample_rate * effective / fps;
        label = "matched to the screen";
    }
    out.audio_rate = audio_rate;
    out.pacing_rate = mode.variable_refresh ? fps : effective;
    out.log_line = "game " + fixed(fps, 3) + " fps on " + fixed(refresh, 3) + " Hz: each frame " +
                   std::to_string(n) + " refresh(es), vsync " + (mode.vsync ? "true" : "false") +
                   ", vrr " + (mode.variable_refresh ? "true" : "false") + ", sound at " +
                   fixed(audio_rate, 1) + " Hz (" + label + ")";
    log::write_line(out.log_line);
    return out;
}

void sleep_until(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return;
    // A system sleep can wake late, so the last millisecond is left to the spin, which reads the
    // clock itself.
    if (left > std::chrono::milliseconds(2))
        std::this_thread::sleep_for(left - std::chrono::milliseconds(1));
    while (Clock::now() < deadline)
        pause_hint();
}

void sleep_for(Clock::duration d) {
    if (d <= Clock::duration::zero()) return;
    sleep_until(Clock::now() + d);
}

void Ring::push(double value) {
    if (count_ == kSize) {
        // In a full ring start_ is the oldest value; it is overwritten, and the next oldest
        // becomes the start.
        values_[start_] = value;
        start_ = (start_ + 1) % kSize;
    } else {
        values_[(start_ + count_) % kSize] = value;
        ++count_;
    }
}

double Ring::mean() const {
    if (count_ == 0) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < count_; ++i)
        sum += at(i);
    return sum / static_cast<double>(count_);
}

void FrameStats::record_emulation(Clock::duration d) {
    emulation_.push(ms(d));
}

void FrameStats::frame_presented(Clock::time_point now) {
    // The first present, and the first after forget_last_present, only sets the starting point, so
    // a pause between them isn't counted as a long frame.
    if (last_present_) intervals_.push(ms(now - *last_present_));
    last_present_ = now;
}

double FrameStats::frame_stddev_ms() const {
    const std::size_t n = intervals_.size();
    if (n < 2) return 0;
    const double mean = intervals_.mean();
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += (intervals_.at(i) - mean) * (intervals_.at(i) - mean);
    // Dividing by n - 1 gives the sample deviation, which is why fewer than two intervals return
    // early.
    return std::sqrt(sum / static_cast<double>(n - 1));
}

bool FrameStats::is_late(double period_ms) const {
    const std::size_t n = intervals_.size();
    // Also keeps n - 8 below from wrapping around. At a period of 16 ms the mean of the eight must
    // exceed 16.8 ms.
    if (n < 8) return false;
    double sum = 0;
    for (std::size_t i = n - 8; i < n; ++i)
        sum += intervals_.at(i);
    return sum / 8.0 > period_ms * 1.05;
}

std::optional<double> ScreenMeasurement::count_present(const FrameStats& stats,
                                                       std::uint32_t swap_interval,
                                                       double refresh) {
    // The count stays at 600, so a measurement rejected below isn't tried again either.
    if (count >= 600) return std::nullopt;
    if (++count < 600) return std::nullopt;
    const double sigma = stats.frame_stddev_ms();
    const double mean = stats.frame_mean_ms();
    // Unsteady intervals say little about the screen; the ring holds just the newest 120 of them.
    if (!(sigma < 1.0) || !(mean > 0)) return std::nullopt;
    // A frame spans swap_interval refreshes: 2 with a mean of 16.68 ms gives 119.904 Hz. Against a
    // stated 120 Hz that is 0.096 Hz or 0.08 % off, so it is accepted.
    const double measured = swap_interval * 1000.0 / mean;
    const double diff = std::fabs(measured - refresh);
    if (!(diff > 0.005) || !(diff / refresh < 0.01)) return std::nullopt;
    log::write_line("screen measured at " + fixed(measured, 3) + " Hz (the system says " +
                    fixed(refresh, 3) + ")");
    return measured;
}

std::string timing_line(const FrameStats& stats, double fill_level, double frame_delay_ms,
                        const std::string& runahead_description) {
    return "timing: frame " + fixed(stats.frame_mean_ms(), 3) + " ms ± " +
           fixed(stats.frame_stddev_ms(), 3) + ", emulator " + fixed(stats.emulation_mean_ms(), 2) +
           " ms, sound buffer " + fixed(fill_level * 100, 0) + "%, frame delay " +
           fixed(frame_delay_ms, 0) + " ms, " + runahead_description;
}

std::string presentation_label(const video::PresentMode& mode) {
    // Tested first, so variable refresh is named even when vsync is set as well.
    if (mode.variable_refresh) return "variable refresh";
    if (mode.vsync)
        return "vsync, each frame " + std::to_string(mode.swap_interval) + " refresh(es)";
    return "no vsync (paced by sound)";
}

} // namespace vt::retro_player::pacing
