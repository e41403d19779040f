/*
 * Restarts or powers off the machine by two routes. SystemPower::run asks logind over the system
 * bus first and, only if that call fails, runs the given systemctl program and waits for its exit
 * status. The caller gets an error text when both routes fail.
 */
#include "platform/power.h"

#include <sdbus-c++/sdbus-c++.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace vt::platform {
namespace {

const char* verb(PowerAction action) {
    return action == PowerAction::reboot ? "reboot" : "poweroff";
}

std::string failure(PowerAction action) {
    return action == PowerAction::reboot ? "Vantrel couldn't restart the PC."
                                         : "Vantrel couldn't shut down the PC.";
}

// logind's Manager.Reboot / PowerOff, without an interactive authorisation prompt.
bool askLogind(PowerAction action) {
    // A missing bus and a refused request both surface as sdbus::Error, and turning them into
    // false is what lets run go on to systemctl.
    try {
        auto proxy = sdbus::createProxy(sdbus::createSystemBusConnection(),
                                        "org.freedesktop.login1", "/org/freedesktop/login1");
        proxy->callMethod(action == PowerAction::reboot ? "Reboot" : "PowerOff")
            .onInterface("org.freedesktop.login1.Manager")
            .withArguments(false);
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

// A bare name such as "systemctl" is looked up in PATH; one with a slash, such as
// "/usr/bin/systemctl", is used as it stands.
bool runSystemctl(const std::string& program, PowerAction action) {
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(verb(action)),
                            nullptr};
    pid_t pid = 0;
    const int spawned =
        program.find('/') == std::string::npos
            ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
            : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) return false;
    int status = 0;
    // Waiting also reaps the child; a signal that interrupts the wait just restarts it.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // An end by signal counts as failure, like a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SystemPower final : public Power {
  public:
    explicit SystemPower(std::string systemctl) : systemctl_(std::move(systemctl)) {}

    tl::expected<void, std::string> run(PowerAction action) override {
        if (askLogind(action) || runSystemctl(systemctl_, action)) return {};
        return tl::unexpected(failure(action));
    }

  private:
    std::string systemctl_;
};

} // namespace

std::unique_ptr<Power> systemPower(std::string systemctl) {
    return std::make_unique<SystemPower>(std::move(systemctl));
}

} // namespace vt::platform
