// The ids and bodies both services are sent: video ids split, the items body, and the services'
// date texts read as milliseconds (checked against Python's datetime).
#include "accounts/trakt_items.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vt::accounts::trakt {
namespace {

using Ep = std::pair<std::int64_t, std::int64_t>;

// An id has to begin with lowercase "tt", or nothing is read at all. The text before the first
// colon is the title, and the two parts after it count only as a pair: if either is not a whole
// number, with at most one sign and no spaces, both are dropped and the title stays. Parts after
// the second number are ignored.
TEST(TraktIds, ParseVideoId) {
    struct Case {
        const char* id;
        // No value means the text is no title id; a VideoId with an empty pair is a title without
        // an episode.
        std::optional<VideoId> want;
    };
    const Case cases[] = {
        {"tt0111161", VideoId{"tt0111161", {}}},
        {"tt0903747:1:2", VideoId{"tt0903747", Ep{1, 2}}},
        {"tt0903747:+1:-2", VideoId{"tt0903747", Ep{1, -2}}},
        {"tt0903747:1:2:7", VideoId{"tt0903747", Ep{1, 2}}},
        {"tt0903747:0:0", VideoId{"tt0903747", Ep{0, 0}}},
        {"tt0903747:1", VideoId{"tt0903747", {}}},
        {"tt0903747:x:2", VideoId{"tt0903747", {}}},
        {"tt0903747:1:", VideoId{"tt0903747", {}}},
        {"tt0903747:+:2", VideoId{"tt0903747", {}}},
        {"tt0903747:+-1:2", VideoId{"tt0903747", {}}},
        {"tt0903747: 1:2", VideoId{"tt0903747", {}}},
        {"tt0903747:1:2 ", VideoId{"tt0903747", {}}},
        // One past the 64-bit range does not read.
        {"tt0903747:9223372036854775808:1", VideoId{"tt0903747", {}}},
        {"tt0903747:-9223372036854775808:1",
         VideoId{"tt0903747", Ep{std::numeric_limits<std::int64_t>::min(), 1}}},
        {"tt", VideoId{"tt", {}}},
        {"TT0111161", std::nullopt},
        {"nm0000138", std::nullopt},
        {"", std::nullopt},
        {":1:2", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_video_id(c.id), c.want) << c.id;
}

// Only the exact type "series" with a readable season and episode is grouped, by show and then by
// season. Any other type goes under "movies" with its episode numbers dropped, and an item whose
// id does not parse is left out.
TEST(TraktIds, ItemsBody) {
    struct Case {
        std::vector<Item> items;
        // Compared as text, so the order of keys and entries is part of what is expected.
        const char* body;
    };
    const Case cases[] = {
        {{}, R"({"movies":[],"shows":[]})"},
        {{{"movie", "tt0111161"}}, R"({"movies":[{"ids":{"imdb":"tt0111161"}}],"shows":[]})"},
        {{{"series", "tt0903747:1:2"}, {"series", "tt0903747:1:3"}, {"series", "tt0903747:2:1"}},
         R"({"movies":[],"shows":[{"ids":{"imdb":"tt0903747"},"seasons":[)"
         R"({"number":1,"episodes":[{"number":2},{"number":3}]},)"
         R"({"number":2,"episodes":[{"number":1}]}]}]})"},
        // The grouped entry first, then the bare show.
        {{{"series", "tt0903747"}, {"series", "tt0903747:1:2"}},
         R"({"movies":[],"shows":[{"ids":{"imdb":"tt0903747"},"seasons":[)"
         R"({"number":1,"episodes":[{"number":2}]}]},{"ids":{"imdb":"tt0903747"}}]})"},
        {{{"movie", "tt0903747:1:2"}, {"anime", "tt0388629"}, {"", "tt1"}},
         R"({"movies":[{"ids":{"imdb":"tt0903747"}},{"ids":{"imdb":"tt0388629"}},)"
         R"({"ids":{"imdb":"tt1"}}],"shows":[]})"},
        {{{"series", "tt0903747:1"}, {"series", "tt0903747:x:2"}},
         R"({"movies":[],"shows":[{"ids":{"imdb":"tt0903747"}},{"ids":{"imdb":"tt0903747"}}]})"},
        // A number given twice is listed twice; "Series" is no show.
        {{{"series", "tt1:1:2"}, {"series", "tt1:1:2"}, {"Series", "tt2:1:1"}},
         R"({"movies":[{"ids":{"imdb":"tt2"}}],"shows":[{"ids":{"imdb":"tt1"},"seasons":[)"
         R"({"number":1,"episodes":[{"number":2},{"number":2}]}]}]})"},
        {{{"movie", "TT0111161"}, {"movie", "nm0000138"}, {"series", ""}, {"series", ":1:2"}},
         R"({"movies":[],"shows":[]})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::dump(items_body(c.items)), c.body) << c.body;
}

// What Python's datetime makes of each text, in ms (its floor division cuts towards the
// earlier instant), in one run of the interpreter.
std::vector<std::int64_t> python_ms(const std::vector<std::string>& texts) {
    // The shell takes the script in double quotes, so Python's own strings use single ones. Each
    // "Z" becomes an offset because subtracting the epoch needs a time with a zone, and the
    // character at index 10 becomes "T", which covers the space and the lowercase "t".
    std::string command =
        "python3 -c \"import sys,datetime as d\n"
        "e=d.datetime(1970,1,1,tzinfo=d.timezone.utc)\n"
        "for t in sys.argv[1:]:\n"
        "  t=t.replace('Z','+00:00').replace('z','+00:00')\n"
        "  print((d.datetime.fromisoformat(t[:10]+'T'+t[11:])-e)//d.timedelta(milliseconds=1))\n\"";
    // Quoted so that the date with a space arrives as one argument; a text must not hold a single
    // quote itself.
    for (const auto& text : texts)
        command += " '" + text + "'";
    // The exit status is dropped, so a Python that is missing or stops early shows only as too few
    // numbers.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::vector<std::int64_t> out;
    std::array<char, 64> line{};
    while (pipe && std::fgets(line.data(), line.size(), pipe.get()))
        out.push_back(std::stoll(line.data()));
    return out;
}

TEST(TraktIds, TimeMsOrNowAgreesWithPython) {
    // Differs from every instant expected below, so a fallback can't pass for a parsed date.
    constexpr std::int64_t now = 1'234;
    const std::vector<std::string> dates = {
        "2024-03-01T12:00:00Z",     "2024-03-01T12:00:00+01:00",
        "2024-03-01T12:00:00.999Z", "2024-03-01T12:00:00.9999Z",
        "1969-12-31T23:59:59.5Z",   "2024-03-01t12:00:00-05:30",
        "2024-03-01 12:00:00.1z",   "2000-02-29T00:00:00.000001+14:00",
    };
    const auto want = python_ms(dates);
    // Stops here when Python gave fewer lines, since the loop indexes want by the position in
    // dates.
    ASSERT_EQ(want.size(), dates.size());
    for (std::size_t i = 0; i < dates.size(); ++i)
        EXPECT_EQ(time_ms_or_now(dates[i], now), want[i]) << dates[i];
    // The offset names the instant; a fraction is cut, never rounded.
    EXPECT_EQ(time_ms_or_now("2024-03-01T12:00:00Z", now) -
                  time_ms_or_now("2024-03-01T12:00:00+01:00", now),
              3'600'000);
    EXPECT_EQ(time_ms_or_now("1969-12-31T23:59:59.5Z", now), -500);
    // A word, a date alone, a time without an offset and no text at all each give now back.
    for (auto text :
         {std::optional<std::string>("yesterday"), std::optional<std::string>("2024-03-01"),
          std::optional<std::string>("2024-03-01T12:00:00"), std::optional<std::string>()})
        EXPECT_EQ(time_ms_or_now(text, now), now) << text.value_or("(none)");
}

} // namespace
} // namespace vt::accounts::trakt
