// The OpenGL functions the filter chain calls: the player's one table.
#pragma once

#include "gl/functions.h"

namespace vt::retro_player::shaders {

using GlFunctions = gl::Functions;

} // namespace vt::retro_player::shaders
