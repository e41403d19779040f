// UTF-8 repair and character counts: written once in the base library (base), which the
// retro player shares.
#pragma once

#include "base/utf8.h"
