#pragma once
// Opening the desktop's Bluetooth settings, where the user pairs a remote: GNOME's settings on
// their Bluetooth panel, else Blueman's manager; nothing on a desktop that has neither.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::platform {

// A program and its argument vector (argv[0] included), started directly, never by a shell.
struct Launch {
    std::string program; // the absolute path found on PATH
    std::vector<std::string> argv;
};

// Starts a program; false when it could not be started.
class ProcessStarter {
  public:
    virtual ~ProcessStarter() = default;
    virtual bool start(const Launch& launch) = 0;
};

// posix_spawn in a process group of its own, reaped in the background.
std::unique_ptr<ProcessStarter> spawnStarter();

// The first of `gnome-control-center bluetooth` and `blueman-manager` that is an executable
// file in one of the folders of path (a PATH value); nothing when neither is.
std::optional<Launch> bluetoothSettingsLaunch(std::string_view path);

class BluetoothSettings {
  public:
    virtual ~BluetoothSettings() = default;
    // True when a settings program was started.
    virtual bool open() = 0;
};

// The desktop's, found on the process's PATH when asked and started by starter (by default
// spawnStarter()).
std::unique_ptr<BluetoothSettings>
desktopBluetoothSettings(std::shared_ptr<ProcessStarter> starter = nullptr);

} // namespace vt::platform
