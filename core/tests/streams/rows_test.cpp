// Stream rows, the quality filter, binge groups and the play answers.
#include "streams/play_answer.h"
#include "streams/quality.h"
#include "streams/rows.h"

#include "display/hwdecode.h"

#include <gtest/gtest.h>

using namespace vt;
using namespace vt::streams;

namespace {

// The default link is three spaces, not a missing one, so the tests using it also check that a
// blank link counts as none.
addons::Stream torrent(std::optional<std::string> url = "   ") {
    addons::Stream s;
    s.url = std::move(url);
    s.infoHash = "ABCDEF";
    return s;
}

// Only the add-on is set, so the other fields are written as null.
play::PlaySource source_of(std::string addon) {
    play::PlaySource s;
    s.addon = std::move(addon);
    return s;
}

} // namespace

TEST(IsPlayable, Rules) {
    auto s = torrent();
    // A hash without a debrid mark isn't enough while torrentDirect is off.
    EXPECT_FALSE(play::is_playable(s));
    // An unknown answer still lets the torrent be tried; only a definite false rules it out, as
    // the next step shows.
    s.debrid = media::DebridMark{std::nullopt, "TorBox", "TB"};
    EXPECT_TRUE(play::is_playable(s));
    s.debrid->cached = false;
    EXPECT_FALSE(play::is_playable(s));
    EXPECT_TRUE(play::is_playable(s, true)); // with torrentDirect on
    // A blank hash leaves nothing to play, so even a mark that says cached doesn't help.
    s.infoHash = " ";
    s.debrid->cached = true;
    EXPECT_FALSE(play::is_playable(s));
    // A real link is enough by itself, whatever the hash and the mark say.
    s.url = "https://x";
    EXPECT_TRUE(play::is_playable(s));
}

TEST(StreamRow, WritesEveryKeyInOrder) {
    auto s = torrent();
    // Unset texts are written as null rather than left out. With no language named in the text the
    // row counts as English with language 2.
    Json row = play::stream_row("0#3", "Torrentio", s, true, false);
    EXPECT_EQ(
        json::dump(row),
        R"({"key":"0#3","addonName":"Torrentio","name":null,"title":null,"description":null,"playable":false,)"
        R"("torrent":true,"debrid":null,"best":true,"lastUsed":false,"traits":{"qualityLabel":null,)"
        R"("sizeLabel":null,"hdr":false,"dolbyVision":false,"remux":false,"english":true,"language":2,"dub":false}})");
    // The hash is still there, but a link makes the row a direct one: torrent turns false and
    // playable true.
    s.url = "https://x";
    s.name = "Torrentio\n4k";
    // The traits come from the stream's texts: 2160p is shown as 4K, and the comma in 1,5 GB is
    // read as a decimal point. ITA makes the language 0 and english false.
    s.title = "Long.Way.2160p.DV.HDR.REMUX.ITA\n1,5 GB";
    s.description = "d";
    s.debrid = media::DebridMark{std::nullopt, "Real-Debrid", "RD"};
    row = play::stream_row("1#0", "A", s, false, true);
    EXPECT_EQ(row["playable"], true);
    EXPECT_EQ(row["torrent"], false);
    EXPECT_EQ(json::dump(row["debrid"]),
              R"({"cached":null,"provider":"Real-Debrid","providerShort":"RD"})");
    EXPECT_EQ(
        json::dump(row["traits"]),
        R"({"qualityLabel":"4K","sizeLabel":"1.5 GB","hdr":true,"dolbyVision":true,"remux":true,)"
        R"("english":false,"language":0,"dub":false})");
}

TEST(StreamTraits, Labels) {
    // Only 2160 has a name of its own; the other heights are written with a p, and an unknown one
    // gives null.
    const std::pair<std::optional<std::uint32_t>, Json> qualities[] = {
        {2160, "4K"}, {1440, "1440p"}, {720, "720p"}, {std::nullopt, nullptr}};
    for (const auto& [res, label] : qualities) {
        ranking::StreamTraits t;
        t.resolution = res;
        EXPECT_EQ(play::stream_traits(t)["qualityLabel"], label);
    }
    // Units are decimal. From 1000000000 bytes the label is in GB, rounded to one decimal, so
    // 2349999999 gives 2.3 and 2350000001 gives 2.4. Below that, whole megabytes are cut off and
    // not rounded: 999999999 gives 999 MB and 999999 gives 0 MB. A negative size is shown as 0 MB.
    const std::pair<std::optional<std::int64_t>, Json> sizes[] = {
        {1500000000, "1.5 GB"}, {1000000000, "1.0 GB"}, {999999999, "999 MB"},
        {999999, "0 MB"},       {850000000, "850 MB"},  {2349999999, "2.3 GB"},
        {2350000001, "2.4 GB"}, {-5, "0 MB"},           {std::nullopt, nullptr},
    };
    for (const auto& [size, label] : sizes) {
        ranking::StreamTraits t;
        t.size = size;
        EXPECT_EQ(play::stream_traits(t)["sizeLabel"], label) << size.value_or(0);
    }
    // Of the language values only 0 is not English here: 1 gives true, as the 2 of a stream
    // without a language did above.
    ranking::StreamTraits other;
    other.language = 0;
    EXPECT_EQ(play::stream_traits(other)["english"], false);
    other.language = 1;
    EXPECT_EQ(play::stream_traits(other)["english"], true);
}

TEST(QualityFilter, FromTheDisplayArgument) {
    // A cell that hasn't been set counts as no AV1 hardware.
    display::Av1Cell undecided;
    EXPECT_EQ(play::quality_filter_from_args(nullptr, undecided),
              (play::QualityFilter{2160, true, false, false}));
    // The argument has to be an object; a bare text is ignored as a whole, even if it looks like a
    // resolution.
    EXPECT_EQ(play::quality_filter_from_args(Json("1080"), undecided), (play::QualityFilter{}));
    struct Case {
        Json display;
        play::QualityFilter want;
    };
    // Numbers may come as text, and fractions are cut off, so 1080.9 gives 1080. Larger numbers
    // keep their low 32 bits: 4294968376 - 4294967296 = 1080, and 4294967295 has all 32 bits set,
    // which is -1 as a signed number. Text that isn't a number leaves 2160. Flags accept true and
    // false as text in either case, but the number 0 is no flag, so hdr keeps its default of true.
    const Case cases[] = {
        {{{"maxQuality", "1080"}}, {1080, true, false, false}},
        {{{"maxQuality", 1080.9}}, {1080, true, false, false}},
        {{{"maxQuality", 4294968376LL}}, {1080, true, false, false}}, // the low 32 bits
        {{{"maxQuality", 4294967295LL}}, {-1, true, false, false}},
        {{{"maxQuality", "x"}}, {2160, true, false, false}},
        {{{"hdr", "false"}}, {2160, false, false, false}},
        {{{"hdr", 0}}, {2160, true, false, false}},
        {{{"dolbyVision", true}}, {2160, true, true, false}},
        {{{"dolbyVision", "TRUE"}}, {2160, true, true, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(play::quality_filter_from_args(c.display, undecided), c.want) << c.display.dump();
    // The AV1 flag comes from the cell and not from the argument, so it is set even when the
    // argument is null.
    display::Av1Cell yes;
    yes.set(true);
    EXPECT_TRUE(play::quality_filter_from_args(nullptr, yes).av1Hardware);
    display::Av1Cell no;
    no.set(false);
    EXPECT_FALSE(play::quality_filter_from_args(nullptr, no).av1Hardware);
}

TEST(BingeGroup, IsTheHintAsText) {
    addons::Stream s;
    EXPECT_EQ(play::binge_group(s), std::nullopt);
    // Numbers and booleans become text, while null and arrays give no group. Blank text gives none
    // either, but text with content keeps its outer spaces, so " a " and "a" are different groups.
    const std::pair<Json, std::optional<std::string>> cases[] = {
        {"Show-1080p", "Show-1080p"},
        {" a ", " a "},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {3, "3"},
        {true, "true"},
        {nullptr, std::nullopt},
        {Json::array(), std::nullopt},
    };
    for (const auto& [hint, want] : cases) {
        // Replaces the whole hints object, so nothing from the case before remains.
        s.behaviorHints = Json{{"bingeGroup", hint}};
        EXPECT_EQ(play::binge_group(s), want) << hint.dump();
    }
}

TEST(PlaySource, DescribesTheStream) {
    addons::Stream s;
    EXPECT_EQ(
        json::dump(play::write_play_source(play::describe_source(s, "Torrentio"))),
        R"({"addon":"Torrentio","url":null,"infoHash":null,"fileIdx":null,"bingeGroup":null,"name":null})");
    s.url = "https://x";
    // The hash is put in lower case but not trimmed, so the spaces are still in the written
    // source.
    s.infoHash = " ABCdef ";
    s.fileIdx = 3;
    s.name = "N";
    s.behaviorHints = Json{{"bingeGroup", "G"}};
    EXPECT_EQ(
        json::dump(play::write_play_source(play::describe_source(s, "A"))),
        R"({"addon":"A","url":"https://x","infoHash":" abcdef ","fileIdx":3,"bingeGroup":"G","name":"N"})");
}

TEST(PlayStart, WritesEachKeyOnlyInItsCase) {
    EXPECT_EQ(json::dump(play::write_play_start(
                  play::play_failure("This source has no torrent to play."))),
              R"({"ok":false,"message":"This source has no torrent to play."})");
    // These fields are filled only to show that the writer leaves them out once ok is false.
    play::PlayStart failed = play::play_failure("No.");
    failed.url = "https://x"; // a failure is exactly {ok, message}
    failed.source = source_of("A");
    EXPECT_EQ(json::dump(play::write_play_start(failed)), R"({"ok":false,"message":"No."})");

    play::PlayStart direct;
    direct.ok = true;
    direct.url = "https://x";
    direct.title = "Torrentio";
    // Headers are written in the order given, not sorted by name: User-Agent stays before Referer.
    direct.headers = Headers{{"User-Agent", "x"}, {"Referer", "y"}};
    direct.source = source_of("A");
    EXPECT_EQ(
        json::dump(play::write_play_start(direct)),
        R"({"ok":true,"url":"https://x","title":"Torrentio","headers":{"User-Agent":"x","Referer":"y"},)"
        R"("bingeGroup":null,"source":{"addon":"A","url":null,"infoHash":null,"fileIdx":null,"bingeGroup":null,"name":null}})");
    // Starts from the direct answer to show what changes: emptied headers are still written as {},
    // torrent and cached appear once set, and source disappears when reset. An unset binge group,
    // in contrast, was written as null above.
    play::PlayStart local = direct;
    local.headers = Headers{};
    local.bingeGroup = "G";
    local.torrent = true;
    local.source.reset();
    local.cached = true;
    EXPECT_EQ(
        json::dump(play::write_play_start(local)),
        R"({"ok":true,"url":"https://x","title":"Torrentio","headers":{},"bingeGroup":"G","torrent":true,"cached":true})");
}
