// SHA-256: written once in the base library (retro-common), which the retro player shares.
#pragma once

#include "retro_common/digest.h"
