// The user's country for regional answers (release dates): the territory of the locale the
// session runs in, as two lower-case letters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vt::platform {

// The territory of LC_ALL when it is set and not empty, else of LC_TIME, else of LANG
// ("de_DE.UTF-8" → "de"); "us" for "C", "POSIX", no locale, or a territory that is not two
// letters.
std::string user_country();

// The same rule over the three values as given (none: unset).
std::string country_of_locale(std::optional<std::string_view> lc_all,
                              std::optional<std::string_view> lc_time,
                              std::optional<std::string_view> lang);

} // namespace vt::platform
