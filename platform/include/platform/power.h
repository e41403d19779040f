#pragma once
// Restarting and shutting down the computer: logind first, `systemctl` when logind refuses.

#include <memory>
#include <string>
#include <tl/expected.hpp>

namespace vt::platform {

enum class PowerAction { reboot, poweroff };

class Power {
  public:
    virtual ~Power() = default;
    // Asks the system to act; a failure is one plain sentence for the user.
    virtual tl::expected<void, std::string> run(PowerAction action) = 0;
};

// The system's power layer. `systemctl` names the fallback program (found on PATH when it
// has no slash).
std::unique_ptr<Power> systemPower(std::string systemctl = "systemctl");

} // namespace vt::platform
