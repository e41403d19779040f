/*
 * Opens the desktop's Bluetooth settings by running whichever known settings program the PATH
 * folders hold. The lookup turns PATH into a Launch, a full program path plus an argument list,
 * and the starter held by the settings object runs it as a separate process. The starter is passed
 * in, so another implementation can take the place of real process creation. A true result means
 * that the process was started, not that a window appeared.
 */
#include "platform/bluetooth_settings.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace vt::platform {
namespace {

// stat follows symbolic links, so a link to a program counts. The regular-file test matters
// because a folder can also pass the X_OK check.
bool executableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The program's path in the first folder of path that holds it; an empty or relative folder is
// skipped, so the current folder never supplies a program.
std::optional<std::string> findOnPath(std::string_view path, const std::string& name) {
    while (!path.empty()) {
        const size_t colon = path.find(':');
        // With "/usr/bin::bin:/opt", this tries /usr/bin, skips the empty entry and "bin", then
        // tries /opt.
        const std::string_view folder = path.substr(0, colon);
        path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate(folder);
        if (candidate.back() != '/') candidate += '/';
        candidate += name;
        if (executableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

class SpawnStarter final : public ProcessStarter {
  public:
    bool start(const Launch& launch) override {
        std::vector<char*> argv;
        for (const std::string& arg : launch.argv)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // posix_spawn finds the end of the arguments by this null. The pointers borrow from
        // launch.argv, which outlives the call.
        argv.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Group 0 puts the child in a new process group of its own, so a Ctrl+C sent to this
        // program's group doesn't reach it.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        pid_t pid = 0;
        const int rc =
            posix_spawn(&pid, launch.program.c_str(), nullptr, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) return false;
        // An exited child stays a zombie until it is waited for; waiting on a detached thread lets
        // start return at once. The pid is captured by value because the local is gone by then.
        std::thread([pid] {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }).detach();
        return true;
    }
};

class DesktopBluetoothSettings final : public BluetoothSettings {
  public:
    explicit DesktopBluetoothSettings(std::shared_ptr<ProcessStarter> starter)
        : starter_(std::move(starter)) {}

    bool open() override {
        const char* path = std::getenv("PATH");
        const auto launch = bluetoothSettingsLaunch(path ? path : "");
        return launch && starter_->start(*launch);
    }

  private:
    std::shared_ptr<ProcessStarter> starter_;
};

} // namespace

std::unique_ptr<ProcessStarter> spawnStarter() {
    return std::make_unique<SpawnStarter>();
}

std::optional<Launch> bluetoothSettingsLaunch(std::string_view path) {
    if (auto gnome = findOnPath(path, "gnome-control-center"))
        return Launch{*gnome, {"gnome-control-center", "bluetooth"}};
    if (auto blueman = findOnPath(path, "blueman-manager"))
        return Launch{*blueman, {"blueman-manager"}};
    return std::nullopt;
}

std::unique_ptr<BluetoothSettings>
desktopBluetoothSettings(std::shared_ptr<ProcessStarter> starter) {
    if (!starter) starter = spawnStarter();
    return std::make_unique<DesktopBluetoothSettings>(std::move(starter));
}

} // namespace vt::platform
