// Text routines written once for every reader: white space, ASCII lower-casing and case-blind
// compares live in the base library (retro_common/text.h, shared with the retro player); the
// Unicode-aware lower-casing for titles and names, which needs ICU, is the core's own.
#pragma once

#include "retro_common/text.h"

#include <string>
#include <string_view>

namespace vt::text {

// text lower-cased by Unicode's root-locale rules (ICU), for titles, names and searches.
std::string lower(std::string_view text);

} // namespace vt::text
