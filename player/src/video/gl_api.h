// The OpenGL functions the picture's output calls: the player's one table.
#pragma once

#include "gl/functions.h"

namespace vt::retro_player::video {

using Gl = gl::Functions;

} // namespace vt::retro_player::video
