// The four records' JSON: every key written in order (none as null), and the strict readers with
// their defaults, skipped keys, type rules and the key given twice.
#include "pcgames/records.h"
#include "pcgames/state_file.h"
#include "pcgames_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vt::pcgames {
namespace {

auto read_game(std::string_view text) {
    return game_from_text(text);
}
auto read_download(std::string_view text) {
    return download_from_text(text);
}

// Dumping to text lets the tests compare key order as well as values.
std::string game_text(const Game& g) {
    return game_to_json(g).dump();
}

TEST(PcGamesRecords, AnEmptyObjectGivesTheDefaultsAndTheyAreWrittenWithEveryKey) {
    // No key is required: an empty object is accepted and equals a default-built record.
    auto game = read_game("{}");
    ASSERT_TRUE(game) << game.error();
    EXPECT_EQ(*game, Game{});
    // The whole text is compared, so adding, dropping or moving a key in the writer must be
    // matched here.
    EXPECT_EQ(game_text(*game),
              R"({"id":"","store":"","title":"","artCover":null,"artSquare":null,"artLogo":null,)"
              R"("artBackground":null,"developer":null,"description":null,"installed":false,)"
              R"("installPath":null,"installSize":null,"version":null,"updateAvailable":false,)"
              R"("canRunOffline":false,"thirdParty":null,"storePlaytime":null,"storeUrl":null})");

    auto download = read_download("{}");
    ASSERT_TRUE(download) << download.error();
    EXPECT_EQ(*download, Download{});
    // `added` is a plain number and defaults to 0, while `finished` is optional and is written as
    // null.
    EXPECT_EQ(download_to_json(*download).dump(),
              R"({"store":"","id":"","title":"","art":null,"action":"","path":null,"status":"",)"
              R"("percent":null,"downloaded":null,"speed":null,"eta":null,"error":null,)"
              R"("size":null,"added":0,"finished":null})");
    EXPECT_EQ(played_to_json(Played{5, 7}).dump(), R"({"last":5,"minutes":7})");
    EXPECT_EQ(gog_install_to_json(GogInstall{"/g", "1.2", 10}).dump(),
              R"({"path":"/g","version":"1.2","size":10})");
}

TEST(PcGamesRecords, AFullGameReadsBackEqual) {
    // Every field gets a value other than its default, so one lost in writing or reading breaks
    // the equality. The values go by position and must follow the order of the struct's fields.
    // The title tests escaping and non-ASCII text, and 1u << 31 is one more than a signed 32-bit
    // number holds.
    Game g{"id1", "epic", "Title \"é\"", "c",   "s",  "l",  "b",      "dev", "desc",
           true,  "/p",   1u << 31,      "1.0", true, true, "origin", 120,   "https://store/x"};
    auto back = read_game(game_text(g));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, g);
}

struct ReadCase {
    std::string_view text;
    std::string_view error; // empty: accepted
};

TEST(PcGamesRecords, GameReaderTable) {
    // Null is accepted for optional fields and refused for plain ones such as `id` and
    // `installed`. Integers must be written as integers, so 2.0 is refused although it is whole.
    // `installSize` takes the full unsigned 64-bit range, while `storePlaytime` is signed and
    // 9223372036854775808 is one above its maximum.
    const ReadCase cases[] = {
        {R"({"installSize":null})", ""},
        {R"({"installSize":18446744073709551615})", ""},
        {R"({"installSize":-1})", "struct Game: `installSize`"},
        {R"({"installSize":1.5})", "struct Game: `installSize`"},
        {R"({"installSize":2.0})", "struct Game: `installSize`"},
        {R"({"id":null})", "struct Game: `id`"},
        {R"({"title":5})", "struct Game: `title`"},
        {R"({"installed":null})", "struct Game: `installed`"},
        {R"({"installed":1})", "struct Game: `installed`"},
        {R"({"storePlaytime":-5})", ""},
        {R"({"storePlaytime":1.0})", "struct Game: `storePlaytime`"},
        {R"({"storePlaytime":9223372036854775808})", "struct Game: `storePlaytime`"},
        {R"({"artCover":null,"artLogo":"x"})", ""},
        {R"({"ID":5})", ""}, // keys match with case: an unknown key
        {R"({"later":{"a":[1,{"b":null}],"c":{"c":1}},"id":"x"})", ""},
        {R"({"id":"a","id":"b"})", "struct Game: duplicate field `id`"},
        {R"([])", "struct Game: not an object"},
    };
    for (const auto& c : cases) {
        test::expect_read(read_game(c.text), c.text, c.error);
    }
    // After skipping an unknown key with a nested object, the reader must go on at the right place
    // and still pick up the `id` behind it.
    auto skipped = read_game(R"({"later":{"x":1},"id":"x"})");
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->id, "x");
}

TEST(PcGamesRecords, DownloadReaderTable) {
    // `added` may be negative but not null, unlike the optional `finished`. A number given as text
    // is refused, and `size` is unsigned, so -1 fails there while a negative `speed` passes.
    const ReadCase cases[] = {
        {R"({"added":null})", "struct Download: `added`"},
        {R"({"added":1.5})", "struct Download: `added`"},
        {R"({"added":-3})", ""},
        {R"({"finished":null})", ""},
        {R"({"percent":"50"})", "struct Download: `percent`"},
        {R"({"speed":-1.25e3})", ""},
        {R"({"size":-1})", "struct Download: `size`"},
        {R"({"status":"whatever"})", ""}, // statuses aren't checked against their list
        {R"({"store":"epic","store":"gog"})", "struct Download: duplicate field `store`"},
    };
    for (const auto& c : cases) {
        test::expect_read(read_download(c.text), c.text, c.error);
    }
}

TEST(PcGamesRecords, DoublesAreWrittenShortestWithAFractionAndNonFiniteAsNull) {
    // The integer 50 is accepted for a double field and comes back out as 50.0.
    auto d = read_download(R"({"percent":50,"speed":0.1})");
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->percent, 50.0);
    const auto text = download_to_json(*d).dump();
    // The comma in the searched text marks the end of the number, so extra digits after 50.0 or
    // 0.1 would fail the check.
    EXPECT_NE(text.find(R"("percent":50.0,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("speed":0.1,)"), std::string::npos) << text;

    // Written as the JSON dump writes the same value, in fixed form and in exponent form.
    for (const double value :
         {0.0, -0.0, 100.0, 45.67, 2.0 / 3, -1.25e3, 1e-5, 1.5e-4, 1e15, 123456789012345.6, 1e16,
          1.5e300, 5e-324, std::numeric_limits<double>::max()}) {
        // The values include negative zero, a fraction with many digits, numbers around the change
        // to exponent form, and the smallest and largest positive doubles.
        d->percent = value;
        // append_download adds to the string it is given, so each pass starts with an empty one;
        // otherwise the search could match an earlier record.
        std::string written;
        append_download(written, *d);
        EXPECT_NE(written.find("\"percent\":" + json::dump(Json(value)) + ","), std::string::npos)
            << written;
    }

    // JSON has no NaN or infinity. Both are written as null and read back as unset, so such a
    // value doesn't survive the round trip.
    d->percent = std::numeric_limits<double>::quiet_NaN();
    d->speed = std::numeric_limits<double>::infinity();
    std::string written;
    append_download(written, *d);
    EXPECT_NE(written.find(R"("percent":null,)"), std::string::npos) << written;
    EXPECT_NE(written.find(R"("speed":null,)"), std::string::npos) << written;
    auto back = read_download(written);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->percent);
    EXPECT_FALSE(back->speed);
}

TEST(PcGamesRecords, PlayedAndGogInstallRefuseWrongTypesAndDuplicates) {
    // The repeated key is an error in itself; neither 1 nor 3 is chosen for `last`.
    EXPECT_EQ(played_from_text(R"({"last":1,"minutes":2,"last":3})").error(),
              "struct Played: duplicate field `last`");
    // Only the start of the message is checked, which names the struct and the field, so the
    // wording after it may change.
    EXPECT_TRUE(
        played_from_text(R"({"minutes":null})").error().starts_with("struct Played: `minutes`"));
    EXPECT_TRUE(
        gog_install_from_text(R"({"path":1})").error().starts_with("struct GogInstall: `path`"));
    // This reader takes a parsed Json value instead of text. The missing path becomes an empty
    // string, and the null version stays unset.
    auto install = gog_install_from_json(Json::parse(R"({"version":null,"size":7})"));
    ASSERT_TRUE(install);
    EXPECT_EQ(*install, (GogInstall{"", std::nullopt, 7}));
}

} // namespace
} // namespace vt::pcgames
