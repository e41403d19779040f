// Today's hockey games, as one table of channels and guides at given moments, run in two time
// zones (Toronto, and Havana, whose clocks change at midnight); the day's bounds across both
// zones' changes; the time reader's forms.
#include "livetv/hockey.h"
#include "livetv/m3u.h"
#include "livetv_rig.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace vt::livetv {
namespace {

using namespace test;

constexpr std::int64_t kMinuteMs = 60'000, kHourMs = 3'600'000;

// Unix ms of a UTC date and time.
std::int64_t utc(int y, unsigned m, unsigned d, int h, int mi = 0) {
    // Whole days since 1970 plus the time of day, with no time zone involved, so the expected
    // values stay the same whatever zone a test has set.
    const auto days = date::sys_days(date::year(y) / date::month(m) / date::day(d));
    return (days.time_since_epoch().count() * 86'400 + h * 3'600 + mi * 60) * 1000ll;
}

// The machine's zone set for a scope.
struct Zone {
    std::string before;
    // TZ belongs to the whole process, and tzset makes the C library take up the new value. The
    // old text is copied first because setenv may invalidate the pointer getenv gave.
    explicit Zone(const char* zone) {
        if (const char* tz = std::getenv("TZ")) before = tz;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~Zone() {
        if (before.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", before.c_str(), 1);
        ::tzset();
    }
};

// A programme as the table writes it, with times in Unix ms; run() copies it into the stored form.
struct Guide {
    std::string title;
    std::optional<std::string> desc;
    std::int64_t start, end;
};
// now sets the clock and is also the zero point for games: run() writes each game in the order of
// the reply as channel name, title, then start and end in minutes from now, negative when past,
// with " live" at the end if it is on.
struct Case {
    const char* what;
    std::int64_t now;
    // group, name, and the channel's guide (a list of programmes, possibly none)
    std::vector<std::tuple<std::string, std::string, std::vector<Guide>>> channels;
    // "title live start end" for each game, times in UTC as written by hhmm of the day or ms
    std::string games;
};

// A global, so the clock handed to the base class needs nothing from a Hockey still being built;
// run() sets it before each query.
std::atomic<std::int64_t> clock_now{0};

struct Hockey : Rows {
    Hockey()
        : Rows([] {
              Seams s;
              s.wall = [] { return clock_now.load(); };
              return s;
          }()) {}

    std::string run(const Case& c) {
        clock_now = c.now;
        std::string playlist = "#EXTM3U\n";
        // The index gives each channel its own address, so the row that lists at_game twice has
        // two distinct entries.
        for (std::size_t i = 0; i < c.channels.size(); ++i)
            playlist += fmt::format("#EXTINF:-1 group-title=\"{}\",{}\nhttp://h/{}.ts\n",
                                    std::get<0>(c.channels[i]), std::get<1>(c.channels[i]), i);
        auto list = parse_m3u(playlist, "s0123456789ab").channels;
        GuideMap guide;
        // list[i] is taken to be c.channels[i], which holds only while the playlist reader keeps
        // every entry and their order.
        for (std::size_t i = 0; i < c.channels.size(); ++i) {
            const auto& programmes = std::get<2>(c.channels[i]);
            // A channel without programmes gets no guide key and no entry in the map, not an empty
            // list.
            if (programmes.empty()) continue;
            list[i].guideKey = "g" + std::to_string(i);
            auto& stored = guide[*list[i].guideKey];
            for (const auto& p : programmes)
                stored.push_back({p.title, p.desc, p.start, p.end});
        }
        // The reply names a game's channel only by id, so this map turns it back into a name; it
        // has to be filled before list is moved away.
        std::map<std::string, std::string> names;
        for (const auto& ch : list)
            names[ch.id()] = std::string(ch.name());
        {
            // Both locks are held until all three parts are replaced, so a reader never sees new
            // channels with the old guide or index.
            std::unique_lock channels(state->channels_lock);
            std::unique_lock g(state->guide_lock);
            state->channels = std::move(list);
            // The index is made from guide, so this must come before guide is moved on the next
            // line.
            state->hockey = index_hockey(guide);
            state->guide = std::move(guide);
        }
        const Json reply = this->reply("livetv.hockey");
        std::string out;
        for (const auto& game : reply["games"]) {
            // Checks that id is the first member of each game; the six characters compared are the
            // brace, the quoted name and the colon.
            EXPECT_EQ(json::dump(game).substr(0, 6), R"({"id":)");
            out += fmt::format("{}: {} {} {}{}; ", names[game["id"]], std::string(game["title"]),
                               (game["start"].get<std::int64_t>() - c.now) / kMinuteMs,
                               (game["end"].get<std::int64_t>() - c.now) / kMinuteMs,
                               game["live"].get<bool>() ? " live" : "");
        }
        return out;
    }
};

// The game of the table's first rows: 12 January 2025, 19:00 US Eastern = 00:00 UTC on the 13th.
const std::int64_t kGame = utc(2025, 1, 13, 0);

std::vector<Case> cases() {
    // A title without a zone is read as US Eastern, and a game without an end lasts 210 minutes.
    // Asked at noon (17:00 UTC), 7:00 PM is 00:00 UTC, so it runs from 420 to 630; asked at 211
    // minutes after its start, it is gone.
    const std::string at_game = "NHL: Home vs Away @ Jan 12 7:00 PM";
    const auto noon = utc(2025, 1, 12, 17);     // 12:00 on the 12th in both zones
    // The 10:30 PM game began at 03:30 UTC, so now it is 120 minutes old with 90 left: a game that
    // began the day before stays listed while it is live.
    const auto night = utc(2025, 1, 13, 5, 30); // 00:30 on the 13th
    const std::vector<Guide> none;
    // At noon the first three are all on air, but only "NHL: Home at Away" is a matchup that isn't
    // highlights. It is also chosen over the later game, giving -60 to 120.
    const std::vector<Guide> guide_game = {
        {"NHL Highlights: Home vs Away", std::nullopt, noon - 3 * kHourMs, noon + kHourMs},
        {"NHL Tonight", std::nullopt, noon - 2 * kHourMs, noon + kHourMs},
        {"NHL: Home at Away", std::nullopt, noon - kHourMs, noon + 2 * kHourMs},
        {"NHL: Later vs Game", std::nullopt, noon + 3 * kHourMs, noon + 5 * kHourMs},
    };
    // In the row of mixed forms, 19:00 CET is 18:00 UTC, 60 minutes after noon. The unknown XYZ
    // falls back to Eastern, so 4:30 pm is 21:30 UTC, or 270. Games come back by start, not in
    // playlist order, with live ones first. A title that has a time, even one for tomorrow, keeps
    // the channel's guide from being used.
    return {
        {"the day before the game", utc(2025, 1, 11, 17), {{"Sports", at_game, none}}, ""},
        {"its day, before it starts",
         noon,
         {{"Sports", at_game, none}},
         at_game + ": " + at_game + " 420 630; "},
        {"during it",
         kGame + kHourMs,
         {{"Sports", at_game, none}},
         at_game + ": " + at_game + " -60 150 live; "},
        {"after it", kGame + 211 * kMinuteMs, {{"Sports", at_game, none}}, ""},
        {"live past local midnight",
         night,
         {{"Sports", "NHL: Late vs Night @ Jan 12 10:30 PM", none}},
         "NHL: Late vs Night @ Jan 12 10:30 PM: NHL: Late vs Night @ Jan 12 10:30 PM -120 90 "
         "live; "},
        {"a live word without a time",
         noon,
         {{"NHL", "LIVE: Home vs Away", none}},
         "LIVE: Home vs Away: LIVE: Home vs Away 0 210 live; "},
        {"a hockey group without a time goes to the guide",
         noon,
         {{"Hockey", "Home vs Away", guide_game}, {"Hockey", "Other vs Team", none}},
         "Home vs Away: NHL: Home at Away -60 120 live; "},
        {"a time tomorrow: no guide either",
         noon,
         {{"Sports", "NHL: A vs B @ Jan 13 7:00 PM", guide_game}},
         ""},
        {"a league title with a matchup in the description",
         noon,
         {{"Sports",
           "Sports One",
           {{"NHL Hockey", "Toronto vs Boston", noon + kHourMs, noon + 3 * kHourMs}}},
          {"Sports", "Sports Two", {{"NHL Hockey", "The season so far", noon, noon + kHourMs}}}},
         "Sports One: NHL Hockey 60 180; "},
        {"ISO, day-month-year with CET, weekday with an unknown zone",
         noon,
         {{"Sports", "NHL: A vs B (2025-01-12 19:00)", none},
          {"Sports", "NHL: C vs D 12-01-2025 | 19:00 (CET)", none},
          {"Sports", "NHL: E vs F Sun 12 Jan 4:30 pm XYZ", none}},
         "NHL: C vs D 12-01-2025 | 19:00 (CET): NHL: C vs D 12-01-2025 | 19:00 (CET) 60 270; "
         "NHL: E vs F Sun 12 Jan 4:30 pm XYZ: NHL: E vs F Sun 12 Jan 4:30 pm XYZ 270 480; "
         "NHL: A vs B (2025-01-12 19:00): NHL: A vs B (2025-01-12 19:00) 420 630; "},
        {"30 February reads no time, and no later pattern",
         noon,
         {{"Sports", "NHL: A vs B @ Feb 30 7:00 PM", none}},
         ""},
        {"two channels with one game, live first",
         noon,
         {{"Sports", at_game, none}, {"NHL", "LIVE: X vs Y", none}, {"Sports", at_game, none}},
         "LIVE: X vs Y: LIVE: X vs Y 0 210 live; " + at_game + ": " + at_game + " 420 630; " +
             at_game + ": " + at_game + " 420 630; "},
        {"no channels", noon, {}, ""},
    };
}

TEST(LiveTvHockey, TodaysGamesInBothZones) {
    for (const char* zone : {"America/Toronto", "America/Havana"}) {
        Zone in(zone);
        // Made after the zone is set and destroyed before it is put back, as locals go in reverse
        // order.
        Hockey rig;
        // One expected text serves both zones because both are five hours behind UTC in January.
        // run() replaces channels, guide and index whole, so no row sees the one before.
        for (const auto& c : cases())
            EXPECT_EQ(rig.run(c), c.games) << zone << ": " << c.what;
    }
}

TEST(LiveTvHockey, TheDayStartsAtTheFirstLocalMidnight) {
    for (const char* zone : {"America/Toronto", "America/Havana"}) {
        Zone in(zone);
        // Havana skips midnight on 9 March (00:00 is 01:00) and has it twice on 2 November.
        const auto march = hockey::today_bounds(utc(2025, 3, 9, 17));
        // 05:00 UTC is midnight in Toronto and, in Havana, the moment the clocks jump from 00:00
        // to 01:00, so both days start together.
        EXPECT_EQ(march.start, utc(2025, 3, 9, 5)) << zone;
        // The end is a flat 24 hours after the start, though this local day has only 23.
        EXPECT_EQ(march.end, march.start + 24 * kHourMs);
        EXPECT_EQ(march.today.day, 9u);
        const auto november = hockey::today_bounds(utc(2025, 11, 2, 17));
        // Havana's first midnight is 04:00 UTC and its second 05:00; the day must start at the
        // first.
        EXPECT_EQ(november.start, utc(2025, 11, 2, 4)) << zone;
        // The start belongs to its own day, and a millisecond earlier is still the 1st.
        EXPECT_EQ(hockey::today_bounds(utc(2025, 11, 2, 4)).start, utc(2025, 11, 2, 4)) << zone;
        EXPECT_EQ(hockey::today_bounds(utc(2025, 11, 2, 4) - 1).today.day, 1u) << zone;
    }
}

TEST(LiveTvHockey, TheTimeReadersSteps) {
    const hockey::LocalDate december{2024, 12, 30}, january{2025, 1, 2};
    // Around New Year the month alone decides: January seen on 30 December is next year's, and
    // December seen on 2 January is last year's.
    EXPECT_EQ(hockey::year_for_month(1, december), 2025);
    EXPECT_EQ(hockey::year_for_month(12, january), 2024);
    EXPECT_EQ(hockey::year_for_month(6, january), 2025);
    EXPECT_EQ(hockey::month_number("SEPTEMBER"), 9u);
    EXPECT_EQ(hockey::month_number("ja"), std::nullopt);
    // 12 AM is hour 0 and 12 pm stays 12; 13 is already past the 12-hour clock, so pm adds nothing
    // to it.
    EXPECT_EQ(hockey::to_24_hour(12, "AM"), 0);
    EXPECT_EQ(hockey::to_24_hour(12, "pm"), 12);
    EXPECT_EQ(hockey::to_24_hour(11, "pm"), 23);
    EXPECT_EQ(hockey::to_24_hour(13, "pm"), 13);
    // US Eastern by the date alone: daylight time from the second Sunday of March.
    EXPECT_EQ(hockey::to_utc_millis({2025, 3, 8}, 23, 0, std::nullopt), utc(2025, 3, 9, 4));
    // 00:30 already counts as daylight time and gives 04:30 UTC, although the clocks only change
    // at 02:00 that night.
    EXPECT_EQ(hockey::to_utc_millis({2025, 3, 9}, 0, 30, std::nullopt), utc(2025, 3, 9, 4, 30));
    // A named zone is used as it is, in any case: noon at eight hours behind is 20:00 UTC, where
    // the line below, with no zone, gives 17:00.
    EXPECT_EQ(hockey::to_utc_millis({2025, 11, 2}, 12, 0, "pst"), utc(2025, 11, 2, 20));
    EXPECT_EQ(hockey::to_utc_millis({2025, 11, 2}, 12, 0, std::nullopt), utc(2025, 11, 2, 17));
    EXPECT_EQ(hockey::to_utc_millis({2025, 2, 29}, 12, 0, std::nullopt), std::nullopt);
    EXPECT_EQ(hockey::time_in_title("NHL: A vs B 25:00", january), std::nullopt);
    EXPECT_EQ(hockey::time_in_title("Game at 13:30 pm", january), utc(2025, 1, 2, 18, 30));
    // EDT in January is still read by the date, five hours behind: 19:05 becomes 00:05 the next
    // day, not 23:05.
    EXPECT_EQ(hockey::time_in_title("Game 7:05 PM EDT", january), utc(2025, 1, 3, 0, 5));
    EXPECT_TRUE(hockey::is_matchup("Leafs v. Bruins"));
    // A dash counts only with spaces around it, so a hyphenated name isn't taken for two teams.
    EXPECT_TRUE(hockey::is_matchup("Leafs - Bruins"));
    EXPECT_FALSE(hockey::is_matchup("Leafs vs Bruins Highlights"));
    EXPECT_FALSE(hockey::is_matchup("Leafs-Bruins"));
}

} // namespace
} // namespace vt::livetv
