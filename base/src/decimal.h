// Decimal number texts to doubles, correctly rounded and without the C locale's help.
#pragma once

#include <optional>
#include <string_view>

namespace vt::retro_common {

// A text of digits with an optional leading '-', '.' and exponent (already checked): its value,
// ±infinity when too large and ±0 when too small for a double.
double decimal_value(std::string_view text);

// A whole text read as a number: an optional sign, digits with an optional point and fraction
// (one side may be empty, not both), an optional exponent; or inf, infinity, nan in any case.
std::optional<double> parse_decimal(std::string_view text);

} // namespace vt::retro_common
