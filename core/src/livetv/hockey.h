// Today's ice-hockey games in the loaded channels: event channels whose name is the game (two
// teams, often with its date and time) and ordinary channels whose guide lists one. Ten fixed
// patterns, compiled once for the process, recognise them; a small reader turns the dates and
// times such names carry into instants.
#pragma once

#include "livetv/state.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vt::livetv {

// {"games": [{"id", "start", "end", "live", "title"}, ...]}: live games first, then by start.
Json handle_hockey(const LiveTvState& state);

// For each guide list, the positions of its programmes that are hockey games (whatever the
// time), so a query tests only those.
HockeyIndex index_hockey(const GuideMap& guide);

namespace hockey {

struct LocalDate {
    int year = 0;
    unsigned month = 0, day = 0;
};
// Today in the machine's time zone: the instant of local midnight (the earlier one when it
// repeats, the first instant of the day when clocks skip it), that plus 24 hours, the date.
struct DayBounds {
    std::int64_t start = 0, end = 0;
    LocalDate today;
};
DayBounds today_bounds(std::int64_t now_ms);

bool is_matchup(std::string_view text);
bool is_hockey_programme(std::string_view title, std::optional<std::string_view> desc);
// The game's start as Unix ms from the first time pattern that matches text; none when that
// one's numbers give no valid time.
std::optional<std::int64_t> time_in_title(std::string_view text, LocalDate today);

std::optional<unsigned> month_number(std::string_view text);
int to_24_hour(int hour, std::optional<std::string_view> am_pm);
int year_for_month(unsigned month, LocalDate today);
// A local date and time in the zone (the table's, else US Eastern time by the date) as Unix ms.
std::optional<std::int64_t> to_utc_millis(LocalDate date, int hour, int minute,
                                          std::optional<std::string_view> zone);

} // namespace hockey
} // namespace vt::livetv
