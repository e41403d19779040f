// Text routines written once for every reader: white space, ASCII lower-casing and case-blind
// compares live in the base library (base/text.h, shared with the retro player); the
// Unicode-aware lower-casing for titles and names, which needs ICU, is the core's own.
#pragma once

#include "base/text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::text {

// text lower-cased by Unicode's root-locale rules (ICU), for titles, names and searches.
std::string lower(std::string_view text);

// A signed 64-bit decimal integer with an optional sign ("+5", "-5"), nothing else around it: no
// white space, no "+-", nothing out of range.
std::optional<std::int64_t> exact_integer(std::string_view text);

} // namespace vt::text
