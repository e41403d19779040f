// UTF-8 repair and character counts: written once in the base library (retro-common), which the
// retro player shares.
#pragma once

#include "retro_common/utf8.h"
