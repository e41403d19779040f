#pragma once
// Showing a file in the desktop's file manager: the file selected through the freedesktop
// FileManager1 interface on the session bus, else its folder opened with `xdg-open`.

#include <memory>
#include <string>

namespace vt::platform {

class FileManager {
  public:
    virtual ~FileManager() = default;
    // Shows the file at path when something exists there; never opens the file itself, never
    // fails (whatever goes wrong, nothing is shown). May block briefly on the session bus.
    virtual void show(const std::string& path) = 0;
};

// The desktop's file manager. `opener` names the fallback program (found on PATH when it has
// no slash); it gets the file's folder as its one argument.
std::unique_ptr<FileManager> desktopFileManager(std::string opener = "xdg-open");

// "file://" and the absolute path with every byte outside the unreserved set and "/"
// percent-encoded.
std::string fileUri(const std::string& absolutePath);

} // namespace vt::platform
