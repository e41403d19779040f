/*
 * Switches the display to a rate that fits a video and puts the old mode back later.
 * match_refresh_rate reads the modes of the display showing the window, lets choose_refresh_rate
 * pick one and records the device after a successful switch. restore_refresh_rate takes that
 * record out again, so one restore answers any number of switches.
 */
#include "display/refresh_rate.h"

#include "platform/displays.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vt::display {
namespace {

// For 24 fps the candidates are 24, 48, 72, 96 and 120 Hz, each also accepted one lower.
constexpr std::uint64_t kMaxMultiple = 5;

} // namespace

std::optional<std::uint32_t> choose_refresh_rate(double fps, std::uint32_t current,
                                                 const std::vector<std::uint32_t>& rates) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(fps >= 10 && fps <= 121)) return std::nullopt;
    const double rounded = std::round(fps);
    const std::uint64_t n = static_cast<std::uint64_t>(std::clamp(rounded, 0.0, 4294967295.0));
    // 23.976 is 0.024 away from 24 and counts as fractional; 25.005 counts as whole.
    const bool fractional = std::abs(fps - rounded) > 0.01;
    for (std::uint64_t k = 1; k <= kMaxMultiple; ++k)
        if (current == k * n || current + 1ull == k * n) return std::nullopt;

    std::optional<std::uint32_t> best;
    unsigned best_score = 0;
    for (std::uint32_t r : rates) {
        for (std::uint64_t k = 1; k <= kMaxMultiple; ++k) {
            const bool exact = r == k * n;
            const bool below = r + 1ull == k * n;
            if (!exact && !below) continue;
            // Doubling the multiple keeps it ahead of the one-point penalty for the less fitting
            // neighbour. For 23.976 fps, 23 Hz scores 2, 24 Hz scores 3 and 48 Hz scores 5, so 23
            // wins.
            const unsigned score = 2 * k + ((fractional && exact) || (!fractional && below));
            if (!best || score < best_score || (score == best_score && r < *best)) {
                best = r;
                best_score = score;
            }
            break; // the smallest multiple decides
        }
    }
    return best;
}

void SavedDevice::save_if_none(const std::string& device) {
    std::lock_guard guard(lock_);
    if (!device_) device_ = device;
}

std::optional<std::string> SavedDevice::take() {
    std::lock_guard guard(lock_);
    // Reading and clearing under one lock means two restores can't both get the same device.
    return std::exchange(device_, std::nullopt);
}

SavedDevice& saved_device() {
    static auto* saved = new SavedDevice;
    return *saved;
}

Json match_refresh_rate(const RateServices& s, double fps) {
    const auto modes = s.displays->own_window_modes();
    Json reply;
    reply["changed"] = false;
    if (!modes) return reply;
    const std::uint32_t from = modes->current_rate;
    const auto to = choose_refresh_rate(fps, from, modes->rates);
    reply["from"] = from;
    reply["to"] = to.value_or(from);
    if (!to) return reply;
    const bool done = s.displays->switch_rate(modes->device, *to);
    // A refused switch leaves no record, so there is nothing to restore after it.
    if (done) s.saved->save_if_none(modes->device);
    if (s.log)
        s.log(fmt::format("refresh rate: {:.3f} fps, {} Hz -> {} Hz ({})", fps, from, *to,
                          done ? "done" : "refused"));
    reply["changed"] = done;
    return reply;
}

bool restore_refresh_rate(const RateServices& s) {
    // The record is cleared before the restore is tried, so a second call without a new switch
    // returns false.
    const auto device = s.saved->take();
    return device && s.displays->restore(*device);
}

} // namespace vt::display
