// Matching the display's refresh rate to a video: a film at 23.976 fps plays on a 23.976 Hz
// mode (listed as 23) rather than judder on 60 Hz. "display.matchRate" switches the display
// that shows the program to the best rate of its current size; "display.restoreRate" puts back
// the mode it had before the first switch.
#pragma once

#include "runtime/json.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::platform {
class Displays;
}

namespace vt::display {

// The rate to switch to for a video of fps frames a second on a display at current Hz that
// offers rates (ascending); nothing for no change. Only 10 to 121 fps are matched. The current
// rate stays when it is a multiple (1 to 5 times) of the rounded frame rate, or one below one
// (59 for 60). Otherwise the listed rate with the smallest such multiple wins; of the two of one
// multiple, the one below for a fractional frame rate (23 for 23.976), the exact one for a whole
// frame rate (24 for 24); the lower rate among equals.
std::optional<std::uint32_t> choose_refresh_rate(double fps, std::uint32_t current,
                                                 const std::vector<std::uint32_t>& rates);

// The display switched first since the last restore; a later switch doesn't replace it.
class SavedDevice {
  public:
    void save_if_none(const std::string& device);
    std::optional<std::string> take();

  private:
    std::mutex lock_;
    std::optional<std::string> device_; // under lock_
};

// The process's.
SavedDevice& saved_device();

struct RateServices {
    platform::Displays* displays;
    SavedDevice* saved;
    std::function<void(std::string_view)> log; // the diagnostic log
};

// {"changed", "from", "to"}: "to" is "from" when nothing needs switching; {"changed": false}
// when no display shows the program. A switch is logged as
// "refresh rate: 23.976 fps, 60 Hz -> 23 Hz (done)" (or "(refused)").
Json match_refresh_rate(const RateServices& s, double fps);

// True when the display switched first was put back.
bool restore_refresh_rate(const RateServices& s);

} // namespace vt::display
