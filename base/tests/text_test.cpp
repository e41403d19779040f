#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vt {
namespace {

TEST(Text, TrimsAndTellsBlankAcrossUnicodeSpace) {
    struct Case {
        std::string_view in, trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n\v\fa b\n", "a b"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},                 // no-break space, ideographic space
        {"\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\xAF", "x"}, // en quad, hair space, narrow nbsp
        {"\xE1\x9A\x80\xE2\x81\x9F\xC2\x85", ""},       // ogham, math space, next line
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},             // zero-width space is no White_Space
        {"x\xC2", "x\xC2"},                             // a cut sequence is left as it is
        {"\xE2\x82\xAC ", "\xE2\x82\xAC"},              // a sign sharing a space's lead byte
        {" \xC3\xA9", "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::trim(c.in), c.trimmed) << c.in;
        EXPECT_EQ(text::is_blank(c.in), c.trimmed.empty()) << c.in;
    }
}

TEST(Text, LowerCasesProtocolWords) {
    // ASCII lower-casing leaves every other byte as it is.
    EXPECT_EQ(text::ascii_lower("Content-TYPE É"), "content-type É");
    std::string word = "@AZ[`az{\xC9";
    text::ascii_lower_in_place(word);
    EXPECT_EQ(word, "@az[`az{\xC9"); // the bytes next to A-Z stay
    static_assert(text::ascii_lower('Q') == 'q' && text::ascii_lower('\xC9') == '\xC9');
    EXPECT_TRUE(text::iequals("HTTPS", "https"));
    EXPECT_TRUE(text::iequals("", ""));
    EXPECT_FALSE(text::iequals("https", "http"));
    EXPECT_FALSE(text::iequals("É", "é"));
}

TEST(Text, AsciiAlnumIsLettersAndDigitsOnly) {
    std::string passed;
    for (int b = 0; b < 256; ++b)
        if (text::is_ascii_alnum(static_cast<char>(b))) passed += static_cast<char>(b);
    EXPECT_EQ(passed, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Code points whose low byte is a letter or digit are not ASCII.
    for (const char32_t c : {U'\u0130', U'\u0161', U'\u0441', char32_t{0x10041}})
        EXPECT_FALSE(text::is_ascii_alnum(c)) << static_cast<std::uint32_t>(c);
}

// The ASCII fast path of utf8::valid must hand every non-ASCII byte to the sequence check,
// wherever it falls against the eight-byte steps.
TEST(Utf8Valid, SequencesAtEveryOffsetOfTheAsciiSteps) {
    for (std::size_t lead = 0; lead < 17; ++lead) {
        const std::string ascii(lead, 'a');
        for (const auto& [tail, ok] : std::vector<std::pair<std::string, bool>>{
                 {"", true},
                 {"\xC3\xA9", true},             // é
                 {"\xE2\x82\xAC tail", true},    // €
                 {"\xF0\x9F\x8E\xAE", true},     // a 4-byte character
                 {"\xC3", false},                // cut short
                 {"\xC3(", false},               // a lead without its continuation
                 {"\x80 and more bytes", false}, // a lone continuation byte
                 {"\xED\xA0\x80", false},        // a surrogate
             })
            EXPECT_EQ(utf8::valid(ascii + tail + ascii), ok) << lead << " " << tail;
    }
}

} // namespace
} // namespace vt
