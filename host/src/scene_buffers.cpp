#include "scene_buffers.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace vt::host {

bool draws_in_software(const std::filesystem::path& devices) {
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forced && *forced && std::string_view(forced) != "0") return true;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(devices, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("renderD") && ::access(entry.path().c_str(), R_OK | W_OK) == 0)
            return false;
    }
    return true;
}

void choose_scene_buffers(bool software) {
    if (!software) return;
    ::setenv("QSG_NO_DEPTH_BUFFER", "1", 0);
    ::setenv("QSG_NO_STENCIL_BUFFER", "1", 0);
}

} // namespace vt::host
