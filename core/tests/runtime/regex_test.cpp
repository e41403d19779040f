// The regular-expression wrapper: Unicode rules, leftmost-first alternation, all matches, the
// limits that turn runaway backtracking into no match, and texts that are not UTF-8.
#include "runtime/regex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace vt;

namespace {

regex::Pattern compile(const char* p) {
    auto c = regex::Pattern::compile(p);
    EXPECT_TRUE(c) << c.error();
    return *c;
}

// Collects each match in order; returning true from the callback keeps the walk going, and every
// match is copied into a string of its own.
std::vector<std::string> all(const regex::Pattern& p, std::string text) {
    std::vector<std::string> out;
    p.each(regex::Subject::of(text), [&](const regex::Match& m) {
        out.emplace_back(m.whole());
        return true;
    });
    return out;
}

} // namespace

TEST(Regex, FollowsUnicodeRules) {
    std::string arabic_digits = "\xD9\xA3\xD9\xA4"; // ٣٤
    std::string text = "caf\xC3\xA9 " + arabic_digits;
    auto t = regex::Subject::of(text);
    EXPECT_TRUE(compile(R"(^\p{L}+\s\d+$)").found_in(t));
    EXPECT_TRUE(compile(R"((?i)CAFÉ)").found_in(t));
    // The closing \b holds only if é counts as a word character: under ASCII rules é and the space
    // after it would both be non-word, with no boundary between them.
    EXPECT_TRUE(compile(R"(\bcafé\b)").found_in(t));
    // \s covers Unicode white space, as the no-break space.
    std::string nbsp = "1\xC2\xA0h";
    EXPECT_TRUE(compile(R"(\d\sh)").found_in(regex::Subject::of(nbsp)));
}

TEST(Regex, TakesTheLeftmostMatchAndAlternativesInOrder) {
    auto p = compile("(ab|abc)");
    std::string text = "xabcab";
    auto m = p.search(regex::Subject::of(text));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->begin(), 1u);
    EXPECT_EQ(m->whole(), "ab");
    // The first match takes bytes 1 and 2, the search resumes at the c, which starts no match, and
    // finds the second "ab" at byte 4.
    EXPECT_EQ(all(p, text), (std::vector<std::string>{"ab", "ab"}));
    // In 345 the lookahead refuses "34" because 5 follows, so the search moves on one digit and
    // takes "45".
    EXPECT_EQ(all(compile(R"(\d{2}(?!\d))"), "12 345 67"),
              (std::vector<std::string>{"12", "45", "67"}));
}

TEST(Regex, GroupsThatTookNoPartAreAbsent) {
    auto p = compile("(a)|(b)");
    std::string text = "b";
    auto m = p.search(regex::Subject::of(text));
    ASSERT_TRUE(m);
    // Group 1 belongs to the alternative not taken and group 9 does not exist in the pattern; both
    // read as absent, not as empty text.
    EXPECT_FALSE(m->group(1));
    EXPECT_EQ(m->group(2), "b");
    EXPECT_FALSE(m->group(9));
}

TEST(Regex, EmptyMatchesStillAdvance) {
    // The text has four bytes but three characters, so stepping by bytes would give a fifth match,
    // inside é.
    EXPECT_EQ(all(compile("x*"), "ab\xC3\xA9").size(), 4u); // before a, b, é and at the end
}

TEST(Regex, RejectsPatternsThatDoNotCompile) {
    auto bad = regex::Pattern::compile("(unclosed");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("(unclosed"), std::string::npos);
}

TEST(Regex, RunawayBacktrackingCountsAsNoMatch) {
    // A run of n word characters can be split among the repeats in 2^(n-1) ways, and the final '!'
    // makes every split fail, so an unlimited search would not end in useful time.
    auto p = compile(R"(^(\w+\s?)*$)");
    std::string hostile(5000, 'a');
    hostile += '!';
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(p.found_in(regex::Subject::of(hostile)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    std::string fine = "a b c";
    EXPECT_TRUE(p.found_in(regex::Subject::of(fine)));
}

TEST(Regex, RepairsTextsThatAreNotUtf8) {
    std::string text = "S01E02 \xFF\xC3 1080p";
    auto t = regex::Subject::of(text);
    // FF never occurs in UTF-8, and C3 lacks its continuation byte; each becomes one U+FFFD, while
    // the space after C3 is kept.
    EXPECT_EQ(t.text(), "S01E02 \xEF\xBF\xBD\xEF\xBF\xBD 1080p");
    EXPECT_TRUE(compile(R"(\b1080p\b)").found_in(t));
    EXPECT_FALSE(regex::Subject::checked("\xFF"));
    EXPECT_TRUE(regex::Subject::checked("ok \xC3\xA9"));
}

TEST(Regex, ThreadsShareOnePattern) {
    auto p = compile(R"((?i)\bs(\d{1,2})e(\d{1,4})\b)");
    std::vector<std::thread> threads;
    std::vector<int> found(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            std::string text = "Show S0" + std::to_string(i % 10) + "E1" + std::to_string(i);
            for (int n = 0; n < 2000; ++n)
                if (auto m = p.search(regex::Subject::of(text));
                    m && m->group(2) == "1" + std::to_string(i))
                    ++found[i];
        });
    for (auto& t : threads)
        t.join();
    for (int f : found)
        EXPECT_EQ(f, 2000);
}
