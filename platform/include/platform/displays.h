// The displays, as far as matching the refresh rate to a video needs them: which display shows
// this program, the refresh rates it offers at its current size, switching to one of them and
// putting the earlier mode back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vt::platform {

struct DisplayModes {
    // The distinct whole rates (Hz, each at least 2) of the display's modes of the current
    // size, ascending. A fractional rate counts by its whole part: 59.94 Hz lists as 59.
    std::vector<std::uint32_t> rates;
    std::uint32_t current_rate = 0;
    // The display's name as the system gives it ("HDMI-1").
    std::string device;
};

class Displays {
  public:
    virtual ~Displays() = default;
    // The display that holds the centre of this process's first visible top-level window;
    // nothing without such a window or a display server that can switch modes.
    virtual std::optional<DisplayModes> own_window_modes() = 0;
    // Switches device to a mode of its current size at rate; true when the display took it.
    // The mode in use before a device's first switch is kept for restore.
    virtual bool switch_rate(const std::string& device, std::uint32_t rate) = 0;
    // Puts back the mode kept at device's first switch; true when the display took it. The
    // kept mode is forgotten either way; false when none was kept.
    virtual bool restore(const std::string& device) = 0;
};

// The desktop's displays through XRandR, made on first use and never destroyed. A mode set here
// stays when the program ends (X has no temporary modes), so the kept modes are put back at a
// normal exit of the process. Nothing under Wayland or without an X display.
Displays& system_displays();

} // namespace vt::platform
