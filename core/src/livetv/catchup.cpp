/*
 * Turns a channel and a time span into a list of archive addresses. catchup_urls first derives
 * seconds, a minute count and a shifted start, then appends its candidates in order: the filled
 * template, the short form of the kind, the three account forms. The template has its plain
 * placeholders filled before the calendar ones, and absolute then joins it to the channel's
 * address. A sum or date that can't be held becomes nullopt and costs just the parts that need it.
 * dedupe_urls runs last, so a repeated address keeps its earliest place.
 */
#include "livetv/catchup.h"

#include "http/client.h"
#include "livetv/m3u.h"
#include "runtime/text.h"

#include <date/date.h>
#include <fmt/format.h>

#include <array>

namespace vt::livetv {
namespace {

using i128 = __int128;

// The UTC calendar fields of a Unix ms time (seconds floored); none beyond the years the
// calendar library holds.
struct Civil {
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// C++ division rounds towards zero, which would put times before 1970 in the wrong second and day:
// -1 / 1000 is 0, while this gives -1. b must not be 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::optional<Civil> civil_utc(std::int64_t ms) {
    static const std::int64_t first =
        date::sys_days(date::year::min() / date::January / 1).time_since_epoch().count();
    static const std::int64_t last =
        date::sys_days(date::year::max() / date::December / 31).time_since_epoch().count();
    const std::int64_t seconds = floor_div(ms, 1000);
    const std::int64_t days = floor_div(seconds, 86'400);
    // Checked before the cast to int below, which could otherwise cut a far-off day count down to
    // a wrong but valid date.
    if (days < first || days > last) return std::nullopt;
    // Because days is floored, this lies in 0 to 86,399 for negative times too: ms = -1 gives
    // seconds -1, day -1 and in_day 86,399, which is 23:59:59 on 31 December 1969.
    const std::int64_t in_day = seconds - days * 86'400;
    const date::year_month_day ymd{date::sys_days(date::days(static_cast<int>(days)))};
    return Civil{static_cast<int>(ymd.year()),
                 static_cast<unsigned>(ymd.month()),
                 static_cast<unsigned>(ymd.day()),
                 static_cast<unsigned>(in_day / 3600),
                 static_cast<unsigned>(in_day / 60 % 60),
                 static_cast<unsigned>(in_day % 60)};
}

// The search goes on behind the inserted text, so a value that contains from isn't replaced again
// and the loop ends. from must not be empty, as an empty text is found at every position.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::string decimal(i128 v) {
    return std::to_string(static_cast<std::int64_t>(v)); // every value here fits
}

// Signed overflow is undefined in C++, so the sum goes through the checked builtin; nullopt means
// it didn't fit.
std::optional<std::int64_t> plus(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
    return out;
}

// The six calendar placeholders after "{" and prefix; left as written without a time.
void fill_calendar(std::string& s, std::string_view prefix, std::optional<std::int64_t> at) {
    if (!at) return;
    const auto c = civil_utc(*at);
    if (!c) return;
    const std::array<std::pair<char, std::string>, 6> fields = {{
        {'Y', std::to_string(c->year)},
        {'m', fmt::format("{:02}", c->month)},
        {'d', fmt::format("{:02}", c->day)},
        {'H', fmt::format("{:02}", c->hour)},
        {'M', fmt::format("{:02}", c->minute)},
        {'S', fmt::format("{:02}", c->second)},
    }};
    // The doubled braces are literal ones: prefix "start:" and letter 'Y' look for "{start:Y}", an
    // empty prefix for "{Y}".
    for (const auto& [letter, value] : fields)
        replace_all(s, fmt::format("{{{}{}}}", prefix, letter), value);
}

// The template made absolute by its first character against the channel's address.
std::string absolute(std::string s, std::string_view url) {
    if (s.empty()) return s;
    switch (s.front()) {
    case '?':
        return std::string(url.substr(0, url.find('?'))) + s;
    case '&':
        return std::string(url) + s;
    case '/': {
        // Scheme, "//" and host with port: the first three pieces between slashes.
        std::size_t at = 0;
        for (int i = 0; i < 3 && at != std::string_view::npos; ++i)
            at = url.find('/', i == 0 ? 0 : at + 1);
        return std::string(url.substr(0, at)) + s;
    }
    default:
        return s;
    }
}

bool kind_is(std::string_view kind, std::initializer_list<std::string_view> kinds) {
    for (auto k : kinds)
        if (kind == k) return true;
    return false;
}

} // namespace

void dedupe_urls(std::vector<std::string>& urls) {
    TextSet seen;
    // insert reports false for a text already seen, which drops the later copy. seen is captured
    // by reference, so copies of the predicate share the one set.
    std::erase_if(urls, [&](const std::string& u) { return !seen.insert(u).second; });
}

std::vector<std::string> catchup_urls(const Channel& channel, const Source* source,
                                      std::int64_t start, std::int64_t end, std::int64_t now) {
    std::vector<std::string> out;
    const std::int64_t start_s = start / 1000, end_s = end / 1000, now_s = now / 1000;
    // Rounded up to whole minutes: a span of 90,000 ms gives 149,999 / 60,000 = 2. The cast comes
    // before the subtraction, so times at opposite ends of the 64-bit range can't overflow. An
    // empty or reversed span counts as one minute.
    i128 minutes = (static_cast<i128>(end) - start + 59'999) / 60'000;
    if (minutes < 1) minutes = 1;
    const std::int64_t offset = source ? source->serverOffsetMs : 0;
    const std::string kind = text::lower(text::trim(channel.catchupType().value_or("")));
    const std::string stream =
        channel.streamId() ? std::to_string(*channel.streamId()) : std::string();
    const bool unshifted = kind_is(kind, {"fs", "shift", "append", "flussonic"});
    // These four kinds use the start as sent in calendar placeholders; other kinds add the
    // source's server offset. If that sum overflows, the start placeholders stay as written.
    const auto template_start = unshifted ? std::optional(start) : plus(start, offset);
    const std::string url(channel.url());

    if (const auto source_template = channel.catchupSource();
        source_template && !text::is_blank(*source_template)) {
        std::string s = unescape_amp(*source_template);
        const std::array<std::pair<std::string_view, std::string>, 11> values = {{
            {"utc", decimal(start_s)},
            {"start", decimal(start_s)},
            {"lutc", decimal(now_s)},
            {"timestamp", decimal(now_s)},
            {"end", decimal(end_s)},
            {"duration", decimal(minutes)},
            {"duration_sec", decimal(static_cast<i128>(end_s) - start_s)},
            {"channel", stream},
            {"channel_id", stream},
            {"stream", stream},
            {"stream_id", stream},
        }};
        // The "${name}" spelling goes first: replacing "{utc}" inside "${utc}" would leave a stray
        // '$' before the number. The closing brace is part of the search, so "{start}" leaves
        // "{start:Y}" for fill_calendar, and "{duration}" leaves "{duration_sec}" alone. Without a
        // stream id the four stream names become empty text.
        for (const auto& [name, value] : values) {
            replace_all(s, fmt::format("${{{}}}", name), value);
            replace_all(s, fmt::format("{{{}}}", name), value);
        }
        fill_calendar(s, "", template_start);
        fill_calendar(s, "start:", template_start);
        fill_calendar(s, "end:", end);
        out.push_back(absolute(std::move(s), url));
    }

    const char separator = url.find('?') != std::string::npos ? '&' : '?';
    if (kind == "shift" || kind == "append")
        out.push_back(fmt::format("{}{}utc={}&lutc={}", url, separator, start_s, now_s));
    else if (kind == "fs" || kind == "ts" || kind == "flussonic")
        out.push_back(fmt::format("{}{}utc={}", url, separator, start_s));

    // The account forms carry the user name and password in the address, so they are left out when
    // the stored password couldn't be read, and also without a stream id.
    if (source && is_xtream(*source) && !source->password_unreadable && channel.streamId()) {
        // The offset is added here whatever the catch-up kind, unlike template_start, which four
        // kinds leave unshifted.
        const auto shifted = plus(start, offset);
        const auto c = shifted ? civil_utc(*shifted) : std::nullopt;
        if (c) {
            // 5 March 2024, 07:09 is written "2024-03-05:07-09"; seconds are dropped.
            const auto at = fmt::format("{}-{:02}-{:02}:{:02}-{:02}", c->year, c->month, c->day,
                                        c->hour, c->minute);
            std::string_view server = source->server;
            // The formats below add their own '/', so trailing ones on the server would be
            // doubled.
            while (server.ends_with('/'))
                server.remove_suffix(1);
            const auto user = http::encode_path(source->username);
            const auto pass = http::encode_path(source->password);
            const auto id = *channel.streamId();
            const auto span = decimal(minutes);
            out.push_back(
                fmt::format("{}/timeshift/{}/{}/{}/{}/{}.ts", server, user, pass, span, at, id));
            out.push_back(fmt::format(
                "{}/streaming/timeshift.php?username={}&password={}&stream={}&start={}&duration={}",
                server, user, pass, id, at, span));
            out.push_back(
                fmt::format("{}/timeshift/{}/{}/{}/{}/{}.m3u8", server, user, pass, span, at, id));
        }
    }
    dedupe_urls(out);
    return out;
}

} // namespace vt::livetv
