#include "platform/user_country.h"

#include <gtest/gtest.h>

namespace vt::platform {
namespace {

TEST(UserCountry, TakesTheTerritoryOfTheFirstLocaleSet) {
    using O = std::optional<std::string_view>;
    struct Case {
        O lc_all, lc_time, lang;
        const char* country;
    };
    const Case cases[] = {
        {{}, {}, "de_DE.UTF-8", "de"},
        {{}, "en_GB.UTF-8", "de_DE.UTF-8", "gb"},
        {"fr_CA", "en_GB.UTF-8", "de_DE.UTF-8", "ca"},
        {"", "pt_BR@euro", "de_DE", "br"}, // an empty LC_ALL counts as unset
        {"C", {}, "de_DE.UTF-8", "us"},    // a set LC_ALL decides, even without a territory
        {{}, {}, "POSIX", "us"},
        {{}, {}, "C.UTF-8", "us"},
        {{}, {}, {}, "us"},
        {{}, {}, "es_419.UTF-8", "us"}, // a region code, not a country
        {{}, {}, "de_", "us"},
        {{}, {}, "sr_R1", "us"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(country_of_locale(c.lc_all, c.lc_time, c.lang), c.country)
            << c.lc_all.value_or("-") << " " << c.lc_time.value_or("-") << " "
            << c.lang.value_or("-");
}

} // namespace
} // namespace vt::platform
