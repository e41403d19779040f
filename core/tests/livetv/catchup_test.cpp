// The archive addresses of a past programme as one table: every placeholder and prefix, the
// server's clock offset, each catch-up kind, the templates that borrow from the channel's
// address, the three Xtream forms, duplicates, the minutes, and times no calendar holds.
#include "livetv/catchup.h"
#include "livetv/m3u.h"
#include "livetv/xtream.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

namespace vt::livetv {
namespace {

// 2024-03-05 20:00:00 UTC and a programme of half an hour; now two hours later.
constexpr std::int64_t kStart = 1'709'668'800'000;
constexpr std::int64_t kEnd = kStart + 30 * 60'000;
// The present is an argument of catchup_urls, so the expected texts don't depend on the clock:
// {lutc} and ${timestamp} become kNow / 1000, which is 1709676000.
constexpr std::int64_t kNow = kStart + 2 * 3'600'000;
// Together with kMin this gives the widest span two times can have, 2^64 - 1 milliseconds, which a
// signed 64-bit difference can't hold.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A playlist channel with these attributes and address.
Channel playlist_channel(const std::string& attributes, const std::string& url) {
    // The attributes go into the text as given, so callers bring their own quotes. An ampersand
    // may be written in its escaped form; the expected addresses hold the plain character.
    auto list =
        parse_m3u("#EXTM3U\n#EXTINF:-1 " + attributes + ",C\n" + url + "\n", "s0123456789ab");
    // at() throws when the entry gives no channel, so a malformed case stops the test instead of
    // reading from an empty list.
    return list.channels.at(0);
}

// The @ in the user name has to come out as %40, in the path forms as well as in the query form.
Source xtream_source(std::string server, std::string password, std::int64_t offset = 0) {
    Source s;
    s.id = "s0123456789ab";
    s.kind = "xtream";
    s.server = std::move(server);
    s.username = "bob@home";
    s.password = std::move(password);
    s.serverOffsetMs = offset;
    return s;
}

// The result is dereferenced unchecked, so the stream given here must be one that xtream_channel
// accepts. The channel is used after this function's own pointer to the texts is gone.
Channel xtream_stream(const Source& source) {
    const auto texts = std::make_shared<ChannelTexts>(source.id);
    return *xtream_channel(xtream_context(source), texts,
                           Json::parse(R"({"stream_id":42,"name":"X","tv_archive":1})"));
}

// Keeps the order of the candidates in the comparison. An empty list becomes an empty text, which
// is how a case says that no address is expected.
std::string joined(const std::vector<std::string>& urls) {
    return fmt::format("{}", fmt::join(urls, " | "));
}

TEST(LiveTvCatchup, TheCandidatesInOrder) {
    const Source plain_source = [] {
        Source s;
        s.id = "s0123456789ab";
        s.kind = "m3u";
        s.serverOffsetMs = 3'600'000;
        return s;
    }();
    // The two slashes after the port must not reach the addresses, and the password's slash has to
    // become %2F or it would split the path form into one segment too many.
    const Source xtream = xtream_source("http://x.tv:8080//", "p/w@x");
    // A null source stands for a channel whose source isn't there: playlist templates still work,
    // without an offset, while the Xtream channel gives nothing.
    struct Case {
        const char* what;
        Channel channel;
        const Source* source;
        std::int64_t start, end;
        std::string urls;
    };
    const std::string live = "http://h.tv:81/live/7.ts";
    // In the offset case the start is 23:30 UTC on the 5th; one hour more makes it 00:30 on the
    // 6th, so {d}{H} gives 0600. The end is midnight UTC and stays 0600 where a shifted one would
    // read 0601. {utc} ignores the offset too.
    const Case cases[] = {
        {"every numeric placeholder, both forms",
         playlist_channel(
             "catchup-source=\"http://a/x?u=${utc}&amp;s={start}&l={lutc}&t=${timestamp}"
             "&e={end}&d={duration}&ds={duration_sec}&c={channel}&ci=${channel_id}"
             "&st={stream}&si={stream_id}&u2={utc}\"",
             live),
         nullptr, kStart, kEnd,
         "http://a/x?u=1709668800&s=1709668800&l=1709676000&t=1709676000&e=1709670600&d=30"
         "&ds=1800&c=&ci=&st=&si=&u2=1709668800"},
        {"the calendar, its prefixes and what stays as written",
         playlist_channel(
             "catchup-source=\"http://a/{Y}-{m}-{d}T{H}:{M}:{S}/{start:Y}{start:m}{start:d}/"
             "{end:H}{end:M}{end:S}/{start:X}{utcx}{Start:Y}\"",
             live),
         nullptr, kStart + 5'999, kEnd,
         "http://a/2024-03-05T20:00:05/20240305/203000/{start:X}{utcx}{Start:Y}"},
        {"an offset of an hour moves the start's date, not the end's",
         playlist_channel(
             "catchup-source=\"http://a/{Y}{m}{d}{H}/{start:d}{start:H}/{end:d}{end:H}/{utc}\"",
             live),
         &plain_source, kStart + 3 * 3'600'000 + 30 * 60'000, kStart + 4 * 3'600'000,
         "http://a/2024030600/0600/0600/1709681400"},
        {"no offset for the shift kinds",
         playlist_channel("catchup=\"shift\" catchup-source=\"http://a/{d}{H}\"", live),
         &plain_source, kStart + 3 * 3'600'000 + 30 * 60'000, kStart + 4 * 3'600'000,
         "http://a/0523 | " + live + "?utc=1709681400&lutc=1709676000"},
        {"APPEND with blanks and capitals", playlist_channel("catchup=\" APPEND \"", live), nullptr,
         kStart, kEnd, live + "?utc=1709668800&lutc=1709676000"},
        {"fs on an address with a query", playlist_channel("catchup=\"fs\"", live + "?token=1"),
         nullptr, kStart, kEnd, live + "?token=1&utc=1709668800"},
        {"ts and flussonic", playlist_channel("catchup=\"flussonic\"", live), nullptr, kStart, kEnd,
         live + "?utc=1709668800"},
        {"default gives only the template",
         playlist_channel("catchup=\"default\" catchup-source=\"?utc={utc}&lutc={lutc}\"",
                          live + "?token=1"),
         nullptr, kStart, kEnd, live + "?utc=1709668800&lutc=1709676000"},
        {"a template from the root", playlist_channel("catchup-source=\"/archive/{utc}.ts\"", live),
         nullptr, kStart, kEnd, "http://h.tv:81/archive/1709668800.ts"},
        {"a template that continues the address",
         playlist_channel("catchup-source=\"&amp;t={utc}\"", live + "?a=1"), nullptr, kStart, kEnd,
         live + "?a=1&t=1709668800"},
        {"a blank template, no kind", playlist_channel("catchup-source=\"  \"", live), nullptr,
         kStart, kEnd, ""},
        {"a template that equals the kind's form, once",
         playlist_channel("catchup=\"ts\" catchup-source=\"" + live + "?utc={utc}\"", live),
         nullptr, kStart, kEnd, live + "?utc=1709668800"},
        {"the three Xtream forms", xtream_stream(xtream), &xtream, kStart, kEnd,
         "http://x.tv:8080/timeshift/bob%40home/p%2Fw%40x/30/2024-03-05:20-00/42.ts | "
         "http://x.tv:8080/streaming/timeshift.php?username=bob%40home&password=p%2Fw%40x&stream=42"
         "&start=2024-03-05:20-00&duration=30 | "
         "http://x.tv:8080/timeshift/bob%40home/p%2Fw%40x/30/2024-03-05:20-00/42.m3u8"},
        {"the Xtream channel of a removed source", xtream_stream(xtream), nullptr, kStart, kEnd,
         ""},
        {"31 minutes", playlist_channel("catchup-source=\"{duration}/{duration_sec}\"", live),
         nullptr, kStart, kEnd + 1, "31/1800"},
        {"an end before the start is one minute",
         playlist_channel("catchup-source=\"{duration}/{duration_sec}\"", live), nullptr, kEnd,
         kStart, "1/-1800"},
        {"times no calendar holds",
         playlist_channel("catchup-source=\"{utc}/{end}/{duration}/{Y}/{end:Y}\"", live), nullptr,
         kMin, kMax, "-9223372036854775/9223372036854775/307445734561826/{Y}/{end:Y}"},
    };
    // Minutes round up and are at least 1, seconds are cut: 1'800'001 ms gives 31 and 1800, a span
    // of minus half an hour gives 1 and -1800. For the extreme times 2^64 - 1 ms comes to
    // 307445734561826 minutes, and kMin / 1000 is cut towards zero, hence the final 775.
    for (const auto& c : cases)
        EXPECT_EQ(joined(catchup_urls(c.channel, c.source, c.start, c.end, kNow)), c.urls)
            << c.what;

    // Start plus the offset past the largest time: the start's fields stay as written and no
    // timeshift form is made.
    const Source late = xtream_source("http://x", "p", kMax);
    // The same kind of channel gives three addresses with an offset of 0, so the empty result here
    // comes from the sum that doesn't fit.
    const auto shifted = catchup_urls(xtream_stream(late), &late, kStart, kEnd, kNow);
    EXPECT_TRUE(shifted.empty());
    // The end takes no offset, so {end:Y} is still filled in, and the template remains a candidate
    // although two of its fields couldn't be.
    EXPECT_EQ(joined(catchup_urls(playlist_channel("catchup-source=\"{Y}{start:Y}{end:Y}\"", live),
                                  &late, kStart, kEnd, kNow)),
              "{Y}{start:Y}2024");
}

} // namespace
} // namespace vt::livetv
