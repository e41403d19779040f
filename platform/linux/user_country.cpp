/*
 * Works out a lower-case two-letter country code from the locale variables, falling back to "us"
 * whenever they yield none. user_country reads the environment, while country_of_locale works on
 * its arguments alone, so the parsing can be exercised without touching the process.
 */
#include "platform/user_country.h"

#include "base/text.h"

#include <cstdlib>

namespace vt::platform {
namespace {

std::optional<std::string_view> variable(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string_view(v);
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

std::string country_of_locale(std::optional<std::string_view> lc_all,
                              std::optional<std::string_view> lc_time,
                              std::optional<std::string_view> lang) {
    // An empty variable counts as unset, so LC_ALL="" still lets LC_TIME decide.
    std::string_view locale;
    for (const auto& v : {lc_all, lc_time, lang})
        if (v && !v->empty()) {
            locale = *v;
            break;
        }
    // language[_territory][.codeset][@modifier]
    const auto underscore = locale.find('_');
    if (underscore == std::string_view::npos) return "us";
    std::string_view territory = locale.substr(underscore + 1);
    // de_AT.UTF-8@euro leaves AT here and returns "at"; es_419 fails the letter check below.
    territory = territory.substr(0, territory.find_first_of(".@"));
    if (territory.size() != 2 || !is_letter(territory[0]) || !is_letter(territory[1])) return "us";
    return text::ascii_lower(territory);
}

std::string user_country() {
    return country_of_locale(variable("LC_ALL"), variable("LC_TIME"), variable("LANG"));
}

} // namespace vt::platform
