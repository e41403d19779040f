/*
 * Shows a file to the user by asking the file manager on the session bus to select it, and falls
 * back to an opener program on the containing folder. The bus call blocks for up to five seconds,
 * while the opener is started without waiting for it. Paths are made absolute and normal first,
 * since the URI needs a full path.
 */
#include "platform/file_manager.h"

#include "base/text.h"

#include <sdbus-c++/sdbus-c++.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace vt::platform {
namespace {

namespace fs = std::filesystem;

bool unreserved(unsigned char c) {
    // The slash is kept as it is because it separates the parts of the path in the URI.
    return text::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

// ShowItems with the file's URI; false when no file manager on the session bus took it.
bool askFileManager(const std::string& uri) {
    try {
        auto proxy =
            sdbus::createProxy(sdbus::createSessionBusConnection(), "org.freedesktop.FileManager1",
                               "/org/freedesktop/FileManager1");
        proxy->callMethod("ShowItems")
            .onInterface("org.freedesktop.FileManager1")
            .withTimeout(std::chrono::seconds(5))
            .withArguments(std::vector<std::string>{uri}, std::string());
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

// The opener with the one argument, in a process group of its own, reaped in the background.
void startOpener(const std::string& program, const std::string& argument) {
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                            nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    // A bare name is searched in PATH; one with a slash is taken as a path.
    const int rc = program.find('/') == std::string::npos
                       ? posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ)
                       : posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return;
    // Without a wait the finished child would stay a zombie. The thread has its own copy of the
    // pid, so it can outlive this call.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

class DesktopFileManager final : public FileManager {
  public:
    explicit DesktopFileManager(std::string opener) : opener_(std::move(opener)) {}

    void show(const std::string& path) override {
        std::error_code ec;
        // symlink_status doesn't follow the link, so a link whose target is gone can still be
        // shown.
        if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) return;
        const fs::path absolute = fs::absolute(path, ec).lexically_normal();
        if (ec) return;
        if (askFileManager(fileUri(absolute.string()))) return;
        startOpener(opener_, absolute.parent_path().string());
    }

  private:
    std::string opener_;
};

} // namespace

std::string fileUri(const std::string& absolutePath) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // The unsigned type keeps bytes above 127 from becoming negative indexes. A space (0x20)
    // becomes %20.
    for (unsigned char c : absolutePath) {
        if (unreserved(c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::unique_ptr<FileManager> desktopFileManager(std::string opener) {
    return std::make_unique<DesktopFileManager>(std::move(opener));
}

} // namespace vt::platform
