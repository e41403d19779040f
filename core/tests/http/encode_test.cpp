/*
 * Calls the client's text helpers directly, with no server, and compares their results with
 * literal values. The encoder and redaction tests work from tables whose input is printed on
 * failure, so a broken row names itself. The JSON tests share one bracket builder and pin down
 * both the depth limit and the exact error sentence. The last test covers the step after parsing,
 * where a reply's status and body become a value or an error.
 */
#include "http/client.h"

#include <gtest/gtest.h>

namespace vt::http {
namespace {

TEST(HttpEncoders, FormAndPathTables) {
    struct Case {
        std::string_view text, form, path;
    };
    // The columns differ for space, "~", ":" and "!'()": a form writes a space as "+", a path as
    // "%20". Both escape "/", so a slash inside a value cannot start a new path segment. The row
    // with an explicit length keeps its NUL byte, which a plain literal would end at.
    const Case cases[] = {
        {"a b", "a+b", "a%20b"},
        {"&", "%26", "%26"},
        {"=", "%3D", "%3D"},
        {"/", "%2F", "%2F"},
        {"~", "%7E", "~"},
        {":", "%3A", ":"},
        {"*", "*", "*"},
        {"!'()", "%21%27%28%29", "!'()"},
        {"-._", "-._", "-._"},
        {"é", "%C3%A9", "%C3%A9"},
        {"+%", "%2B%25", "%2B%25"},
        {"Az09", "Az09", "Az09"},
        {"", "", ""},
        {std::string_view("\0\n", 2), "%00%0A", "%00%0A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(form_encode(c.text), c.form) << c.text;
        EXPECT_EQ(encode_path(c.text), c.path) << c.text;
    }
}

TEST(HttpEncoders, FormPairsKeepOrder) {
    // Key and value are encoded separately before the joining "=" goes in, so "a&b" with "x=y"
    // yields one unescaped "=".
    EXPECT_EQ(encode_form_pairs({{"q", "a b"}, {"page", "2"}, {"a&b", "x=y"}}),
              (std::vector<std::string>{"q=a+b", "page=2", "a%26b=x%3Dy"}));
    EXPECT_TRUE(encode_form_pairs({}).empty());
}

TEST(HttpRedact, HidesKeysAndTokens) {
    struct Case {
        std::string_view text, redacted;
    };
    // Parameter names match whole and in either case: KEY is hidden, while monkey and keys stay. A
    // value ends at "&" or "#". After a live or timeshift segment up to two segments are masked,
    // so a lone user name is covered too.
    const Case cases[] = {
        {"https://x/a?api_key=S3CRET&page=2", "https://x/a?api_key=***&page=2"},
        {"https://x/a?page=2&KEY=abc#frag", "https://x/a?page=2&KEY=***#frag"},
        {"https://x/a?apikey=abc", "https://x/a?apikey=***"},
        {"u?token=t1&access_token=t2&refresh_token=t3",
         "u?token=***&access_token=***&refresh_token=***"},
        {"Authorization: Bearer abc.def", "Authorization: Bearer ***"},
        {"https://x/a?monkey=1&keys=2", "https://x/a?monkey=1&keys=2"},
        {"no secrets here", "no secrets here"},
        {"http://h/player_api.php?username=u%20s&password=p@ss&action=x",
         "http://h/player_api.php?username=***&password=***&action=x"},
        {"http://h:8080/live/user/pa%2Fss/42.ts", "http://h:8080/live/***/***/42.ts"},
        {"http://h/timeshift/u/p/60/2024-05-01:12-00/42.ts",
         "http://h/timeshift/***/***/60/2024-05-01:12-00/42.ts"},
        {"http://h/live/u", "http://h/live/***"},
        {"http://h/alive/u/p/1.ts", "http://h/alive/u/p/1.ts"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redact(c.text), c.redacted) << c.text;
}

// nested(2) is "[[]]", so the argument equals the depth.
std::string nested(int levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST(HttpJson, ParseIsCappedAt128Levels) {
    EXPECT_TRUE(parse_json(nested(128)).has_value());
    EXPECT_FALSE(parse_json(nested(129)).has_value());
    EXPECT_FALSE(parse_json(std::string(100000, '{')).has_value());
    // Brackets inside strings do not count.
    EXPECT_TRUE(parse_json("[\"" + std::string(300, '[') + "\"]").has_value());
    // Keys keep the order of the text.
    EXPECT_EQ(parse_json(R"({"b":1,"a":2})")->begin().key(), "b");
    const auto bad = parse_json("<html>");
    // Stops the test here on success, because error() may only be read when there is no value.
    ASSERT_FALSE(bad.has_value());
    EXPECT_FALSE(bad.error().starts_with("[json.exception"));
}

// What a body gives, whichever road the parse takes: the value as compact text, or the
// refusal's sentence.
TEST(HttpJson, EachBodyGivesItsValueOrItsOwnSentence) {
    struct Case {
        std::string body, gives;
    };
    const std::string deep = "the JSON text is nested more than 128 levels deep";
    // Column 8 in the last row comes from the repaired text: bracket, quote, three bytes, quote,
    // comma, then the brace. Counted on the raw bytes it would be 6.
    const Case cases[] = {
        {R"({"a":[1,"é"]})", R"({"a":[1,"é"]})"},
        {nested(128), nested(128)},
        {nested(129), deep},
        // A fault before the depth is reached still reads as the depth.
        {"x" + nested(129), deep},
        {nested(129) + "x", deep},
        // Latin-1 inside a string is repaired; in a deep body the depth is what is said.
        {"[\"caf\xE9\"]", "[\"caf\xEF\xBF\xBD\"]"},
        {"[\"\xE9\"," + nested(129) + "]", deep},
        {"[1] [2]", "parse error at line 1, column 5: syntax error while parsing value - "
                    "unexpected '['; expected end of input"},
        // The repaired text is the one judged: its column counts U+FFFD's three bytes.
        {"[\"\xE9\",}", "parse error at line 1, column 8: syntax error while parsing value - "
                        "unexpected '}'; expected '[', '{', or a literal"},
    };
    for (const auto& c : cases) {
        const auto got = parse_json(c.body);
        EXPECT_EQ(got ? got->dump() : got.error(), c.gives) << c.body;
    }
}

TEST(HttpRules, UnicodeBlankBodiesAreNull) {
    // No-break and ideographic spaces count as blank just like ASCII whitespace; one letter after
    // them makes the body a failed parse.
    EXPECT_EQ(judge_reply(200, "\u00a0\u3000 \r\n").value(), Json(nullptr));
    EXPECT_FALSE(judge_reply(200, "\u00a0x").has_value());
}

} // namespace
} // namespace vt::http
