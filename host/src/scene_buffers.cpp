/*
 * Answers from the environment and the render nodes whether the processor draws, then turns that
 * answer into Qt Quick settings. Values already in the environment win, since setenv is told not
 * to overwrite.
 */
#include "scene_buffers.h"

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace vt::host {

namespace {

// Mesa's reading of a yes/no variable: 1, true, y or yes, in any case.
bool says_yes(const char* value) {
    if (!value) return false;
    for (const char* yes : {"1", "true", "y", "yes"})
        if (::strcasecmp(value, yes) == 0) return true;
    return false;
}

} // namespace

bool draws_in_software(const std::filesystem::path& devices) {
    if (says_yes(std::getenv("LIBGL_ALWAYS_SOFTWARE"))) return true;
    std::error_code error;
    // A missing or unreadable folder sets `error` and gives the end iterator, so the loop is
    // skipped and the answer is software.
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
