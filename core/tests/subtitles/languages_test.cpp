// The language names of the subtitle list and its same-language test.
#include "subtitles/languages.h"

#include <gtest/gtest.h>

namespace vt::subtitles {
namespace {

// Runs tables of codes and names through language_name and same_language, so trimming, ignored
// letter case and the handling of unknown text are each pinned by a row. Text outside the table
// comes back trimmed but otherwise as written.
TEST(SubtitleLanguages, DisplayNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"en", "English"},
        {"ENG", "English"},
        {" Sv ", "Swedish"},
        {"pt", "Portuguese"},
        {"por", "Portuguese"},
        {"pob", "Portuguese (Brazil)"},
        {"PT-BR", "Portuguese (Brazil)"},
        {"spl", "Spanish"},
        {"slk", "Slovak"},
        {"fas", "Persian"},
        {"zho", "Chinese"},
        {" xx ", "xx"},
        {"Klingon", "Klingon"},
        {"english", "english"},
        {"", ""},
        {"  ", ""},
    };
    // The quotes in the message keep a row of spaces apart from the empty one.
    for (const auto& [code, name] : cases)
        EXPECT_EQ(language_name(code), name) << '"' << code << '"';
}

TEST(SubtitleLanguages, SameLanguage) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // "english" equals "en" here although language_name hands "english" back unchanged. An empty
    // side makes the pair differ, even against another empty text.
    const Case cases[] = {
        {"en", "eng", true},   {"ENG", "English", true}, {"english", "en", true},
        {" Sv ", "swe", true}, {"pob", "por", false},    {"pt-br", "pob", true},
        {"", "", false},       {"", "eng", false},       {"eng", "", false},
        {" ", " ", true}, // a text of spaces is not empty
        {"xx", "XX", true},    {"fr", "de", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(same_language(c.a, c.b), c.same) << '"' << c.a << "\" \"" << c.b << '"';
}

} // namespace
} // namespace vt::subtitles
