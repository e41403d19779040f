// The core's diagnostic lines on standard error: "area: text", one write per line, so lines that
// threads write at the same moment never interleave. Nothing the user sees goes through here.
#pragma once

#include <string_view>

namespace vt::log {

void line(std::string_view area, std::string_view text);

} // namespace vt::log
