/*
 * Reads launch settings as typed values, with a fallback for a missing key.
 */
#include "base/launch.h"
#include "base/text.h"
#include "decimal.h"

namespace vt::retro_common {

bool setting_is_true(const Launch& launch, std::string_view key, bool fallback) {
    const auto it = launch.settings.find(std::string(key));
    // A key that is present doesn't fall back: "1" and "TRUE" count as false.
    return it == launch.settings.end() ? fallback : it->second == "true";
}

double setting_number(const Launch& launch, std::string_view key, double fallback) {
    const auto it = launch.settings.find(std::string(key));
    if (it == launch.settings.end()) return fallback;
    // Text that isn't a number falls back too.
    return parse_decimal(text::trim(it->second)).value_or(fallback);
}

} // namespace vt::retro_common
