// Cue times of SubRip, WebVTT and Advanced SubStation texts, the timestamps, and the bytes of a
// downloaded file turned into text (UTF-16 with its mark included).
#include "subtitles/cues.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vt::subsync {
namespace {

// Writes the cues as start-end pairs with a space between them, such as "1-4 5-6", so a whole list
// is compared, order included, and a failure is readable. Two %g numbers take at most 13
// characters each, well within the buffer.
std::string spans(const std::vector<CueSpan>& cues) {
    std::string out;
    for (const auto& c : cues) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%g-%g", out.empty() ? "" : " ", c.start, c.end);
        out += buf;
    }
    return out;
}

TEST(SubtitleCues, Timestamps) {
    // Two or three parts are needed, and each is read as a number of its own, sign and exponent
    // included: "+1:-30" is 60 - 30 = 30, and "1e1:00" is 10 * 60 = 600. Spaces around the whole
    // are allowed but not inside it, and inf and nan are refused.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"00:01:02,500", 62.5},   {"0:01:02.50", 62.5},     {"01:02.5", 62.5},
        {" 1:00:00 ", 3600},      {"62.5", std::nullopt},   {"1:2:3:4", std::nullopt},
        {"", std::nullopt},       {"a:01", std::nullopt},   {"00:01 .5", std::nullopt},
        {"+1:-30", 30},           {"1e1:00", 600},          {"00:inf", std::nullopt},
        {"00:nan", std::nullopt}, {"00::01", std::nullopt}, {"00:01,5,5", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        const auto got = parse_timestamp(text);
        ASSERT_EQ(got.has_value(), seconds.has_value()) << '"' << text << '"';
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *seconds) << '"' << text << '"';
        }
    }
}

TEST(SubtitleCues, SubRipWebVttAndSubStation) {
    // Out of order on purpose: the result is sorted by start, and cues with the same start keep
    // their order in the file, so 5-6 stays before 5-5.5. Cues 4 to 6 drop out, as their end is
    // equal to the start, before it, or absent.
    const std::string srt = "1\n00:00:05,000 --> 00:00:06,000\nFive\n\n"
                            "2\n00:00:01,000 --> 00:00:04,000 X1:40 X2:600\nOne\n\n"
                            "3\n00:00:07,000-->00:00:09,000\nSeven\n\n"
                            "4\n00:00:10,000 --> 00:00:10,000\nEmpty\n\n"
                            "5\n00:00:12,000 --> 00:00:11,000\nBackwards\n\n"
                            "6\n00:00:13,000 --> \nNo end\n\n"
                            "7\n00:00:05,000 --> 00:00:05,500\nSame start, later in the file";
    struct Case {
        const char* what;
        std::string text;
        const char* cues;
    };
    std::string crlf;
    for (char c : srt)
        c == '\n' ? crlf += "\r\n" : crlf += c;
    // A Dialogue: line or an [Events] heading makes the whole text count as SubStation, so SubRip
    // times beside it give nothing. In the SubStation case the sign, song and karaoke styles are
    // left out, Design among them, while Italics stays; the line that stops after its style and
    // the Comment line are skipped too.
    const Case cases[] = {
        {"SubRip", srt, "1-4 5-6 5-5.5 7-9"},
        {"with CRLF and two marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + crlf, "1-4 5-6 5-5.5 7-9"},
        {"a lone CR stays in its line", "00:00:01,000 --> 00:00:02,000\r\r\n", "1-2"},
        {"a CR inside the start", "00:00\r:01,000 --> 00:00:02,000\n", ""},
        {"WebVTT", "WEBVTT\n\nNOTE a note\n\n00:01.000 --> 00:04.000 align:start\nHi\n", "1-4"},
        {"no-break space ends the word", "00:00:01,000 --> 00:00:02,000\xC2\xA0line:0\n", "1-2"},
        {"SubRip with a Dialogue: text line",
         "1\n00:00:01,000 --> 00:00:02,000\nDialogue: what a line\n", ""},
        {"[Events] but SubRip lines", "[Events]\n00:00:01,000 --> 00:00:02,000\n", ""},
        {"SubStation",
         "[Script Info]\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
         "MarginV, Effect, Text\n"
         "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hello, world\n"
         "Dialogue: 0,0:00:03.00,0:00:04.00,Signs,,0,0,0,,Sign\n"
         "Dialogue: 0,0:00:03.00,0:00:04.00,OP Song,,0,0,0,,Song\n"
         "Dialogue: 0,0:00:03.00,0:00:04.00,Karaoke-ED,,0,0,0,,Karaoke\n"
         "Dialogue: 0,0:00:03.00,0:00:04.00,Design,,0,0,0,,Design\n"
         "Dialogue: 0,0:00:05.00,0:00:06.00,Italics,,0,0,0,,Italic\n"
         "Dialogue: 0,0:00:07.00,0:00:08.00,Default\n"
         "Comment: 0,0:00:09.00,0:00:10.00,Default,,0,0,0,,Comment\n"
         "Dialogue: 0,0:00:00.50,0:00:00.75,Default,,0,0,0,,Earlier, last in the file",
         "0.5-0.75 1-2.5 5-6"},
        {"Dialogue: without [Events]", "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,x",
         "1-2"},
        {"nothing usable", "just some words\nand more", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spans(read_cue_times(c.text)), c.cues) << c.what;
}

// Each UTF-16 unit of text in the byte order asked, after its mark.
std::string utf16(std::u16string_view text, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t unit : text) {
        // For U+00E9 the low byte is E9 and the high byte 00; little-endian puts E9 first.
        const char low = char(unit & 0xFF), high = char(unit >> 8);
        little ? (out += low, out += high) : (out += high, out += low);
    }
    return out;
}

TEST(SubtitleCues, BytesToText) {
    const std::string srt = "1\n00:00:01,000 --> 00:00:02,500\nH\xC3\xA9llo\n";
    // The same text as srt above in UTF-16 units, so its conversion must give exactly the bytes of
    // srt.
    const std::u16string wide = u"1\n00:00:01,000 --> 00:00:02,500\nH\u00e9llo\n";
    for (bool little : {true, false}) {
        // Equality with srt also shows that the byte order mark is gone from the result.
        EXPECT_EQ(subtitle_text(utf16(wide, little)), srt) << little;
        EXPECT_EQ(spans(read_cue_times(subtitle_text(utf16(wide, little)))), "1-2.5") << little;
    }
    // A cut-off last unit is replaced, the rest kept.
    EXPECT_EQ(subtitle_text(utf16(wide, true) + "x"), srt + "\xEF\xBF\xBD");
    // Latin-1: the times survive, the é becomes U+FFFD.
    const std::string latin = "1\n00:00:01,000 --> 00:00:02,500\nH\xE9llo\n";
    // In UTF-8 the byte E9 would open a sequence of three, but the l after it can't continue one.
    // Only that single byte is replaced, and no letter after it is lost.
    EXPECT_EQ(subtitle_text(latin), "1\n00:00:01,000 --> 00:00:02,500\nH\xEF\xBF\xBDllo\n");
    EXPECT_EQ(spans(read_cue_times(subtitle_text(latin))), "1-2.5");
}

} // namespace
} // namespace vt::subsync
