// Channels and guides paired: the name key, the merge of several guides, each channel's guide
// key (id before name, a name only with programmes) and the channels whose guide says they
// closed.
#include "livetv/m3u.h"
#include "livetv/matching.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vt::livetv {
namespace {

// One channel per (tvg-id, name); an empty id gives none.
std::vector<Channel> channels(std::initializer_list<std::pair<std::string, std::string>> list) {
    // The channels come from the real reader rather than being put together by hand, so a name
    // given here must have no comma: the reader would keep only what follows the last one.
    std::string text = "#EXTM3U\n";
    // Numbers the addresses, so no entry can be taken for a repeat of an earlier one and dropped.
    int n = 0;
    for (const auto& [id, name] : list) {
        // Without an id the attribute is left out altogether, so tvgId() is absent rather than
        // empty.
        text += id.empty() ? "#EXTINF:-1," : fmt::format("#EXTINF:-1 tvg-id=\"{}\",", id);
        text += name + fmt::format("\nhttp://h/{}.ts\n", n++);
    }
    return parse_m3u(text, "s0123456789ab").channels;
}

std::vector<Program> titled(std::initializer_list<const char*> titles) {
    std::vector<Program> out;
    // The programmes follow each other without gaps, 0 to 1, 1 to 2 and so on; these tests look
    // only at titles and at how many there are.
    std::int64_t at = 0;
    for (const char* t : titles)
        out.push_back({t, std::nullopt, at, at + 1}), ++at;
    return out;
}

// Prints "name=key " for each channel, "-" where no guide was found. Every item ends in a blank,
// the last one too, so expected strings must end in one.
std::string keys_of(const std::vector<Channel>& list) {
    std::string out;
    for (const auto& c : list)
        out += std::string(c.name()) + "=" + c.guideKey.value_or("-") + " ";
    return out;
}

TEST(LiveTvNameKey, TheLettersAndDigitsWithoutPrefixOrQuality) {
    // A prefix of three letters goes (abc:def gives def), one of five stays (World: News gives
    // worldnews), and only the first prefix is cut: a|b:c gives bc. Quality words go wherever they
    // stand, so a name made of nothing else gives an empty key.
    const std::pair<const char*, const char*> cases[] = {
        {"UK: BBC One HD", "bbcone"},
        {"US | CNN", "cnn"},
        {"Sky Sports F1 FHD", "skysportsf1"},
        {"HEVC 4K Movies", "movies"},
        {"DE:Das Erste HD", "daserste"},
        {"World: News", "worldnews"},
        {"HD", ""},
        {"abc:def", "def"},
        {"abcdef:ghi", "abcdefghi"},
        {"a|b:c", "bc"},
        {":News", "news"},
        {"UK\uFF1ANews", "uknews"}, // a full-width colon only separates words
        {"FR: Télé Ünïcode UHD", "téléünïcode"},
        {"ΕΡΤ1 HD", "ερτ1"},
        {"Straße 1", "straße1"},
        {"hd sd 4k", ""},
        {"  -- ", ""},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(name_key(name), key) << name;
}

TEST(LiveTvMatching, IdFirstThenANameWithProgrammes) {
    auto list = channels({{"cnn.us", "CNN"},         // id known
                          {"gone.us", "US: CNN HD"}, // id unknown: the name finds c9
                          {"", "BBC One HD"},        // its name's guide id has no programmes
                          {"", "HD"},                // an empty key matches nothing
                          {"", "Other"}});
    GuideMap programmes;
    programmes["cnn.us"] = titled({"News"});
    programmes["c9"] = titled({"More news"});
    // Two traps: bbcone leads to an id that has no programmes, and the empty key has an entry that
    // the channel "HD" must not pick up.
    NameMap names{{"cnn", "c9"}, {"bbcone", "bbc1x"}, {"", "c9"}};
    match_guides(list, programmes, names);
    EXPECT_EQ(keys_of(list), "CNN=cnn.us US: CNN HD=c9 BBC One HD=- HD=- Other=- ");
}

TEST(LiveTvMatching, TheFirstGuideKeepsAnIdAndAKey) {
    GuideMap programmes;
    NameMap names;
    GuideMap first{{"x", titled({"First"})}};
    merge_guide(programmes, names, std::move(first), {{"cnn", "c1"}});
    // The second guide has more programmes for x, yet the first one's stay as they are: neither
    // replaced nor joined.
    GuideMap second{{"x", titled({"Second", "Longer"})}, {"y", titled({"Y"})}};
    merge_guide(programmes, names, std::move(second), {{"cnn", "c2"}, {"bbc", "b2"}});
    EXPECT_EQ(programmes.at("x").size(), 1u);
    EXPECT_EQ(programmes.at("x")[0].title, "First");
    EXPECT_EQ(programmes.size(), 2u);
    EXPECT_EQ(names, (NameMap{{"cnn", "c1"}, {"bbc", "b2"}}));
}

TEST(LiveTvMatching, AChannelClosesOnlyWhenEveryTitleSaysSo) {
    GuideMap programmes;
    programmes["shut"] = titled(
        {"This channel is NO LONGER AVAILABLE", "Channel Discontinued", "the channel has closed."});
    programmes["open"] = titled({"Channel discontinued", "News", "Channel has closed"});
    // "Every title says so" holds trivially for an empty list, so an id without programmes needs
    // its own rule: it does not count as closed.
    programmes["empty"] = {};
    const auto closed = find_dead_channels(programmes);
    EXPECT_EQ(closed, TextSet{"shut"});

    auto list = channels({{"shut", "A"}, {"open", "B"}, {"", "C"}, {"shut", "D"}});
    // With no names given, only ids can match. A and D share the closed guide and both go; C has
    // no guide key and stays.
    match_guides(list, programmes, {});
    remove_closed_channels(list, closed);
    EXPECT_EQ(keys_of(list), "B=open C=- ");
}

} // namespace
} // namespace vt::livetv
