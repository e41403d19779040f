/*
 * Finds the hockey games that are on now or still to come today and returns them as JSON.
 * handle_hockey asks game_from_name about each channel first, which recognises a matchup and reads
 * its time through time_in_title and to_utc_millis. Only when the name decides nothing does
 * game_from_guide look in the guide, using the positions index_hockey collected beforehand. That
 * index must therefore belong to the guide now in the state. Both ways test texts with the same
 * table of patterns.
 */
#include "livetv/hockey.h"

#include "livetv/m3u.h"
#include "runtime/regex.h"
#include "runtime/text.h"

#include <date/date.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <mutex>

namespace vt::livetv {
namespace {

constexpr std::int64_t kGameMs = 12'600'000; // 3 h 30 min, a game found in a name
constexpr std::int64_t kDayMs = 86'400'000;

// Each value is an index into kPatterns, so the two lists must keep the same order; kRecognisers
// is their length.
enum Recogniser {
    NOT_A_GAME,
    AT_DATE_TIME,
    LEAGUE_PREFIX,
    DMY_TIME,
    ISO_TIME_SUFFIX,
    HOCKEY_WORDS,
    MATCHUP,
    LIVE_PREFIX,
    WEEKDAY_TIME,
    CLOCK_TIME,
    kRecognisers
};

// time_in_title reads the groups by number, so adding a capturing group to a time pattern shifts
// what it reads. Helper groups are written (?:...) for that reason.
constexpr std::array<const char*, kRecognisers> kPatterns = {
    R"((?i)replay|\bended\b|^\s*end\b|highlight|\btop\s+\d+|moments|\bgoals\b|on the fly|classic|best of|podcast|\bshow\b|tonight\b|recap|preview|press conference|\bdraft\b|\bpanel\b|\bmagazine\b|\bweekly\b|\bdocumentary\b)",
    R"((?i)@\s*([a-z]{3})[a-z]*\.?\s+(\d{1,2})\s+(\d{1,2}):(\d{2})\s*(am|pm)?)",
    R"((?i)^\s*(?:live:?\s*)?(?:NHL|AHL|ECHL|OHL|WHL|QMJHL|CHL|PWHL|NCAA|College|Junior|World Junior|IIHF|Hockey Night in Canada|Rogers Hometown Hockey)\b)",
    R"((\d{2})-(\d{2})-(\d{4})\s*\|\s*(\d{1,2}):(\d{2})\s*\(([A-Z]{3,4})\))",
    R"(\((\d{4})-(\d{2})-(\d{2}) (\d{1,2}):(\d{2})(?::\d{2})?\)\s*$)",
    R"((?i)hockey|\bNHL\b|\bAHL\b|\bECHL\b|\bOHL\b|\bWHL\b|\bQMJHL\b|\bLHJMQ\b|\bCHL\b|\bUSHL\b|\bNAHL\b|\bPWHL\b|\bSPHL\b|\bNCHC\b|\bBCHL\b|\bCCHL\b|\bOJHL\b|\bAJHL\b|\bSJHL\b|\bMJHL\b|\bMHL\b|\bFPHL\b|\bIIHF\b|\bAAA\b.*\bU\d{2}\b|\bU\d{2}\b.*\bAAA\b)",
    R"((?i)\w\.?\s+(?:vs?\.?|@|at)\s+\w|\w\s+-\s+\w)",
    R"((?i)^\s*(?:live|now|on air)\b)",
    R"((?i)\b(?:mon|tue|wed|thu|fri|sat|sun)[a-z]*\.?\s+(\d{1,2})\s+([a-z]{3})[a-z]*\.?\s+(\d{1,2}):(\d{2})\s*(am|pm)?\s*([A-Z]{3,4})?)",
    R"((?i)\b(\d{1,2}):(\d{2})\s*(am|pm)\b)",
};

// Compiled on first use, shared read-only by every thread for the life of the process.
const regex::Pattern& pattern(Recogniser r) {
    // The static's initialiser runs once even when several threads arrive together. The array is
    // never deleted, so it stays usable while the process exits.
    static const auto* compiled = [] {
        auto* all = new std::array<regex::Pattern, kRecognisers>();
        for (std::size_t i = 0; i < kRecognisers; ++i)
            (*all)[i] = *regex::Pattern::compile(kPatterns[i]);
        return all;
    }();
    return (*compiled)[r];
}

// Searches are on texts the loaders made valid UTF-8; anything else matches nothing.
std::optional<regex::Match> search(Recogniser r, std::string_view text) {
    const auto subject = regex::Subject::checked(text);
    if (!subject) return std::nullopt;
    return pattern(r).search(*subject);
}

bool found(Recogniser r, std::string_view text) {
    return search(r, text).has_value();
}

// A group of ASCII digits as a number; none for anything else (a digit of another script).
std::optional<int> number(const regex::Match& m, int group) {
    const auto text = m.group(group);
    // An optional group that took no part gives none too. Four digits at most keep the sum below
    // 10000, so it can't overflow.
    if (!text || text->empty() || text->size() > 4) return std::nullopt;
    int v = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Days since 1970-01-01, so 2 January 1970 is 1. The date must be a real one: to_utc_millis checks
// that with real_date first.
std::int64_t days_of(hockey::LocalDate d) {
    return date::sys_days(date::year(d.year) / date::month(d.month) / date::day(d.day))
        .time_since_epoch()
        .count();
}

bool real_date(hockey::LocalDate d) {
    // The ranges are tested before the date types are built, because those store month and day in
    // a byte and 257 would wrap round to 1. ok() then refuses days such as 31 April.
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= 31 &&
           date::year_month_day(date::year(d.year) / date::month(d.month) / date::day(d.day)).ok();
}

// US Eastern time on that date: daylight time from the second Sunday of March to the day before
// the first Sunday of November.
int eastern_offset_hours(hockey::LocalDate d) {
    // In 2024 the bounds are 10 March and 3 November, so 2 November gives -4 and 3 November -5.
    // The switch is made by whole days, not at the hour the clocks change.
    const date::year y(d.year);
    const auto begins =
        date::sys_days(y / date::March / date::Sunday[2]).time_since_epoch().count();
    const auto ends =
        date::sys_days(y / date::November / date::Sunday[1]).time_since_epoch().count();
    const auto day = days_of(d);
    return day >= begins && day < ends ? -4 : -5;
}

// The names are compared as they stand, so the caller passes capitals. Each has one fixed offset
// whatever the date: EST stays -5 in July.
std::optional<int> zone_hours(std::string_view zone) {
    struct Zone {
        std::string_view name;
        int hours;
    };
    static constexpr Zone kZones[] = {
        {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8},
        {"PDT", -7}, {"AST", -4}, {"ADT", -3}, {"UTC", 0},  {"GMT", 0},  {"WET", 0},  {"BST", 1},
        {"CET", 1},  {"WEST", 1}, {"EET", 2},  {"CEST", 2}, {"EEST", 3},
    };
    for (const auto& z : kZones)
        if (z.name == zone) return z.hours;
    return std::nullopt;
}

// The local date of a Unix second.
hockey::LocalDate local_date(std::time_t t) {
    // localtime_r fills a buffer of our own, where localtime would share one between threads.
    // tm_year counts from 1900 and tm_mon from 0.
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
            static_cast<unsigned>(local.tm_mday)};
}

bool before(hockey::LocalDate a, hockey::LocalDate b) {
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

// The title is a view, not a copy, so a Game may not outlive the locks handle_hockey holds.
struct Game {
    std::string id;
    std::int64_t start = 0, end = 0;
    bool live = false;
    std::string_view title;
};

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    // A sum overflows only when both numbers have the same sign, so the sign of b tells which end
    // was passed.
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
    return out;
}

// The game a channel's name is, if any; whether the name decided (no guide look-up then).
bool game_from_name(const Channel& c, std::string& joined, const hockey::DayBounds& day,
                    std::int64_t now, std::optional<Game>& game) {
    // The group may supply the hockey word, but the matchup must be in the name itself. joined is
    // the caller's, so its memory is reused from channel to channel.
    joined.assign(c.group()).append(" ").append(c.name());
    if (!found(HOCKEY_WORDS, joined) || !hockey::is_matchup(c.name())) return false;
    const auto t = hockey::time_in_title(c.name(), day.today);
    const bool live_word = found(LIVE_PREFIX, c.name());
    if (t) {
        const std::int64_t end = saturating_add(*t, kGameMs);
        // A live word wins over the clock, even when the time read is hours away. Without one, a
        // game named for 19:00 is live until 22:30.
        if (live_word || (*t <= now && now < end))
            game = Game{c.id(), *t, end, true, c.name()};
        else if (day.start <= *t && *t < day.end && now < end)
            game = Game{c.id(), *t, end, false, c.name()};
        // A time was read, so the name has decided even when game stays empty: a game of yesterday
        // or tomorrow must not fall through to the guide.
        return true;
    }
    if (!live_word) return false;
    // With no time to go by, the game starts at the moment of the query, so start and end move
    // with each call.
    game = Game{c.id(), now, saturating_add(now, kGameMs), true, c.name()};
    return true;
}

std::optional<Game> game_from_guide(const LiveTvState& state, const Channel& c,
                                    const hockey::DayBounds& day, std::int64_t now) {
    if (!c.guideKey) return std::nullopt;
    const auto list = state.guide.find(*c.guideKey);
    const auto games = state.hockey.find(*c.guideKey);
    if (list == state.guide.end() || games == state.hockey.end()) return std::nullopt;
    for (const auto i : games->second) {
        // The positions were taken from this same list; a guide replaced without its index would
        // make them point at other programmes or past the end.
        const Program& p = list->second[i];
        // The first game in list order that hasn't ended wins. One that began before midnight and
        // is still running counts.
        if (p.end > now && p.start < day.end)
            return Game{c.id(), p.start, p.end, p.start <= now, p.title};
    }
    return std::nullopt;
}

} // namespace

namespace hockey {

DayBounds today_bounds(std::int64_t now_ms) {
    // Rounds down for times before 1970 as well: -1 ms becomes second -1, where plain division
    // would give 0.
    const std::time_t now =
        static_cast<std::time_t>(now_ms >= 0 ? now_ms / 1000 : (now_ms - 999) / 1000);
    DayBounds out;
    out.today = local_date(now);
    // The first second whose local date is today: the earlier midnight when it repeats, the
    // first instant of the day when the clocks skip midnight. Offsets change by less than a day.
    std::time_t lo = now - 2 * 86'400, hi = now;
    // A binary search that keeps lo on an earlier date and hi on today's. Two days back is surely
    // an earlier date, and about 18 halvings bring the two a second apart, leaving hi as the first
    // second of today.
    while (hi - lo > 1) {
        const std::time_t mid = lo + (hi - lo) / 2;
        if (before(local_date(mid), out.today))
            lo = mid;
        else
            hi = mid;
    }
    out.start = static_cast<std::int64_t>(hi) * 1000;
    out.end = out.start + kDayMs;
    return out;
}

bool is_matchup(std::string_view text) {
    // The date part is cut off first because its "@" looks like a matchup: "Bruins @ Nov 8 19:00"
    // would otherwise pass as two teams.
    if (const auto at = search(AT_DATE_TIME, text)) text = text.substr(0, at->begin());
    return found(MATCHUP, text) && !found(NOT_A_GAME, text);
}

bool is_hockey_programme(std::string_view title, std::optional<std::string_view> desc) {
    std::string joined(title);
    joined.append(" ").append(desc.value_or(""));
    // The hockey word may come from either text, but words such as "replay" rule a programme out
    // only when they are in the title.
    if (!found(HOCKEY_WORDS, joined) || found(NOT_A_GAME, title)) return false;
    if (is_matchup(title)) return true;
    // This takes a title that names just the league, such as "NHL Hockey", when the description
    // has the teams: "Bruins at Rangers".
    return found(LEAGUE_PREFIX, title) && desc && found(MATCHUP, *desc);
}

std::optional<unsigned> month_number(std::string_view text) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::string lowered = text::lower(text);
    // Only the beginning is compared, so "Sept" and "September" both give 9.
    for (unsigned i = 0; i < kMonths.size(); ++i)
        if (std::string_view(lowered).starts_with(kMonths[i])) return i + 1;
    return std::nullopt;
}

int to_24_hour(int hour, std::optional<std::string_view> am_pm) {
    if (!am_pm) return hour;
    const std::string half = text::lower(*am_pm);
    // 7 pm becomes 19, while 12 pm stays 12 and 12 am becomes 0. An hour already past 12, as in
    // "19:30 pm", is left alone.
    if (half == "pm" && hour <= 11) return hour + 12;
    if (half == "am" && hour == 12) return 0;
    return hour;
}

int year_for_month(unsigned month, LocalDate today) {
    // Such names carry no year, so the one nearest the turn of the year is taken: on 30 December
    // 2024 a game in January belongs to 2025.
    if (month == 1 && today.month == 12) return today.year + 1;
    if (month == 12 && today.month == 1) return today.year - 1;
    return today.year;
}

std::optional<std::int64_t> to_utc_millis(LocalDate date, int hour, int minute,
                                          std::optional<std::string_view> zone) {
    if (!real_date(date) || hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
    // An abbreviation that isn't in the table counts like none at all, and Eastern time is used.
    const auto known = zone ? zone_hours(upper(*zone)) : std::nullopt;
    const int offset = known ? *known : eastern_offset_hours(date);
    // The offset is subtracted, so a negative one moves the time later: 19:00 on 8 November 2024
    // at -5 is midnight UTC, the start of 9 November.
    const std::int64_t local = days_of(date) * 86'400 + hour * 3'600 + minute * 60;
    return (local - offset * 3'600) * 1000;
}

std::optional<std::int64_t> time_in_title(std::string_view text, LocalDate today) {
    using M = std::optional<regex::Match>;
    const auto at = [&](std::optional<int> y, std::optional<int> mo, std::optional<int> d,
                        std::optional<int> h, std::optional<int> mi,
                        std::optional<std::string_view> zone) -> std::optional<std::int64_t> {
        if (!y || !mo || !d || !h || !mi) return std::nullopt;
        return to_utc_millis({*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d)}, *h, *mi,
                             zone);
    };
    // The order matters: patterns with a date come before the bare clock, which would also match
    // the end of "Fri 8 Nov 7:00 pm" and put the game on today. A pattern that matches has the
    // last word, even when its numbers give no time.
    if (M m = search(ISO_TIME_SUFFIX, text))
        return at(number(*m, 1), number(*m, 2), number(*m, 3), number(*m, 4), number(*m, 5), {});
    // The day comes first here: "05-11-2024 | 19:00 (EST)" is 5 November.
    if (M m = search(DMY_TIME, text))
        return at(number(*m, 3), number(*m, 2), number(*m, 1), number(*m, 4), number(*m, 5),
                  m->group(6));
    if (M m = search(WEEKDAY_TIME, text)) {
        const auto month = month_number(*m->group(2));
        const auto hour = number(*m, 3);
        if (!month || !hour) return std::nullopt;
        return at(year_for_month(*month, today), static_cast<int>(*month), number(*m, 1),
                  to_24_hour(*hour, m->group(5)), number(*m, 4), m->group(6));
    }
    // Here the month stands before the day, the reverse of the weekday form, so groups 1 and 2
    // change places.
    if (M m = search(AT_DATE_TIME, text)) {
        const auto month = month_number(*m->group(1));
        const auto hour = number(*m, 3);
        if (!month || !hour) return std::nullopt;
        return at(year_for_month(*month, today), static_cast<int>(*month), number(*m, 2),
                  to_24_hour(*hour, m->group(5)), number(*m, 4), {});
    }
    // The pattern requires am or pm, so a bare "19:30" isn't taken for a start time. With no zone
    // in it, the clock is read as Eastern time.
    if (M m = search(CLOCK_TIME, text)) {
        const auto hour = number(*m, 1);
        if (!hour) return std::nullopt;
        return at(today.year, static_cast<int>(today.month), static_cast<int>(today.day),
                  to_24_hour(*hour, m->group(3)), number(*m, 2), {});
    }
    return std::nullopt;
}

} // namespace hockey

HockeyIndex index_hockey(const GuideMap& guide) {
    HockeyIndex out;
    for (const auto& [id, list] : guide) {
        std::vector<std::uint32_t> games;
        for (std::uint32_t i = 0; i < list.size(); ++i)
            if (hockey::is_hockey_programme(list[i].title, list[i].desc)) games.push_back(i);
        // An id without games gets no entry, which game_from_guide takes as nothing to show.
        if (!games.empty()) out.emplace(id, std::move(games));
    }
    return out;
}

Json handle_hockey(const LiveTvState& state) {
    const std::int64_t now = state.now_ms();
    const auto day = hockey::today_bounds(now);
    std::vector<Game> games;
    // Both locks are held until the JSON is built, since the titles collected below are views.
    // Code that needs both should take them in this order, or two threads could wait for each
    // other.
    std::shared_lock channels(state.channels_lock);
    std::shared_lock guide(state.guide_lock);
    std::string joined;
    for (const auto& c : state.channels) {
        std::optional<Game> game;
        if (!game_from_name(c, joined, day, now, game)) game = game_from_guide(state, c, day, now);
        if (game) games.push_back(std::move(*game));
    }
    // The sort is stable, so games with the same state and start stay in the order of the
    // channels.
    std::stable_sort(games.begin(), games.end(), [](const Game& a, const Game& b) {
        return a.live != b.live ? a.live : a.start < b.start;
    });
    Json list = Json::array();
    for (const auto& g : games) {
        Json entry = Json::object();
        entry["id"] = g.id;
        entry["start"] = g.start;
        entry["end"] = g.end;
        entry["live"] = g.live;
        entry["title"] = g.title;
        list.push_back(std::move(entry));
    }
    return Json{{"games", std::move(list)}};
}

} // namespace vt::livetv
