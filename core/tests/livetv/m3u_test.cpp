// The playlist reader: the lines, attributes, names, groups, catch-up, headers, duplicates,
// guide addresses and the country guess, as tables of playlists and what they give.
#include "livetv/m3u.h"
#include "runtime/digest.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace vt::livetv {
namespace {

// An absent value prints as "-", a present but empty one as nothing, so the tables can tell the
// two apart: tvg-chno="" gives "||" where a line without a number gives "|-|".
std::string opt(const std::optional<std::string_view>& v) {
    return v ? std::string(*v) : "-";
}

// name|group|url|logo|tvgId|number|catchupType|catchupSource|days|country|headers
std::string describe(const Channel& c) {
    // Headers join with ";" in the order the channel lists them, so an expected string fixes their
    // order as well as their values.
    std::string headers;
    for (const auto& [n, v] : c.headers())
        headers += fmt::format("{}{}={}", headers.empty() ? "" : ";", n, v);
    // The bars are not escaped, and a group such as "UK | Sport" adds one of its own. That does no
    // harm as long as whole strings are compared and never split back into fields.
    return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", c.name(), c.group(), c.url(),
                       opt(c.logo()), opt(c.tvgId()), opt(c.number()), opt(c.catchupType()),
                       opt(c.catchupSource()), c.catchupDays(), opt(c.country()), headers);
}

// Reads a playlist under a fixed source id and keeps just the channels, each as describe() prints
// it. The id, the guide addresses and the playlist flag don't show here, so they have tests of
// their own further down.
std::vector<std::string> read(std::string_view text) {
    std::vector<std::string> out;
    // describe() copies what it prints into a string of its own, so the result may outlive the
    // playlist that the loop reads from.
    for (const auto& c : parse_m3u(text, "s0123456789ab").channels)
        out.push_back(describe(c));
    return out;
}

using Lines = std::vector<std::string>;

TEST(M3u, Channels) {
    // One playlist may hold several entries. The expected list has one string for each channel
    // that comes out, in playlist order, so an entry that must be dropped is simply missing from
    // it.
    struct Case {
        const char* what;
        std::string text;
        Lines channels;
    };
    // Some rows traced. The title "Sky, One" gives "One", since the text after the last comma
    // outside quotes counts; with no such comma, or only blanks after it, tvg-name steps in.
    // Catch-up days are held to 0..7: 10 gives 7, -2 gives 0, "abc" gives 0, and entry f, which
    // has none, takes 2 from the header. An #EXTINF followed by another before any URL is lost, a
    // URL without an entry gives nothing, and u1 under the names A and B makes two channels.
    const Case cases[] = {
        {"the full entry",
         "#EXTM3U\n#EXTINF:-1 tvg-id=\"cnn.us\" tvg-logo=\"http://l/c.png\" "
         "group-title=\"US: News\",CNN\nhttp://s/1\n",
         {"CNN|US: News|http://s/1|http://l/c.png|cnn.us|-|-|-|0|US|"}},
        {"CRLF and indented lines read alike",
         "#EXTM3U\r\n  #EXTINF:-1 group-title=\"UK | Sport\",One\r\n\thttp://s/1\r\n",
         {"One|UK | Sport|http://s/1|-|-|-|-|-|0|UK|"}},
        {"the last comma outside quotes names the channel",
         "#EXTINF:-1 tvg-name=\"Sky, One\",Sky, One\nhttp://s/1\n"
         "#EXTINF:-1 tvg-name=\"Sky One\"\nhttp://s/2\n"
         "#EXTINF:-1 tvg-name=\"T\",  \nhttp://s/3\n",
         {"One|Other|http://s/1|-|-|-|-|-|0|-|", "Sky One|Other|http://s/2|-|-|-|-|-|0|-|",
          "T|Other|http://s/3|-|-|-|-|-|0|-|"}},
        {"logos must begin with http",
         "#EXTINF:-1 tvg-logo=\"https://l/a\",A\nu1\n#EXTINF:-1 tvg-logo=\"HTTP://l/b\",B\nu2\n"
         "#EXTINF:-1 tvg-logo=\"//l/c\",C\nu3\n",
         {"A|Other|u1|https://l/a|-|-|-|-|0|-|", "B|Other|u2|-|-|-|-|-|0|-|",
          "C|Other|u3|-|-|-|-|-|0|-|"}},
        {"groups: blank is Other, #EXTGRP fills only Other",
         "#EXTINF:-1 group-title=\" \",A\n#EXTGRP: Movies \nu1\n"
         "#EXTINF:-1 group-title=\"Sports\",B\n#EXTGRP:Movies\nu2\n"
         "#EXTINF:-1,C\n#EXTGRP:\nu3\n",
         {"A|Movies|u1|-|-|-|-|-|0|-|", "B|Sports|u2|-|-|-|-|-|0|-|", "C||u3|-|-|-|-|-|0|-|"}},
        {"catch-up days: clamped, unreadable as 0, timeshift, then the header",
         "#EXTM3U catchup-days=\"2\" catchup=\"default\" catchup-source=\"?s={utc}\"\n"
         "#EXTINF:-1 catchup-days=\"3\",a\nu1\n#EXTINF:-1 catchup-days=\"10\",b\nu2\n"
         "#EXTINF:-1 catchup-days=\"-2\",c\nu3\n#EXTINF:-1 catchup-days=\"abc\",d\nu4\n"
         "#EXTINF:-1 timeshift=\"5\",e\nu5\n#EXTINF:-1 catchup=\"flussonic\" "
         "catchup-source=\"x\",f\nu6\n#EXTINF:-1 catchup-days=\"+-1\",g\nu7\n",
         {"a|Other|u1|-|-|-|default|?s={utc}|3|-|", "b|Other|u2|-|-|-|default|?s={utc}|7|-|",
          "c|Other|u3|-|-|-|default|?s={utc}|0|-|", "d|Other|u4|-|-|-|default|?s={utc}|0|-|",
          "e|Other|u5|-|-|-|default|?s={utc}|5|-|", "f|Other|u6|-|-|-|flussonic|x|2|-|",
          "g|Other|u7|-|-|-|default|?s={utc}|0|-|"}},
        {"catchup-type stands in for catchup; numbers",
         "#EXTINF:-1 catchup-type=\"append\" tvg-chno=\"\" channel-number=\"9\",a\nu1\n"
         "#EXTINF:-1 channel-number=\"9\",b\nu2\n",
         {"a|Other|u1|-|-||append|-|0|-|", "b|Other|u2|-|-|9|-|-|0|-|"}},
        {"pending entries, duplicates and URLs without an entry",
         "http://orphan\n#EXTINF:-1,Lost\n#EXTINF:-1,A\nu1\n#EXTINF:-1,A\nu1\n"
         "#EXTINF:-1,B\nu1\n#EXTINF:-1,End",
         {"A|Other|u1|-|-|-|-|-|0|-|", "B|Other|u1|-|-|-|-|-|0|-|"}},
        {"options after | replace #EXTVLCOPT headers",
         "#EXTINF:-1,A\n#EXTVLCOPT:http-user-agent = Bar\n#EXTVLCOPT:http-referrer=R0\n"
         "#EXTVLCOPT:noequals\nhttp://s/1|User-Agent=Foo&Referer=R&junk\n",
         {"A|Other|http://s/1|-|-|-|-|-|0|-|User-Agent=Foo;Referer=R"}},
        {"headers that can't be sent as they are are dropped",
         "#EXTINF:-1,A\n#EXTVLCOPT:http-referer=ok\rX-Evil: 1\n"
         "http://s/1|Bad Name=1&X-Ok=\x01&Good=yes&X-Nul=a\x7f\n",
         {"A|Other|http://s/1|-|-|-|-|-|0|-|Good=yes"}},
        {"entities, upper-case keys, unquoted and unterminated attributes",
         "#EXTINF:-1 TVG-ID=\"a.uk\" group-title=\"A &amp; B &lt;\",X\nu1\n"
         "#EXTINF:-1 tvg-id=abc,Y\nu2\n#EXTINF:-1 tvg-name=\"N\" tvg-id=\"open, Z\nu3\n"
         "#EXTINF:-1 tvg-id=\"open,Z\nu4\n",
         {"X|A & B &lt;|u1|-|a.uk|-|-|-|0|UK|", "Y|Other|u2|-|-|-|-|-|0|-|",
          "N|Other|u3|-|-|-|-|-|0|-|", "|Other|u4|-|-|-|-|-|0|-|"}},
        {"a key joined to the last value matches nothing",
         "#EXTINF:-1 tvg-id=\"x.us\"group-title=\"G\",A\nu1\n",
         {"A|Other|u1|-|x.us|-|-|-|0|US|"}},
        {"invalid UTF-8 reads as U+FFFD",
         "#EXTINF:-1,Caf\xe9\nu1\n",
         {"Caf\xEF\xBF\xBD|Other|u1|-|-|-|-|-|0|-|"}},
    };
    // Whole lists are compared, so a channel too many or in the wrong place fails like a wrong
    // field does. The row's description is printed because the playlists are hard to tell apart in
    // a failure.
    for (const auto& c : cases)
        EXPECT_EQ(read(c.text), c.channels) << c.what;
}

// Entry lines whose quotes, separators and escapes sit where a one-pass reading of the line can
// go wrong: each must read as the keys-then-quotes rules say.
TEST(M3u, EntryLinesWithOddQuotesSeparatorsAndEscapes) {
    // Same shape as the table above: what the row is about, the playlist, and the channels it must
    // give.
    struct Case {
        const char* what;
        std::string text;
        Lines channels;
    };
    // Title and values are found by separate rules, which the first row shows. In x"a tvg-id="b"
    // c,D the first quote pairs with the one after tvg-id=, and the one after b stays open to the
    // line's end. The comma is then inside quotes, so there is no title and no tvg-name to replace
    // it, yet tvg-id still reads as b. Likewise, in a line whose last free comma comes early, the
    // name is the whole tail, attributes included, while those attributes are read too. The rows
    // with long runs of one letter put values across the block sizes named in their descriptions.
    const Case cases[] = {
        {"a quote that opens no value still pairs for the title",
         "#EXTINF:-1 \"a,b\" tvg-id=\"x.uk\",T\nu1\n#EXTINF:-1 x\"a,\" tvg-id=\"b,\"c,D\nu2\n"
         "#EXTINF:-1 x\"a tvg-id=\"b\" c,D\nu3\n",
         {"T|Other|u1|-|x.uk|-|-|-|0|UK|", "D|Other|u2|-|b,|-|-|-|0|-|",
          "|Other|u3|-|b|-|-|-|0|-|"}},
        {"a key joined to a value is no key, even in capitals",
         "#EXTINF:-1 tvg-id=\"x\"TVG-NAME=\"N\" group-title=\"G\"\nu1\n",
         {"|G|u1|-|x|-|-|-|0|-|"}},
        {"wide spaces and ASCII separators end keys; capitals and non-ASCII keys are lowered",
         "#EXTINF:-1\u00a0tvg-id=\"a.de\"\u3000GROUP-TITLE=\"G\":TVG-ÇHNO=\"1\","
         "\u2003Wide Name\u00a0\nu1\n",
         {"Wide Name|G|u1|-|a.de|-|-|-|0|DE|"}},
        {"a wide space just before = leaves the key empty",
         "#EXTINF:-1 tvg-id\u00a0=\"a.de\",A\nu1\n",
         {"A|Other|u1|-|-|-|-|-|0|-|"}},
        {"escapes in every value kind, also past the first sixteen bytes",
         "#EXTINF:-1 tvg-name=\"N &amp; M\" tvg-logo=\"http://l/a/long/path.png?x=1&amp;y=2\" "
         "tvg-id=\"a&amp;b.us\" tvg-chno=\"&amp;1\" catchup=\"c&amp;d\" "
         "catchup-source=\"?u={utc}&amp;d={duration}\" timeshift=\"&amp;3\"\nu1\n",
         {"N & M|Other|u1|http://l/a/long/path.png?x=1&y=2|a&b.us|&1|c&d|?u={utc}&d={duration}|"
          "0|US|"}},
        {"escapes in long values, in either half of a 32-byte step and past two, and a '&' "
         "just after a value's end that belongs to the next",
         "#EXTINF:-1 tvg-logo=\"http://l/0123456&amp;89abcde\" tvg-id=\"&amp;.uk\" "
         "tvg-name=\"0123456789abcdef0123&amp;6789abcdef0123456789abcdef01234567&amp;9\","
         "\nhttp://l/\n",
         {"0123456789abcdef0123&6789abcdef0123456789abcdef01234567&9|Other|http://l/|"
          "http://l/0123456&89abcde|&.uk|-|-|-|0|UK|"}},
        {"a group written alike is one group, escaped or not",
         "#EXTINF:-1 group-title=\"UK | A &amp; B\",1\nu1\n#EXTINF:-1 group-title=\"X\",2\nu2\n"
         "#EXTINF:-1 group-title=\"UK | A & B\",3\nu3\n#EXTINF:-1 group-title=\"UK | A &amp; "
         "B\",4\n"
         "u4\n",
         {"1|UK | A & B|u1|-|-|-|-|-|0|UK|", "2|X|u2|-|-|-|-|-|0|-|",
          "3|UK | A & B|u3|-|-|-|-|-|0|UK|", "4|UK | A & B|u4|-|-|-|-|-|0|UK|"}},
        {"an unterminated value ends the pairs but not the title before it",
         "#EXTINF:-1 tvg-id=\"a.fr\" group-title=\"G, H\nu1\n#EXTINF:-1 a, tvg-id=\"b\nu2\n",
         {"|Other|u1|-|a.fr|-|-|-|0|FR|", "tvg-id=\"b|Other|u2|-|-|-|-|-|0|-|"}},
        {"the last comma outside quotes may come before the values",
         "#EXTINF:-1,Name tvg-id=\"a,b.uk\" group-title=\"G\"\nu1\n"
         "#EXTINF:-1 tvg-name=\"N\",T," +
             std::string(70, 'x') + " tvg-id=\"" + std::string(60, 'y') + "\"\nu2\n",
         {"Name tvg-id=\"a,b.uk\" group-title=\"G\"|G|u1|-|a,b.uk|-|-|-|0|UK|",
          std::string(70, 'x') + " tvg-id=\"" + std::string(60, 'y') + "\"|Other|u2|-|" +
              std::string(60, 'y') + "|-|-|-|0|-|"}},
        {"values across 64-byte steps and a line longer than a kilobyte",
         "#EXTINF:-1 tvg-logo=\"http://l/" + std::string(1100, 'p') +
             "\" tvg-id=\"a.es\" GROUP-TITLE=\"" + std::string(63, 'g') +
             "\",L\nu1\n"
             "#EXTINF:-1 tvg-logo=\"http://l/" +
             std::string(50, 'q') + "\" tvg-id=\"b.pt\" tvg-chno=\"" + std::string(64, '7') +
             "\",M\nu2\n",
         {"L|" + std::string(63, 'g') + "|u1|http://l/" + std::string(1100, 'p') +
              "|a.es|-|-|-|0|ES|",
          "M|Other|u2|http://l/" + std::string(50, 'q') + "|b.pt|" + std::string(64, '7') +
              "|-|-|0|PT|"}},
        {"quotes, escapes and keys in a line's first and last sixteen bytes",
         "#EXTINF:0,Short\nu1\n#EXTINF:-1 tvg-id=\"a.uk\",T\nu2\n"
         "#EXTINF:-1 tvg-name=\"N&amp;M\"\nu3\n#EXTINF:tvg-id=\"a.es\",Y\nu4\n",
         {"Short|Other|u1|-|-|-|-|-|0|-|", "T|Other|u2|-|a.uk|-|-|-|0|UK|",
          "N&M|Other|u3|-|-|-|-|-|0|-|", "Y|Other|u4|-|a.es|-|-|-|0|ES|"}},
        {"a BOM before the header, CR line ends and a repeated entry",
         "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1 tvg-id=\"a.it\",A\r\nu1\r\n#EXTINF:-1 "
         "tvg-id=\"a.it\",A\r\n"
         "u1\r\n",
         {"A|Other|u1|-|a.it|-|-|-|0|IT|"}},
    };
    // The same full comparison as for the first table. These rows depend on exact byte positions,
    // so changing the length of a text can make its row stop covering the case it describes.
    for (const auto& c : cases)
        EXPECT_EQ(read(c.text), c.channels) << c.what;
}

// Repeats spread through a long list: the first of each url and name stays (its number tells
// which), in list order, and the same url under another name is another channel.
// The reader tries each line's keys as the line before named them, place by place: a line
// read after others gives the channel it gives alone, whatever stands where the last line's
// key stood (another key, a longer one, the key in capitals, without its quote, after a wide
// space, at the line's end).
TEST(M3u, ALineReadsAloneAsAfterItsNeighbours) {
    // The first line sets the usual order of keys, and the later ones depart from it in one place
    // or another: tvg-names is longer than tvg-name, two keys swap places, one is in capitals, one
    // value has no quotes, another never ends. The order of the list therefore matters, since each
    // line is read with the one before it as its neighbour.
    const std::vector<std::string> lines = {
        "#EXTINF:-1 tvg-id=\"a.uk\" tvg-name=\"N\" tvg-logo=\"http://l\" group-title=\"G\",T",
        "#EXTINF:-1 tvg-id=\"b.uk\" tvg-names=\"X\" tvg-name=\"M\" group-title=\"H\",",
        "#EXTINF:-1 tvg-id=\"c.uk\" tvg-logo=\"http://m\" tvg-name=\"O\" group-title=\"I\",U",
        "#EXTINF:-1 tvg-id=\"d.uk\" TVG-LOGO=\"http://n\" tvg-name=P group-title=\"J\",V",
        "#EXTINF:-1 tvg-id=\"e.uk\" tvg-logo=\"http://o\" tvg-name=\"Q\" group-title=\"K",
        "#EXTINF:-1 tvg-id=\"f.uk\"\u00a0tvg-logo=\"http://p\" tvg-name=\"R\",W",
        "#EXTINF:-1 tvg-id=\"g.uk\" tvg-logo=\"http://q\" tvg-name=\"S\" group-title=",
        "#EXTINF:-1 tvg-id=\"h.uk\" tvg-logo=\"http://r\"tvg-name=\"T\" group-title=\"L\",X",
        "#EXTINF:-1 tvg-id=\"i.uk\" tvg-logo=\"http://s\" tvg-name=\"U\" group-title=\"M\",Y",
    };
    // The same entries go two ways: joined into one text that is read once, and one by one through
    // a new call of read(), where nothing came before.
    std::string all;
    Lines alone;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The index in the address keeps the entries distinct, so none can be dropped as a repeat
        // of another when they are read together.
        const auto entry = lines[i] + "\nhttp://s/" + std::to_string(i) + "\n";
        all += entry;
        const auto one = read(entry);
        // one[0] is used next, so anything but a single channel has to stop the test here.
        ASSERT_EQ(one.size(), 1u) << i;
        alone.push_back(one[0]);
    }
    // This proves only that both ways agree. What the attributes themselves should give is settled
    // by the tables above, not here.
    EXPECT_EQ(read(all), alone);
}

// A repeat is an entry whose url and name both came before. Its number plays no part in that,
// which lets tvg-chno tell which of the repeats was kept.
TEST(M3u, RepeatedEntriesOfALongPlaylistKeepTheFirst) {
    std::string text = "#EXTM3U\n";
    for (int i = 0; i < 3000; ++i)
        text += fmt::format("#EXTINF:-1 tvg-chno=\"{}\",{}{}\nhttp://s/{}\n", i,
                            i < 2000 ? "N" : "M", i % 1000, i % 1000);
    const auto read = parse_m3u(text, "s1");
    // 3000 entries less the 1000 repeats. The loop below indexes up to 1999, so a shorter list
    // must end the test first.
    ASSERT_EQ(read.channels.size(), 2000u);
    for (int k = 0; k < 2000; ++k) {
        const int i = k < 1000 ? k : k + 1000;
        const auto& c = read.channels[static_cast<std::size_t>(k)];
        EXPECT_EQ(c.number(), std::to_string(i)) << k;
        EXPECT_EQ(c.name(), fmt::format("{}{}", i < 2000 ? "N" : "M", i % 1000)) << k;
        EXPECT_EQ(c.url(), fmt::format("http://s/{}", i % 1000)) << k;
    }
}

// An id is the source's id, a colon and the first 12 hex digits of the SHA-256 of url, "|" and
// name. The url comes first in the hashed text; swapping the two or changing the bar would change
// the id of every channel.
TEST(M3u, IdsComeFromTheSourceAndTheHashOfUrlAndName) {
    auto read = parse_m3u("#EXTINF:-1,CNN\nhttp://s/1\n", "s0123456789ab");
    ASSERT_EQ(read.channels.size(), 1u);
    EXPECT_EQ(read.channels[0].id(),
              "s0123456789ab:" + digest::sha256_hex("http://s/1|CNN").substr(0, 12));
    // Stored records keep ids: the same line gives the same id whatever computes the hash.
    EXPECT_EQ(read.channels[0].id(), "s0123456789ab:0e6c3548df3b");
    // The source id can also be asked for alone, without cutting it out of the channel's id.
    EXPECT_EQ(read.channels[0].sourceId(), "s0123456789ab");
}

TEST(M3u, GuideAddressesOfTheHeader) {
    // Three attributes can carry guide addresses. One value may hold several, parted by commas
    // with blanks around them, and the ftp address is left out because only http and https ones
    // are taken.
    auto read = parse_m3u("#EXTM3U x-tvg-url=\"http://a/1.xml, https://b/2.xml\" "
                          "url-tvg=\"ftp://c\" tvg-url=\"http://d\"\n",
                          "s0123456789ab");
    EXPECT_EQ(read.guide_urls, (Lines{"http://a/1.xml", "https://b/2.xml", "http://d"}));
    // A second header's map replaces the first for the channels' defaults.
    auto twice = parse_m3u("#EXTM3U catchup-days=\"4\"\n#EXTM3U\n#EXTINF:-1,A\nu\n", "s1");
    // The entry's address is just "u": the reader asks for no scheme in a channel's URL, only in
    // logos and guide addresses.
    ASSERT_EQ(twice.channels.size(), 1u);
    EXPECT_EQ(twice.channels[0].catchupDays(), 0);
}

TEST(M3u, WhatCountsAsAPlaylist) {
    struct Case {
        std::string text;
        bool playlist;
    };
    // #EXTM3U counts only at the start of the text, where blanks and line breaks may come before
    // it; on a second line after other text it does not. #EXTINF counts even in the middle of a
    // line.
    const Case cases[] = {
        {"  \n\t#EXTM3U\n", true}, {"junk\nmore #EXTINF here\n", true},
        {"<html>", false},         {"", false},
        {"x\n#EXTM3U\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_m3u(c.text, "s1").playlist, c.playlist) << c.text;
}

TEST(M3u, ReadingInPiecesGivesTheSameChannels) {
    // The text has what a cut can split: CRLF line ends, and the two bytes of Ä. Its last line has
    // no line feed, so that entry is complete only once the reader is told that the text has
    // ended.
    const std::string text =
        "#EXTM3U x-tvg-url=\"http://g\"\r\n#EXTINF:-1 tvg-id=\"a.de\" group-title=\"DE: X\",Ä\r\n"
        "#EXTVLCOPT:http-referer=r\r\nhttp://s/1|A=b\r\n#EXTINF:-1,B\r\nhttp://s/2";
    // The reference is the same text read in one call, so this test checks agreement between the
    // two ways, not the values.
    const auto whole = parse_m3u(text, "s1");
    // The length told up front (none, the true one, a wrong one) only sizes the room.
    for (std::size_t expected : {std::size_t{0}, text.size(), std::size_t{1}, std::size_t{1} << 16})
        for (std::size_t step : {1u, 2u, 7u, 64u}) {
            // A new reader for each pair of length and step, because lines, header and channels
            // gathered in one run would leak into the next.
            M3uReader reader("s1");
            // 0 stands for not calling expect() at all. The call comes before the first piece, as
            // the length is a hint for what is still to be read.
            if (expected) reader.expect(expected);
            // substr() shortens the last piece by itself, so the step need not divide the length.
            // With a step of 64 a piece can hold several line ends, with 1 it holds a single byte.
            for (std::size_t at = 0; at < text.size(); at += step)
                reader.feed(std::string_view(text).substr(at, step));
            const auto pieces = reader.finish();
            // The loop below indexes both lists with one counter, so their sizes must agree first.
            ASSERT_EQ(pieces.channels.size(), whole.channels.size()) << step << " " << expected;
            for (std::size_t i = 0; i < whole.channels.size(); ++i)
                EXPECT_EQ(describe(pieces.channels[i]), describe(whole.channels[i]))
                    << step << " " << expected;
            // The guide address stands in the first line, which the small steps cut many times
            // over.
            EXPECT_EQ(pieces.guide_urls, whole.guide_urls);
            EXPECT_TRUE(pieces.playlist);
        }
}

// Whether a line is ASCII comes from the search for its end, many bytes a load: a byte past
// ASCII anywhere before the line feed still sends the line through the UTF-8 check, and one
// straight after the line feed belongs to the next line alone. Short and long names (the short
// ones are copied in one fixed step).
TEST(M3u, InvalidUtf8AnywhereInALine) {
    for (const std::size_t size : {20u, 100u})
        for (const std::size_t at :
             {0u, 1u, 14u, 15u, 16u, 17u, 19u, 31u, 32u, 33u, 47u, 63u, 64u, 65u, 99u}) {
            // The list of places serves both sizes. For 20 the places from 31 up lie past the name
            // and are skipped, which leaves 7 of the 15.
            if (at >= size) continue;
            std::string name(size, 'n');
            // A lone E9 byte opens a three-byte sequence in UTF-8, and neither an "n" nor a line
            // feed can continue it, so it is invalid wherever it stands. In the last place of the
            // name it sits right before the line feed.
            name[at] = '\xe9';
            // "#EXTINF:-1," takes 11 bytes, so place 0 of the name is byte 11 of its line. The
            // second entry has a bad byte of its own, to show that lines after a repaired one are
            // still checked.
            const std::string text = "#EXTINF:-1," + name + "\nhttp://s/1\n#EXTINF:-1,\xe9x\nu2";
            const auto got = parse_m3u(text, "s0123456789ab").channels;
            ASSERT_EQ(got.size(), 2u) << size << " " << at;
            // replace() changes name itself, turning one byte into the three of U+FFFD. That is
            // fine only because text was built before and name is made anew in each round.
            EXPECT_EQ(got[0].name(), name.replace(at, 1, "\xEF\xBF\xBD")) << size << " " << at;
            EXPECT_EQ(got[1].name(), "\xEF\xBF\xBDx") << size << " " << at;
            EXPECT_EQ(got[1].url(), "u2");
        }
}

TEST(M3u, CountryGuess) {
    using O = std::optional<std::string_view>;
    // The three hints the guess may use, then the code it should give; {} stands for an absent
    // hint or for no code.
    struct Case {
        std::string_view group;
        O country, tvg_id;
        std::optional<std::string> code;
    };
    // The group's prefix comes first, then the country attribute, then the ending of tvg-id: "DE:
    // X" with "fr" and "a.us" gives DE, while "Other" with the unusable "x" falls through to US.
    // The prefix needs a bar or colon after it and may stand in brackets. From a list such as
    // "can,us" the first item counts. usa, can and gb become US, CA and UK, but fra stays FRA. An
    // ending of tvg-id must have two letters, so "cnn.usa" gives nothing, and "é1" passes because
    // characters are counted, not bytes.
    const Case cases[] = {
        {"UK | Sports", {}, {}, "UK"},    {"usa: News", {}, {}, "US"},
        {"(CA)| Kids", {}, {}, "CA"},     {" ((gb ) : x", {}, {}, "UK"},
        {"(gb ) ) : x", {}, {}, {}},      {"Sports | UK", {}, {}, {}},
        {"(UK) Sports", {}, {}, {}},      {"ABCD | x", {}, {}, {}},
        {"Other", "de", {}, "DE"},        {"Other", "can,us", {}, "CA"},
        {"Other", "fra;x", {}, "FRA"},    {"Other", "Deutschland", {}, {}},
        {"Other", {}, "bbcone.uk", "UK"}, {"Other", {}, "a.b.gb ", "UK"},
        {"Other", {}, "cnn.usa", {}},     {"Other", {}, "nodot", {}},
        {"Other", "é1", {}, "É1"},        {"DE: X", "fr", "a.us", "DE"},
        {"Other", "x", "a.us", "US"},
    };
    // The hints are printed with "-" for an absent one, since the rows have no description to name
    // them.
    for (const auto& c : cases)
        EXPECT_EQ(guess_channel_country(c.group, c.country, c.tvg_id), c.code)
            << c.group << " " << c.country.value_or("-") << " " << c.tvg_id.value_or("-");
}

TEST(M3u, AttributesAndCaseMapping) {
    // Keys are lowered before they are stored, so A and a are one key and the later value, 2,
    // wins. Blank, comma and colon all part the pairs, and "#EXTINF:-1" has no "=" and gives none.
    // Lowering covers letters past ASCII too, as Ü shows.
    EXPECT_EQ(parse_attributes("#EXTINF:-1 A=\"1\" a=\"2\",x=\"3\":Ü-K=\"4\""),
              (Attributes{{"a", "2"}, {"x", "3"}, {"ü-k", "4"}}));
    // The ISO code for the United Kingdom is GB, but both spellings must end up as the one code
    // UK, or its channels would fall into two countries.
    EXPECT_EQ(country_code("gb"), "UK");
    EXPECT_EQ(upper("straße"), "STRASSE"); // full mapping: one letter may become two
}

} // namespace
} // namespace vt::livetv
