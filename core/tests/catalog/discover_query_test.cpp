// The filters of "discover" as TMDB query pairs, and the integer reading of the filters.
#include "catalog/discover_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vt::discover {
namespace {

// A fixed day keeps the expected upper date bound independent of the clock.
constexpr const char* kToday = "2026-12-15";

// Joins the pairs in their given order and without URL escaping, so the comparison checks the
// order too, and separators such as "," and "|" stay readable in the expected texts.
std::string joined(const Headers& pairs) {
    std::string text;
    for (const auto& [name, value] : pairs)
        text += (text.empty() ? "" : "&") + name + "=" + value;
    return text;
}

// Genres of a series are renumbered and then deduplicated in order of first appearance: 12 and 28
// both become 10759, 14 and 878 become 10765, 10752 becomes 10768, and 35 stays. They are joined
// with "," unless "matchAll" is false, which gives "|". Anime must keep genre 16 as a requirement,
// so a lone 28 gives "16,10759" even with "matchAll" false. In a genre list the text "12" and the
// fraction 12.5 are dropped.
TEST(DiscoverQuery, FiltersBecomeOrderedPairs) {
    // The date rows follow a precedence: a year replaces the decade and today's bound; a decade
    // counts only with both ends, and its end is capped at today, so 2020 to 2029 ends at
    // 2026-12-15. An unreadable "minVotes" such as "1e3" falls back to 50, while 99.9 is cut to
    // 99. A certification needs a country that isn't blank, and "en-dub" adds no language pair.
    struct {
        const char* args;
        bool series;
        const char* pairs;
    } cases[] = {
        {R"({})", false,
         "sort_by=popularity.desc&vote_count.gte=50&primary_release_date.lte=2026-12-15&"
         "include_adult=false"},
        // Three ids that map to one series genre; certification is for films only.
        {R"({"type":"series","genres":[28,12,10759],"certification":"PG","country":"US"})", true,
         "with_genres=10759&sort_by=popularity.desc&vote_count.gte=50&"
         "first_air_date.lte=2026-12-15&include_adult=false"},
        {R"({"type":"tv","genres":[12,28,14,878,10752,35],"matchAll":false})", true,
         "with_genres=10759|10765|10768|35&sort_by=popularity.desc&vote_count.gte=50&"
         "first_air_date.lte=2026-12-15&include_adult=false"},
        {R"({"type":"anime"})", true,
         "with_keywords=210024&with_genres=16&sort_by=popularity.desc&vote_count.gte=50&"
         "first_air_date.lte=2026-12-15&include_adult=false"},
        {R"({"type":"anime","genres":[16,35],"matchAll":false})", true,
         "with_keywords=210024&with_genres=16|35&sort_by=popularity.desc&vote_count.gte=50&"
         "first_air_date.lte=2026-12-15&include_adult=false"},
        {R"({"type":"anime","genres":[28],"matchAll":false})", true,
         "with_keywords=210024&with_genres=16,10759&sort_by=popularity.desc&vote_count.gte=50&"
         "first_air_date.lte=2026-12-15&include_adult=false"},
        // Film numbering stays for anime films; "matchAll" only counts as JSON false.
        {R"({"type":"anime_movie","genres":[28,"12",12.5],"matchAll":"false","sort":"newest"})",
         false,
         "with_keywords=210024&with_genres=16,28&sort_by=primary_release_date.desc&"
         "vote_count.gte=50&primary_release_date.lte=2026-12-15&include_adult=false"},
        {R"({"type":"series","sort":"newest","minVotes":"200","minRating":6,"maxRating":"9"})",
         true,
         "sort_by=first_air_date.desc&vote_count.gte=200&vote_average.gte=6&vote_average.lte=9&"
         "first_air_date.lte=2026-12-15&include_adult=false"},
        {R"({"sort":"top","minVotes":99.9})", false,
         "sort_by=vote_average.desc&vote_count.gte=99&primary_release_date.lte=2026-12-15&"
         "include_adult=false"},
        {R"({"sort":"Top","minVotes":"1e3"})", false,
         "sort_by=popularity.desc&vote_count.gte=50&primary_release_date.lte=2026-12-15&"
         "include_adult=false"},
        {R"({"sort":"popular","minVotes":" 100"})", false,
         "sort_by=popularity.desc&vote_count.gte=50&primary_release_date.lte=2026-12-15&"
         "include_adult=false"},
        {R"({"decadeStart":1990,"decadeEnd":1999})", false,
         "sort_by=popularity.desc&vote_count.gte=50&primary_release_date.gte=1990-01-01&"
         "primary_release_date.lte=1999-12-31&include_adult=false"},
        {R"({"type":"series","decadeStart":2020,"decadeEnd":2029})", true,
         "sort_by=popularity.desc&vote_count.gte=50&first_air_date.gte=2020-01-01&"
         "first_air_date.lte=2026-12-15&include_adult=false"},
        {R"({"decadeStart":1990})", false,
         "sort_by=popularity.desc&vote_count.gte=50&primary_release_date.lte=2026-12-15&"
         "include_adult=false"},
        {R"({"year":2001,"decadeStart":1990,"decadeEnd":1999})", false,
         "sort_by=popularity.desc&vote_count.gte=50&primary_release_year=2001&include_adult=false"},
        {R"({"type":"series","year":"2001"})", true,
         "sort_by=popularity.desc&vote_count.gte=50&first_air_date_year=2001&include_adult=false"},
        {R"({"certification":"PG-13","country":"US","language":"ja"})", false,
         "sort_by=popularity.desc&vote_count.gte=50&primary_release_date.lte=2026-12-15&"
         "certification_country=US&certification.lte=PG-13&with_original_language=ja&"
         "include_adult=false"},
        {R"({"certification":"PG-13","country":"  ","language":"en-dub"})", false,
         "sort_by=popularity.desc&vote_count.gte=50&primary_release_date.lte=2026-12-15&"
         "include_adult=false"},
    };
    // The arguments are printed with each failure, since they are what tells the rows apart.
    for (const auto& c : cases) {
        auto query = build_query(Json::parse(c.args), kToday);
        EXPECT_EQ(query.series, c.series) << c.args;
        EXPECT_EQ(joined(query.pairs), c.pairs) << c.args;
        // The path must agree with the series flag, because genre numbers and date names differ
        // between films and series.
        EXPECT_EQ(path_of(query), c.series ? "/discover/tv" : "/discover/movie") << c.args;
    }
}

// Numbers and texts follow different rules. A number is cut towards zero and held at the ends of
// the 64-bit range, so 1e30 reads as the maximum. A text must be digits with at most one sign, and
// one that is too large gives nothing instead of the maximum.
TEST(DiscoverQuery, IntegersFromNumbersAndPlainDecimalTexts) {
    using Limits = std::numeric_limits<std::int64_t>;
    // Nothing read is distinct from zero: NaN reads as 0, while an empty text reads as no value.
    const std::optional<std::int64_t> none;
    // The unsigned row holds 2^64-1, which a plain cast to a signed 64-bit integer would turn into
    // -1; the expected result is the maximum.
    struct {
        Json value;
        std::optional<std::int64_t> read;
    } cases[] = {
        {5, 5},
        {5.9, 5},
        {-5.9, -5},
        {std::nan(""), 0},
        {1e30, Limits::max()},
        {-1e30, Limits::min()},
        {Json(18446744073709551615ull), Limits::max()},
        {"-12", -12},
        {"+12", 12},
        {"9223372036854775807", Limits::max()},
        {"9223372036854775808", none}, // overflows
        {" 12", none},
        {"12 ", none},
        {"1e3", none},
        {"+-1", none},
        {"", none},
        {true, none},
        {nullptr, none},
        {Json::array({1}), none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int_arg(Json{{"n", c.value}}, "n"), c.read) << c.value.dump();
    // An absent argument reads the same as null.
    EXPECT_EQ(int_arg(Json::object(), "n"), none);
}

} // namespace
} // namespace vt::discover
