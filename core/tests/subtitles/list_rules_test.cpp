// The subtitle list's rules on given answers: reading an item, the cap of six a language and
// the order with the preferred language first.
#include "subtitles/list.h"

#include <gtest/gtest.h>

namespace vt::subtitles {
namespace {

// Checks reading, capping, ordering and the choice of sources on hand-made entries, with no server
// involved. Entries are built through read_entry, so the ordering test works on the same shape the
// reading test pins, and order_entries then caps and sorts them. The result is flattened to one
// "lang/addon" string, so a single comparison covers both order and count. The result of
// read_entry is dereferenced unchecked, so a url passed in must not be blank; an empty one is
// replaced by an address made from the lang.
Json entry(const std::string& lang, const std::string& addon = "A", const std::string& url = "") {
    return *read_entry(Json{{"url", url.empty() ? "http://x/" + lang : url}, {"lang", lang}},
                       addon);
}

std::string langs(const Json& list) {
    std::string out;
    for (const auto& e : list)
        out += (out.empty() ? "" : ",") + e["lang"].get<std::string>() + "/" +
               e["addon"].get<std::string>();
    return out;
}

TEST(SubtitleListRules, ReadingAnItem) {
    struct Case {
        const char* item;
        const char* entry; // its dump, or "none"
    };
    // The dumps are compared as text, so the order of the keys counts too. " Sv " keeps its spaces
    // in lang while its name is looked up trimmed, but a lang of spaces alone becomes "". A number
    // as url is turned into text; null, an object or a blank url gives no entry.
    const Case cases[] = {
        {R"({"id":"1","url":"http://s/1.srt","lang":"eng"})",
         R"({"url":"http://s/1.srt","lang":"eng","language":"English","addon":"A"})"},
        {R"({"url":"http://s/2.srt","lang":" Sv "})",
         R"({"url":"http://s/2.srt","lang":" Sv ","language":"Swedish","addon":"A"})"},
        {R"({"url":"http://s/3.srt"})",
         R"({"url":"http://s/3.srt","lang":"","language":"","addon":"A"})"},
        {R"({"url":"http://s/4.srt","lang":"  "})",
         R"({"url":"http://s/4.srt","lang":"","language":"","addon":"A"})"},
        {R"({"url":7,"lang":"tlh"})", R"({"url":"7","lang":"tlh","language":"tlh","addon":"A"})"},
        {R"({"url":" ","lang":"eng"})", "none"},
        {R"({"url":null})", "none"},
        {R"({"url":{"a":1}})", "none"},
        {R"("http://s/5.srt")", "none"},
    };
    for (const auto& c : cases) {
        const auto got = read_entry(Json::parse(c.item), "A");
        EXPECT_EQ(got ? got->dump() : "none", c.entry) << c.item;
    }
}

TEST(SubtitleListRules, CapAndOrder) {
    std::vector<Json> eight_two;
    for (int i = 0; i < 8; ++i)
        eight_two.push_back(entry("eng", "A", "http://x/" + std::to_string(i)));
    // Ten entries in all: a French one amid the English and another at the end, so the cap must
    // count by language and not by neighbours. Six English and both French remain, which makes
    // eight.
    eight_two.insert(eight_two.begin() + 3, entry("fre"));
    eight_two.push_back(entry("fr"));
    const Json capped = order_entries(eight_two, "eng");
    ASSERT_EQ(capped.size(), 8u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(capped[i]["url"], "http://x/" + std::to_string(i));
    // "fre/A,fr/A" is 10 characters long. Both spellings are French, so they keep the order they
    // were given in.
    EXPECT_EQ(langs(capped).substr(langs(capped).size() - 10), "fre/A,fr/A");

    struct Case {
        const char* what;
        std::vector<Json> joined;
        std::string preferred;
        const char* order;
    };
    // The order strings show the raw lang, while sorting goes by the display name: "pob" comes
    // before "rus" because "Portuguese (Brazil)" precedes "Russian".
    const Case cases[] = {
        {"one language written three ways is preferred",
         {entry("fre"), entry("en"), entry("ENG"), entry("English")},
         "eng",
         "en/A,ENG/A,English/A,fre/A"},
        {"por prefers Portuguese, not Brazil's, which sorts under its name",
         {entry("pob"), entry("rus"), entry("por"), entry("pt")},
         "por",
         "por/A,pt/A,pob/A,rus/A"},
        {"no lang is never preferred, even with nothing preferred",
         {entry("eng"), entry(""), entry("ita")},
         "",
         "/A,eng/A,ita/A"},
        {"nothing preferred: by display name",
         {entry("spa"), entry("deu"), entry("ara")},
         "",
         "ara/A,deu/A,spa/A"},
        {"a code outside the table sorts as itself",
         {entry("zz"), entry("Zulu"), entry("eng")},
         "fre",
         "eng/A,Zulu/A,zz/A"},
        {"two add-ons: the first one's first in a language",
         {entry("eng", "A"), entry("fre", "A"), entry("eng", "B"), entry("fre", "B")},
         "fre",
         "fre/A,fre/B,eng/A,eng/B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(langs(order_entries(c.joined, c.preferred)), c.order) << c.what;
}

TEST(SubtitleListRules, Sources) {
    const std::vector<SubtitleSource> one = {{"http://a", "A"}};
    EXPECT_EQ(subtitle_sources(one, "tt1").size(), 1u);
    EXPECT_EQ(subtitle_sources(one, "tt1")[0].name, "A");
    // With no add-on given, only an id starting with "tt" gets the fallback; "t" and "" check ids
    // shorter than that prefix.
    EXPECT_EQ(subtitle_sources({}, "tt0111161")[0].name, "OpenSubtitles");
    EXPECT_TRUE(subtitle_sources({}, "kitsu:1").empty());
    EXPECT_TRUE(subtitle_sources({}, "t").empty());
    EXPECT_TRUE(subtitle_sources({}, "").empty());
}

} // namespace
} // namespace vt::subtitles
