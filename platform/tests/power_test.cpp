// Restart and shut down through the system layer.

#include "platform/power.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using vt::platform::PowerAction;

// The system layer falls back to systemctl when logind can't be reached (no system bus here).
TEST(SystemPowerTest, FallsBackToSystemctlAndReportsItsFailure) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vt-power-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto log = dir / "args";
    auto script = [&](const char* name, int code) {
        const auto path = dir / name;
        std::ofstream(path) << "#!/bin/sh\necho \"$@\" >> " << log.string() << "\nexit " << code
                            << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    };
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
    EXPECT_TRUE(vt::platform::systemPower(script("ok", 0))->run(PowerAction::reboot));
    const auto failed = vt::platform::systemPower(script("bad", 1))->run(PowerAction::poweroff);
    ASSERT_FALSE(failed);
    // The message names the action that failed, here the shutdown.
    EXPECT_EQ(failed.error(), "Vantrel couldn't shut down the PC.");
    // A program that can't be started counts as a failure too, and adds no line to the log.
    EXPECT_FALSE(vt::platform::systemPower((dir / "missing").string())->run(PowerAction::reboot));
    std::ifstream in(log);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    // The script logs all its arguments on one line, so an exact match shows that the action's
    // word was the only one passed.
    EXPECT_EQ(first, "reboot");
    EXPECT_EQ(second, "poweroff");
    std::filesystem::remove_all(dir);
}

} // namespace
