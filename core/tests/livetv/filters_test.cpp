// The country list and the filters over channels read from playlists made here: counts and their
// order, the shown countries, and the English-only heuristic's words, marks, exception and
// scripts.
#include "livetv/filters.h"
#include "livetv/m3u.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace vt::livetv {
namespace {

// One entry a (group, name, tvg-country); an empty country writes no attribute.
struct Entry {
    std::string group, name, country;
};
std::vector<Channel> channels_of(const std::vector<Entry>& entries) {
    std::string text = "#EXTM3U\n";
    int n = 0;
    for (const auto& e : entries) {
        text +=
            fmt::format("#EXTINF:-1 group-title=\"{}\"{},{}\nhttp://s/{}\n", e.group,
                        e.country.empty() ? "" : " tvg-country=\"" + e.country + "\"", e.name, n++);
    }
    return parse_m3u(text, "s0123456789ab").channels;
}

std::vector<std::string> names(const std::vector<Channel>& channels) {
    std::vector<std::string> out;
    for (const auto& c : channels)
        out.emplace_back(c.name());
    return out;
}

TEST(LiveTvFilters, CountriesCountedAndShown) {
    std::vector<Entry> entries;
    for (int i = 0; i < 3; ++i)
        entries.push_back({"UK | Sports", fmt::format("uk{}", i), ""});
    for (int i = 0; i < 3; ++i)
        entries.push_back({"Films", fmt::format("us{}", i), "USA"});
    for (int i = 0; i < 5; ++i)
        entries.push_back({"(FR)| Kids", fmt::format("fr{}", i), ""});
    entries.push_back({"News", "none1", ""});
    entries.push_back({"Sports | UK", "none2", ""});
    auto channels = channels_of(entries);
    ASSERT_EQ(channels.size(), 13u);

    std::vector<std::string> counted;
    for (const auto& c : count_countries(channels))
        counted.push_back(fmt::format("{} {}", c.code, c.count));
    EXPECT_EQ(counted, (std::vector<std::string>{"FR 5", "UK 3", "US 3"}));

    auto all = channels;
    keep_shown_countries(all, {});
    EXPECT_EQ(all.size(), 13u);
    auto uk = channels;
    keep_shown_countries(uk, {"UK"});
    EXPECT_EQ(names(uk), (std::vector<std::string>{"uk0", "uk1", "uk2"}));
    // Codes are compared as stored: the chooser stores what the list offered.
    auto lower = channels;
    keep_shown_countries(lower, {"uk", "FR"});
    EXPECT_EQ(lower.size(), 5u);
}

TEST(LiveTvFilters, OtherLanguageMarks) {
    struct Case {
        std::string group, name;
        bool other;
    };
    const Case cases[] = {
        {"FR| Sports", "Sport 1", true},   // group word
        {"usa: News", "CNN", false},       //
        {"Films fr", "A", true},           // a lower-case group word
        {"LATIN", "A", true},              // only a group word
        {"News", "Latin Hits", false},     // LATIN isn't a name word
        {"Deportes", "A", false},          // DEPORTES marks only through the name
        {"News", "Deportes 1", true},      //
        {"News", "Canal (FR)", true},      // mark
        {"News", "Canal(ES)HD", true},     // marks are substrings
        {"Kids", "Teletoon HD", false},    // TELETOON isn't listed
        {"Kids", "Tele Toon", false},      // the exception pair
        {"Kids", "Tele 5", true},          // TELE without TOON
        {"Kids", "Tele", true},            // TELE at the end
        {"News", "TV5MONDE Europe", true}, //
        {"News", "Español Uno", true},     // upper-cased to ESPAÑOL
        {"News", "Espanol Uno", true},     //
        {"News", "Café TV", false},        // é lies below U+0370
        {"News", "Ελληνικά", true},        // Greek
        {"News", "Первый канал", true},    // Cyrillic
        {"News", "الجزيرة", true},         // Arabic
        {"News", "עברית", true},           // Hebrew
        {"News", "हिन्दी", true},           // Devanagari
        {"News", "ไทย", true},             // Thai
        {"News", "中文台", true},          // CJK
        {"News", "日本テレビ", true},      // Japanese
        {"News", "한국", true},            // Korean
        {"News", "BBC ★ ①", false},        // symbols and a circled digit aren't letters
        {"News", "BBC One", false},        //
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_other_language(c.group, c.name), c.other) << c.group << " / " << c.name;
}

TEST(LiveTvFilters, EnglishOnlyRemovesTheMarkedOnes) {
    std::vector<Entry> entries;
    for (int i = 0; i < 100; ++i)
        entries.push_back(i % 10 < 3 ? Entry{"Spanish", fmt::format("c{}", i), ""}
                                     : Entry{"News", fmt::format("c{}", i), ""});
    auto channels = channels_of(entries);
    ASSERT_EQ(channels.size(), 100u);
    EXPECT_EQ(keep_english(channels), 30u);
    ASSERT_EQ(channels.size(), 70u);
    EXPECT_EQ(channels[0].name(), "c3"); // order kept
}

TEST(LiveTvFilters, WordsAndCountryCodes) {
    EXPECT_EQ(split_words("  TV5-Monde, (FR)  Ünï ①2 "),
              (std::vector<std::string_view>{"TV5", "Monde", "FR", "Ünï", "①2"}));
    EXPECT_TRUE(split_words(" - ").empty());
    // Trimmed (wide spaces too), fully upper-cased (ß becomes SS), empty ones dropped.
    EXPECT_EQ(normalize_countries({" gb ", "", "us", "gb", "\u3000 ", "ß"}),
              (std::vector<std::string>{"GB", "US", "GB", "SS"}));
}

} // namespace
} // namespace vt::livetv
