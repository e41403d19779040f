/*
 * Fills the OpenGL function table through the caller's lookup.
 */
#include "video/gl_api.h"

namespace vt::retro_player::video {

// Returns null on success, else the first name not found, leaving later entries unset.
const char* Gl::load(void* (*lookup)(const char*)) {
#define VT_GL_LOAD(type, name)                                                                     \
    name = reinterpret_cast<type>(lookup("gl" #name));                                             \
    if (!name) return "gl" #name;
    VT_GL_FUNCTIONS(VT_GL_LOAD)
#undef VT_GL_LOAD
    return nullptr;
}

} // namespace vt::retro_player::video
