// Cheat files: numbers and keys, the list read from the pairs, and the four changes.
#include "base/cheats.h"

#include <gtest/gtest.h>

namespace vt::retro_common {
namespace {

TEST(Cheats, NumbersAreWholeInTheirBase) {
    // A leading 0 means octal, so "017" is 8 + 7 = 15 and "08" has a digit that doesn't fit. The
    // sign comes after the prefix, as in "0x+1F". Text that can't be read gives 0, the same as "0"
    // itself, and so does a value above 4294967295, which isn't clamped to the maximum.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"0x7E", 126},     {"0X7e", 126},      {" 42 ", 42},
        {"017", 15},       {"+5", 5},          {"0x+1F", 31},
        {"0", 0},          {"010", 8},         {"4294967295", 4294967295u},
        {"4294967296", 0}, {"0x100000000", 0}, {"08", 0},
        {"-1", 0},         {"1e3", 0},         {"12abc", 0},
        {"", 0},           {"+", 0},           {"0x", 0},
        {"0x-1", 0},       {"1 2", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(parse_number(text), value) << text;
}

TEST(Cheats, KeysNeedANumberAndAnUnderscore) {
    EXPECT_EQ(parse_cheat_key("cheat12_enable"), (CheatKey{12, "enable"}));
    // The number in a key is decimal, leading zeros and all, and the field name after the
    // underscore may be empty.
    EXPECT_EQ(parse_cheat_key("cheat01_desc"), (CheatKey{1, "desc"}));
    EXPECT_EQ(parse_cheat_key("cheat3_"), (CheatKey{3, ""}));
    // Refused in turn: no number at all, no digits before the underscore, no underscore (twice), a
    // capital letter, a number too large, and text before "cheat".
    for (const char* key : {"cheats", "cheat_desc", "cheat0desc", "cheat0", "Cheat0_desc",
                            "cheat99999999999999999999_desc", "xcheat0_desc"})
        EXPECT_FALSE(parse_cheat_key(key)) << key;
}

TEST(Cheats, TheListTakesItsCountAndEachFieldsLastPair) {
    // The count comes from the first "cheats" pair, so 2 wins over the later 9, while a field
    // takes its last pair: the address is 017, or 15, and not 0x7E. The unknown field and the
    // cheat past the count are passed over.
    const Pairs pairs = {{"cheats", "2"},
                         {"cheat0_desc", "Infinite lives"},
                         {"cheat0_code", "010-FFF"},
                         {"cheat0_enable", "true"},
                         {"cheat0_address", "0x7E"},
                         {"cheat0_repeat_count", " 4 "},
                         {"cheat0_address", "017"},
                         {"cheat0_colour", "red"},
                         {"cheat5_desc", "beyond the count"},
                         {"cheat_desc", "no number"},
                         {"cheats", "9"}};
    const auto list = cheats_from_pairs(pairs);
    ASSERT_EQ(list.size(), 2u);
    CheatEntry first;
    first.desc = "Infinite lives";
    first.code = "010-FFF";
    first.enable = true;
    first.address = 15;
    first.repeat_count = 4;
    EXPECT_EQ(list[0], first);
    // A cheat inside the count without pairs still gets an entry with the defaults, which aren't
    // all zero.
    EXPECT_EQ(list[1], CheatEntry{});
    EXPECT_EQ(list[1].memory_search_size, 3u);
    EXPECT_EQ(list[1].repeat_add_to_address, 1u);

    // The count is read by the same number rules, and 999999 is held down to 100000 entries.
    const std::pair<const char*, std::size_t> counts[] = {
        {"0x10", 16}, {"010", 8},   {"08", 0},         {"-1", 0},
        {"1e3", 0},   {"12abc", 0}, {"999999", 100000}};
    for (const auto& [count, size] : counts)
        EXPECT_EQ(cheats_from_pairs({{"cheats", count}}).size(), size) << count;
    EXPECT_TRUE(cheats_from_pairs({{"cheat0_desc", "no count"}}).empty());

    // Exactly "1" and "true" switch a cheat on; case matters.
    for (const auto& [text, on] : std::initializer_list<std::pair<const char*, bool>>{
             {"1", true}, {"true", true}, {"TRUE", false}, {"yes", false}, {"on", false}})
        EXPECT_EQ(cheats_from_pairs({{"cheats", "1"}, {"cheat0_enable", text}})[0].enable, on)
            << text;
}

TEST(Cheats, AddingAppendsItsPairsAndCountsInPlace) {
    Pairs pairs = {{"other", "kept"}};
    // The result is the new cheat's index. With no "cheats" pair yet, one is appended before the
    // cheat's own pairs.
    EXPECT_EQ(add_cheat(pairs, "Lives", "ABC", false), 0u);
    EXPECT_EQ(pairs, (Pairs{{"other", "kept"},
                            {"cheats", "1"},
                            {"cheat0_desc", "Lives"},
                            {"cheat0_code", "ABC"},
                            {"cheat0_enable", "false"},
                            {"cheat0_handler", "0"}}));
    EXPECT_EQ(add_cheat(pairs, "Time", "DEF", true), 1u);
    // The count changes where it stands, and the second cheat's pairs go to the end.
    EXPECT_EQ(pairs[1], (Pair{"cheats", "2"}));
    EXPECT_EQ(pairs.back(), (Pair{"cheat1_handler", "0"}));
    EXPECT_EQ(cheats_from_pairs(pairs)[1].enable, true);
}

TEST(Cheats, EditSwitchAndDeleteKeepTheFileInOrder) {
    // "extra" and "custom" stand for fields the code doesn't know. The last two keys look like
    // cheat keys but don't parse as such, so they must come through each change untouched.
    const Pairs three = {{"cheats", "3"},           {"cheat0_desc", "a"},   {"cheat1_desc", "b"},
                         {"cheat1_code", "B"},      {"cheat1_extra", "x"},  {"cheat2_desc", "c"},
                         {"cheat2_enable", "1"},    {"cheat2_custom", "y"}, {"cheat_desc", "kept"},
                         {"cheat0desc", "kept too"}};

    Pairs pairs = three;
    ASSERT_TRUE(delete_cheat(pairs, 1));
    // All three pairs of cheat 1 are gone, the unknown one included. Cheat 2 moves down to number
    // 1 with its unknown field, and the count falls from 3 to 2.
    EXPECT_EQ(pairs, (Pairs{{"cheats", "2"},
                            {"cheat0_desc", "a"},
                            {"cheat1_desc", "c"},
                            {"cheat1_enable", "1"},
                            {"cheat1_custom", "y"},
                            {"cheat_desc", "kept"},
                            {"cheat0desc", "kept too"}}));
    pairs = three;
    // 3 is the first index past the count. The largest 32-bit index would wrap to 0 if 1 were
    // added to it, and it has to be refused as well.
    EXPECT_FALSE(delete_cheat(pairs, 3));
    EXPECT_FALSE(delete_cheat(pairs, 4294967295u));
    EXPECT_EQ(pairs, three);

    EXPECT_FALSE(edit_cheat(pairs, 3, "d", "D"));
    EXPECT_EQ(pairs, three);
    Pairs none;
    // Without a count there are no cheats, and a refused change must not add pairs.
    EXPECT_FALSE(edit_cheat(none, 0, "d", "D"));
    EXPECT_FALSE(delete_cheat(none, 0));
    EXPECT_TRUE(none.empty());

    ASSERT_TRUE(edit_cheat(pairs, 0, "A!", "AAA"));
    // Cheat 0 has a description but no code, so the first is changed in place and the second is
    // appended.
    EXPECT_EQ(pairs[1], (Pair{"cheat0_desc", "A!"}));
    EXPECT_EQ(pairs.back(), (Pair{"cheat0_code", "AAA"}));

    set_cheat_enabled(pairs, 2, false);
    // The existing pair is reused, and its "1" becomes the word "false".
    EXPECT_EQ(pairs[6], (Pair{"cheat2_enable", "false"}));
    set_cheat_enabled(pairs, 0, true);
    EXPECT_EQ(pairs.back(), (Pair{"cheat0_enable", "true"}));

    // This takes away the pairs but leaves the count and the other numbers, so cheat 0 reads back
    // as a default entry. Of the 10 pairs plus the 2 appended above, 3 go, which leaves 9.
    remove_cheat_pairs(pairs, 0);
    EXPECT_EQ(cheats_from_pairs(pairs)[0], CheatEntry{});
    EXPECT_EQ(pairs.size(), three.size() - 1);
}

TEST(Cheats, TheFileLiesUnderTheCoreByTheGamesStem) {
    EXPECT_EQ(cheat_file_path("/d/cheats", "Gambatte", "/roms/gb/Tetris (World).zip"),
              "/d/cheats/Gambatte/Tetris (World).cht");
    // A core named ".." becomes "_", so the file stays below the cheats folder, and just the last
    // extension of the game's name is cut.
    EXPECT_EQ(cheat_file_path("/d/cheats", "..", "/roms/a.b.gb"), "/d/cheats/_/a.b.cht");
}

} // namespace
} // namespace vt::retro_common
