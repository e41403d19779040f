// The buffers the window's scene is drawn with, settled before the application is made.
#pragma once

#include <filesystem>

namespace vt::host {

// Whether OpenGL here is drawn by the processor: software rendering asked for
// (LIBGL_ALWAYS_SOFTWARE), or no render node under `devices` that this user may open.
bool draws_in_software(const std::filesystem::path& devices = "/dev/dri");

// When `software`, the window gets no depth or stencil buffer. Qt Quick then draws its 2D
// scene in order, which needs neither, and a software renderer stops clearing both at every
// frame: a settings page at 1280 x 1400 drew about a twentieth faster. The stencil buffer only
// serves clips under a rotation, which the interface has none of. To be called before the first
// window; what the user set in the environment stays.
void choose_scene_buffers(bool software);

} // namespace vt::host
