// The game database reader: the MessagePack values it decodes, the entries' scores, and database
// files written by python3-msgpack, whole and damaged.
#include "retro/rdb.h"
#include "retro_rig.h"

#include <gtest/gtest.h>

namespace vt::rdb {
namespace {

namespace fs = std::filesystem;

using test::spit;
using test::write_rdb;

// Checks the reader from the bottom up: read_value on hand-made byte strings, entry_score on
// entries built in place, then read_database and lookup on whole files. The value tests spell
// their input with bytes() and watch pos, which the decoder moves along. The scores pinned in the
// middle decide which record wins a lookup in the file tests. Those build their files in the
// fixture's scratch folder, and the damage test cuts up or extends the bytes of a good one.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    // Appending char by char keeps zero bytes, at which a string made from a plain literal would
    // end. The cast keeps the low eight bits, so 0xFF becomes the byte FF whether char is signed
    // or not.
    for (int b : list)
        out += char(b);
    return out;
}

TEST(RdbValues, DecodeTheFormsADatabaseUses) {
    using K = RdbValue::Kind;
    // The defaults are expectations too: a row that names no integer or text demands 0 and an
    // empty string, so a true Bool must leave integer at 0 and a Binary must leave text empty.
    struct Case {
        std::string in;
        K kind;
        std::int64_t integer = 0;
        std::string text = {};
    } cases[] = {
        {bytes({0x00}), K::Integer, 0},
        {bytes({0x7F}), K::Integer, 127},
        {bytes({0xCC, 0xFF}), K::Integer, 255},
        {bytes({0xCD, 0x01, 0x00}), K::Integer, 256},
        {bytes({0xCE, 0xFF, 0xFF, 0xFF, 0xFF}), K::Integer, 4294967295},
        {bytes({0xCF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), K::Integer, -1},
        {bytes({0xD0, 0xFF}), K::Integer, -1},
        {bytes({0xD1, 0x80, 0x00}), K::Integer, -32768},
        {bytes({0xD2, 0xFF, 0xFF, 0xFF, 0xFE}), K::Integer, -2},
        {bytes({0xD3, 0x80, 0, 0, 0, 0, 0, 0, 0}), K::Integer, INT64_MIN},
        {bytes({0xE0}), K::Integer, -32},
        {bytes({0xFF}), K::Integer, -1},
        {bytes({0xC0}), K::Nil},
        {bytes({0xC3}), K::Bool, 0},
        {bytes({0xA3}) + "Foo", K::Text, 0, "Foo"},
        {bytes({0xD9, 0x02}) + "ab", K::Text, 0, "ab"},
        {bytes({0xDA, 0x00, 0x01}) + "z", K::Text, 0, "z"},
        {bytes({0xA2, 0xC3, 0x28}), K::Text, 0, "\xEF\xBF\xBD("}, // bad UTF-8 replaced
        {bytes({0xC4, 0x02, 0x01, 0x02}), K::Binary},
        {bytes({0x92, 0x01, 0xA1}) + "x", K::Array},
        {bytes({0xDC, 0x00, 0x01, 0xC0}), K::Array},
    };
    for (const auto& c : cases) {
        std::size_t pos = 0;
        auto v = read_value(c.in, pos);
        // Stops the test on an error, because the lines below reach into the value.
        ASSERT_TRUE(v) << testing::PrintToString(c.in) << ": " << v.error();
        EXPECT_EQ(v->kind, c.kind) << testing::PrintToString(c.in);
        // Numbers are big-endian: CD 01 00 is 1 * 256 + 0 = 256. The signed forms extend their
        // sign, so D1 80 00 is -32768. An unsigned 64-bit number with all bits set doesn't fit the
        // signed field and must come out as -1.
        EXPECT_EQ(v->integer, c.integer) << testing::PrintToString(c.in);
        EXPECT_EQ(v->text, c.text) << testing::PrintToString(c.in);
        // The value must be used up to its last byte, since the next one in a file is read from
        // pos. For the array 92 01 A1 "x" that is 4: the header, the integer 1, the text's header
        // and its letter.
        EXPECT_EQ(pos, c.in.size()) << testing::PrintToString(c.in);
    }
}

TEST(RdbValues, AMapKeepsItsPairsInOrder) {
    // 0x82 announces two pairs: the text "name" with "Foo", then the integer 1 with false.
    const std::string in =
        bytes({0x82, 0xA4}) + "name" + bytes({0xA3}) + "Foo" + bytes({0x01, 0xC2});
    std::size_t pos = 0;
    auto v = read_value(in, pos);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->kind, RdbValue::Kind::Map);
    ASSERT_EQ(v->map.size(), 2u);
    EXPECT_EQ(v->map[0].key.text, "name");
    EXPECT_EQ(v->map[0].value.text, "Foo");
    EXPECT_EQ(v->map[1].key.integer, 1); // keys of any kind stay
    EXPECT_EQ(v->map[1].value.kind, RdbValue::Kind::Bool);
}

TEST(RdbValues, RefuseWhatRunsPastTheEndOrIsNotUsed) {
    std::string deep;
    // Each 0x91 opens an array of one element, so n of them and a closing nil nest n + 1 values.
    // Dropping one from deep makes fits exactly kMaxDepth values deep, the nil included; too_deep
    // has two arrays more than fits.
    for (int i = 0; i < kMaxDepth; ++i)
        deep += char(0x91);
    const std::string fits = deep.substr(1) + char(0xC0); // 64 levels: fine
    const std::string too_deep = deep + char(0x91) + char(0xC0);
    // The 32-bit lengths claim up to 4294967295 bytes, pairs or elements with at most one byte
    // behind them. They must fail on the missing input, not by first setting aside room for the
    // claimed count.
    const std::string cases[] = {
        "",
        bytes({0xCA, 0x3F, 0x80, 0, 0}),       // float 32
        bytes({0xCB, 0, 0, 0, 0, 0, 0, 0, 0}), // float 64
        bytes({0xC1}),
        bytes({0xC7, 0x01, 0x01, 0}),                // never used, ext 8
        bytes({0xD4, 0x01, 0x00}),                   // fixext
        bytes({0xA5}) + "abc",                       // text of 5 with 3 left
        bytes({0xCD, 0x01}),                         // number cut off
        bytes({0xDB, 0xFF, 0xFF, 0xFF, 0xFF}) + "x", // 4 GiB text
        bytes({0x81, 0xA1}) + "k",                   // the map's value cut off
        bytes({0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0}), // four billion pairs, nothing behind
        bytes({0xDD, 0xFF, 0xFF, 0xFF, 0xFF}),       // four billion elements
        too_deep,
    };
    for (const auto& in : cases) {
        std::size_t pos = 0;
        // Only the refusal is checked; where pos stands after an error is left open.
        EXPECT_FALSE(read_value(in, pos)) << testing::PrintToString(in);
    }
    std::size_t pos = 0;
    EXPECT_TRUE(read_value(fits, pos));
}

// The rows pin the parts of a score: 100 for a name without a beta, hack or translation mark, 5
// for USA or World, and 30 for genre, developer and release year together, 10 of them for the
// year. The first row is 100 + 5 + 30 = 135; the Beta with the same three fields loses the 100 and
// the region and keeps 30.
TEST(RdbScores, RewardCompleteCleanReleases) {
    struct Case {
        DatabaseEntry entry;
        std::uint32_t score;
    } cases[] = {
        {{.name = "Super Game (USA)", .genre = "Action", .developer = "Dev", .releaseyear = 1990},
         135},
        {{.name = "Super Game (Japan) (Beta)"}, 0},
        {{.name = "Super Game (Hack)", .releaseyear = 1990}, 10},
        {{.name = "Game (Beta)", .genre = "g", .developer = "d", .releaseyear = 1}, 30},
        {{.name = "Game (usa)"}, 105},
        {{.name = "Game (World)"}, 105},
        {{.name = "Shackled"}, 0}, // "hack" inside a word
        {{.name = "Game (Europe) [T-En by Translator]"}, 0},
        {{.name = "Plain"}, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entry_score(c.entry), c.score) << c.entry.name;
}

class RdbFiles : public testing::Test {
  protected:
    // Builds the path without creating anything, which the look at missing.rdb relies on.
    fs::path file(const std::string& name) const { return dir_ / name; }
    test::ScratchDir dir_;
};

TEST_F(RdbFiles, ReadsAMsgpackDatabaseAndItsTwoIndexes) {
    // The first record also carries members that no check reads, such as md5 and the nested tags.
    // The reader has to step over them correctly to find the records behind.
    const Json records = Json::parse(R"j([
        {"name": "Tetris (World) (Rev 1)", "rom_name": "Tetris (World) (Rev A).gb",
         "releaseyear": 1989, "genre": "Puzzle", "developer": "Bullet-Proof Software",
         "publisher": "Nintendo", "users": 2, "serial": "DMG-TRA", "crc": "46DF91AD",
         "size": 32768, "md5": {"bin": true}, "tags": [1, 2, [3]]},
        {"name": 42, "rom_name": "Number.gb"},
        {"name": "", "rom_name": "Empty.gb"},
        {"name": "Same Stem (Japan)", "rom_name": "Shared.gb"},
        {"name": "Same Stem (USA)", "rom_name": "shared.gb", "releaseyear": 1990},
        {"name": "Tie One", "rom_name": "Tie.gb"},
        {"name": "Tie Two", "rom_name": "tie.gb"},
        {"name": "Mega Man (Beta)", "genre": "g", "developer": "d", "releaseyear": 1},
        {"name": "Mega Man (USA)"},
        {"name": "(Only) [brackets]", "users": "two"},
        {"name": "Kirby's Dream Land", "rom_name": "NoDot", "franchise": "Kirby"}
    ])j");
    write_rdb(file("db.rdb"), records);
    const auto db = read_database(file("db.rdb"));
    // Eleven records less two. Those that lose a shared ROM name or key still count here; the
    // choice between them shows only in lookup.
    ASSERT_EQ(db.entries.size(), 9u); // the integer and the empty name are dropped

    const auto* tetris = lookup(db, "TETRIS (WORLD) (REV A)"); // ROM name, any case
    ASSERT_TRUE(tetris);
    EXPECT_EQ(tetris->name, "Tetris (World) (Rev 1)");
    EXPECT_EQ(tetris->releaseyear, 1989);
    EXPECT_EQ(tetris->users, 2);
    EXPECT_EQ(tetris->genre, "Puzzle");
    EXPECT_EQ(tetris->developer, "Bullet-Proof Software");
    EXPECT_EQ(tetris->publisher, "Nintendo");
    EXPECT_EQ(tetris->franchise, std::nullopt);
    // By the name's key: spacing, punctuation and tags don't matter.
    EXPECT_EQ(lookup(db, "tetris")->name, "Tetris (World) (Rev 1)");
    EXPECT_EQ(lookup(db, "Kirbys Dream-Land (Europe)")->franchise, "Kirby");
    // A ROM name without a dot is matched whole, as there is no extension to take off.
    EXPECT_EQ(lookup(db, "nodot")->name, "Kirby's Dream Land");

    // The USA record stands second in the file and scores 100 + 5 + 10 = 115, so keeping the first
    // one found would fail here.
    EXPECT_EQ(lookup(db, "Shared")->name, "Same Stem (USA)");  // higher score wins the stem
    EXPECT_EQ(lookup(db, "Tie")->name, "Tie One");             // a tie keeps the first
    // Neither record has a ROM name, so scores must settle a shared name key as well.
    EXPECT_EQ(lookup(db, "Mega Man")->name, "Mega Man (USA)"); // 105 beats 30
    const auto* brackets = lookup(db, "[x] (y)");              // both keys empty
    ASSERT_TRUE(brackets);
    EXPECT_EQ(brackets->name, "(Only) [brackets]");
    EXPECT_EQ(brackets->users, std::nullopt); // a text count leaves players empty
    // The record with the integer name is gone altogether: its valid ROM name must not find it
    // either.
    EXPECT_FALSE(lookup(db, "Number"));
    EXPECT_FALSE(lookup(db, "Unknown Game"));
}

TEST_F(RdbFiles, DamagedFilesKeepWhatCameBeforeTheDamage) {
    const Json one = Json::array({{{"name", "First"}, {"rom_name", "first.gb"}}});
    // The decoder refuses floats, and reading ends at that record. Third is whole but comes later,
    // so the count is 1 and not 2.
    const Json with_float = Json::array(
        {{{"name", "First"}}, {{"name", "Second"}, {"rating", 4.5}}, {{"name", "Third"}}});
    write_rdb(file("float.rdb"), with_float);
    EXPECT_EQ(read_database(file("float.rdb")).entries.size(), 1u);

    // The record is written whole both times; the metadata offset alone makes the database come
    // out empty.
    write_rdb(file("offset16.rdb"), one, 16);
    EXPECT_TRUE(read_database(file("offset16.rdb")).entries.empty());
    write_rdb(file("offset0.rdb"), one, 0);
    EXPECT_TRUE(read_database(file("offset0.rdb")).entries.empty());

    write_rdb(file("good.rdb"), Json::array({{{"name", "First"}}, {{"name", "Second"}}}));
    const std::string good = test::slurp(file("good.rdb"));
    // Swaps the first seven bytes and keeps the rest, so nothing but the magic can be the reason
    // for the empty result.
    spit(file("magic.rdb"), "RARCHDX" + good.substr(7));
    EXPECT_TRUE(read_database(file("magic.rdb")).entries.empty());
    spit(file("short.rdb"), good.substr(0, 15));
    EXPECT_TRUE(read_database(file("short.rdb")).entries.empty());
    // Cut inside the second record, the metadata offset still past the end.
    const std::size_t second = good.find("Second");
    // Leaves "Sec" where the header promises six letters.
    spit(file("truncated.rdb"), good.substr(0, second + 3));
    EXPECT_EQ(read_database(file("truncated.rdb")).entries.size(), 1u);
    // A huge map count behind the first record.
    std::string huge = good.substr(0, second - 7);
    // The cut at second - 7 falls right behind the first record: seven bytes stand before the text
    // "Second", namely the map header, the key's header, the four letters of "name" and the
    // value's header. The new map claims 2147483647 pairs but ends after one key.
    huge += bytes({0xDF, 0x7F, 0xFF, 0xFF, 0xFF, 0xA4}) + "name";
    spit(file("huge.rdb"), huge);
    EXPECT_EQ(read_database(file("huge.rdb")).entries.size(), 1u);
    // 100,000 nested arrays after the first record: a decode error, not a crash.
    std::string nested = good.substr(0, second - 7) + std::string(100'000, char(0x91)) + char(0xC0);
    spit(file("nested.rdb"), nested);
    EXPECT_EQ(read_database(file("nested.rdb")).entries.size(), 1u);

    // A file that isn't there gives an empty database, not an exception.
    EXPECT_TRUE(read_database(file("missing.rdb")).entries.empty());
}

} // namespace
} // namespace vt::rdb
