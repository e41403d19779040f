// SHA-256: written once in the base library (base), which the retro player shares.
#pragma once

#include "base/digest.h"
