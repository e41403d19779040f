// The graphics adapter: its name and whether it decodes AV1 in hardware.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace vt::platform {

class Gpu {
  public:
    virtual ~Gpu() = default;
    // The primary display adapter's name; empty when the system lists none.
    virtual std::string adapter_name() = 0;
    // Whether the primary adapter decodes AV1 (profile 0) in hardware. Slow: opens the device.
    virtual bool decodes_av1() = 0;
};

// The machine's adapter: /sys/class/drm for the name, VA-API (loaded when installed) for AV1.
std::shared_ptr<Gpu> system_gpu();

// A fixed answer, for tests and for machines without a display.
std::shared_ptr<Gpu> fixed_gpu(std::string adapter_name, bool decodes_av1);

// The name of the primary card under a DRM class folder: the card the firmware booted with
// (boot_vga) or else the lowest-numbered one, as "<driver> <vendor>:<device>". Empty when none.
std::string adapter_name_in(const std::filesystem::path& drm_class_dir);

} // namespace vt::platform
