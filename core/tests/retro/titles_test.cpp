// Titles, disc labels, playlist references, ids and the library's order; the keys, scores and
// name index that match game names.
#include "retro/scan.h"
#include "retro/titles.h"
#include "runtime/digest.h"

#include <gtest/gtest.h>

namespace vt::retro {
namespace {

TEST(RetroTitles, CleansNames) {
    // Brackets go with their contents, then blanks are collapsed. A trailing ", The" moves to the
    // front even before " - ", as in the first case, but not where it merely begins a longer word
    // such as "Theme".
    struct Case {
        const char* name;
        const char* title;
    } cases[] = {
        {"Legend of Zelda, The - A Link to the Past (USA)",
         "The Legend of Zelda - A Link to the Past"},
        {"Super Mario World (USA) [!]", "Super Mario World"},
        {"Game (USA [b] (Rev 1))", "Game"}, // one depth counts both kinds of bracket
        {"A ) B ( C ) D", "A B D"},         // a stray closing bracket never goes below zero
        {"  Many   \t spaces  ", "Many spaces"},
        {"Adventure, The", "The Adventure"},
        {"Adventures, Theme Park", "Adventures, Theme Park"}, // ", The" not ending a word
        {"Rise, the Fall", "Rise, the Fall"},                 // only that exact case
        {"(Only brackets)", ""},
        {"Pok\xc3\xa9mon Rot (Germany)", "Pok\xc3\xa9mon Rot"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean_title(c.name), c.title) << c.name;
}

TEST(RetroTitles, DiscLabelRunsToTheNextBracket) {
    const std::string stem = "Final Fantasy VII (USA) (Disc 2)";
    // The second argument is the offset of the opening bracket, so the earlier "(USA)" plays no
    // part.
    EXPECT_EQ(disc_label(stem, stem.find("(Disc")), "(Disc 2)");
    // Offset 5 is the bracket after "Game ". With no closing bracket the label runs to the end and
    // gets one added; its case is kept.
    EXPECT_EQ(disc_label("Game (disc 1", 5), "(disc 1)");
    EXPECT_EQ(disc_label("Game (Disc 1) (Rev A)", 5), "(Disc 1)");
}

TEST(RetroPlaylists, ReadsCueGdiAndM3uReferences) {
    using List = std::vector<std::string>;
    // Whatever the kind, a reference is cut to its last path part, with "/" and "\" both as
    // separators, and lower-cased. Order and repeats are kept. An unclosed quote takes the rest of
    // the line, a gdi track line without a name is skipped, and an m3u entry loses everything from
    // "|" on, so "|label only" and "/" leave nothing.
    struct Case {
        const char* kind;
        const char* text;
        List names;
    } cases[] = {
        {"cue",
         "REM GENRE Action\r\nFILE \"My Game (Track 01).BIN\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
         "    INDEX 01 00:00:00\r\nfile My Game (Track 02).bin BINARY\n",
         {"my game (track 01).bin", "my game (track 02).bin"}},
        {"cue", "FILE \"sub\\dir/Track.bin\" BINARY", {"track.bin"}},
        {"cue", "FILE \"unclosed.bin BINARY", {"unclosed.bin binary"}},
        {"cue", "FILE plain.bin", {"plain.bin"}},
        {"gdi",
         "3\n1 0 4 2352 track01.bin 0\n2 756 0 2352 \"Track 02.raw\" 0\n3 45000 4 2352\n",
         {"track01.bin", "track 02.raw"}},
        {"m3u",
         "#EXTM3U\n\nC:\\Games\\PS1\\Game (Disc 1).cue|Disc one\n  Game (Disc 2).CUE  \n"
         "Game (Disc 2).cue\n",
         {"game (disc 1).cue", "game (disc 2).cue", "game (disc 2).cue"}},
        {"m3u", "|label only\n/\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playlist_entries(c.text, c.kind), c.names) << c.kind << ": " << c.text;
}

TEST(RetroIds, HashTheLowerCasedPath) {
    const std::string id = game_id("/roms/snes/game.sfc");
    // The id is the first 16 hex digits of the SHA-256, that is 64 bits. The path here is
    // lower-case already, so it can be hashed as it stands.
    EXPECT_EQ(id, digest::sha256_hex("/roms/snes/game.sfc").substr(0, 16));
    EXPECT_EQ(id.size(), 16u);
    EXPECT_NE(id, game_id("/roms/snes/game2.sfc"));
}

TEST(RetroOrder, SortsByLowerCasedTitleAndKeepsTies) {
    std::vector<Game> games;
    // The id keeps the original spelling, so the order below shows which of the equal titles came
    // first.
    for (const char* title : {"abc", "ABD", "Ab", "Zelda", "zelda", "ZELDA"})
        games.push_back(Game{.id = title, .title = title});
    // Lower-cased, "ab" < "abc" < "abd", whereas a plain byte comparison would put "ABD" first.
    // The three spellings of "zelda" compare equal and must keep their input order, so the sort
    // has to be stable.
    sort_games(games);
    std::vector<std::string> order;
    for (const auto& g : games)
        order.push_back(g.id);
    EXPECT_EQ(order, (std::vector<std::string>{"Ab", "abc", "ABD", "Zelda", "zelda", "ZELDA"}));
}

TEST(RetroNames, NormalisedTitles) {
    // The text is cut at the first bracket, so "(USA) Game" leaves nothing. Roman numerals become
    // digits, except as the first word, and "I" stays a letter. Position counts before the article
    // is dropped: in "The X" the "x" is second, hence "10".
    struct Case {
        const char* text;
        const char* key;
    } cases[] = {
        {"The Legend of Zelda: A Link to the Past (USA)", "legend of zelda a link to the past"},
        {"Final Fantasy VII", "final fantasy 7"},
        {"Final Fantasy X", "final fantasy 10"},
        {"Mega Man X", "mega man 10"},
        {"Mega Man X2", "mega man x2"},
        {"X-Men", "x men"},
        {"V", "v"}, // the only word is also the first
        {"Sonic & Knuckles", "sonic and knuckles"},
        {"Zelda, The", "zelda"},
        {"Street Fighter II Turbo", "street fighter 2 turbo"},
        {"Rocky I", "rocky i"},
        {"Super Mario Bros. 3 [!]", "super mario bros 3"},
        {"", ""},
        {"(USA) Game", ""},
        {"The", ""},
        {"The X", "10"}, // "x" is last and not first in the split list
        {"POKÉMON Ëmerald", "pokémon ëmerald"},
        {"Ⅻ and ½", "ⅻ and ½"}, // Unicode numbers are word characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize_title(c.text), c.key) << c.text;
}

TEST(RetroNames, DatabaseNameKeys) {
    // Unlike normalize_title, this key drops blanks and keeps text after a closed bracket. In "A
    // (b [c) d] e" the depth goes 1, 2, 1, 0, so "d" is still inside and only "a" and "e" remain.
    struct Case {
        const char* text;
        const char* key;
    } cases[] = {
        {"Super Mario Bros. 3 (USA) (Rev A)", "supermariobros3"},
        {"Super Mario World (USA)", "supermarioworld"},
        {"A (b [c) d] e", "ae"},  // one depth for both kinds
        {"x ) y ( z ) w", "xyw"}, // never below zero
        {"Straße", "straße"},
        {"İstanbul", "i\xcc\x87stanbul"}, // the full lower-case form
        {"(only)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rdb::name_key(c.text), c.key) << c.text;
}

TEST(RetroNames, WordsMatchWithinOneEdit) {
    // One inserted, removed or changed character is allowed when the shorter word has at least
    // five: "mario" and "marios" match, "kart" and "karts" do not. Characters count, not bytes:
    // "é" to "e" would be two edits in UTF-8.
    struct Case {
        const char* a;
        const char* b;
        bool match;
    } cases[] = {
        {"mario", "marios", true},    {"mario", "mari", false},      {"sonic", "sinoc", false},
        {"zelda", "zelda", true},     {"zelda", "zeldo", true},      {"kart", "karts", false},
        {"mario", "amario", true},    {"mario", "marioss", false},   {"abcde", "badce", false},
        {"pokémon", "pokemon", true}, {"pokémon", "pokémons", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(words_match(c.a, c.b), c.match) << c.a << " / " << c.b;
        // The order of the arguments must not matter, so each pair is tried both ways.
        EXPECT_EQ(words_match(c.b, c.a), c.match) << c.b << " / " << c.a;
    }
}

TEST(RetroNames, TitleSimilarity) {
    // "tetris" against "tetris attack" scores twice the one shared word over three words in all,
    // 2/3. The same sum would give 4/6 and 6/7 for the first two cases; they score higher because
    // the shorter title of several words begins the longer one. Word order does not count, close
    // spellings do, and differing numbers give 0.
    struct Case {
        const char* a;
        const char* b;
        double score;
    } cases[] = {
        {"mario kart", "mario kart super circuit", 0.88},
        {"street fighter 2 turbo", "street fighter 2", 0.89},
        {"tetris", "tetris attack", 2.0 / 3},
        {"super mario bros", "super mario bros 3", 0},
        {"kart mario", "mario kart", 1},
        {"mega man 2", "mega man 3", 0},
        {"", "mario", 0},
        {"marios kart", "mario kart", 1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(title_similarity(c.a, c.b), c.score, 1e-9) << c.a << " / " << c.b;
}

TEST(RetroNames, RanksDumpsUntaggedThenRegionThenLength) {
    // A lower region number is better; a name without a region gets 4, behind Japan's 3.
    EXPECT_EQ(rank_rom_name("Game (USA, Europe)").region, 0);
    EXPECT_EQ(rank_rom_name("Game (World)").region, 1);
    EXPECT_EQ(rank_rom_name("Game (Canada)").region, 1);
    EXPECT_EQ(rank_rom_name("Game (Europe) (USA)").region, 0); // USA is asked first
    // The tag is recorded apart from the region, so "(Beta)" leaves the 3 as it is.
    const auto japan = rank_rom_name("Game (Japan) (Beta)");
    EXPECT_EQ(japan.region, 3);
    EXPECT_TRUE(japan.tagged);
    EXPECT_TRUE(rank_rom_name("Game [b1]").tagged);
    EXPECT_EQ(rank_rom_name("Game").region, 4);
    // Both are untagged and from the same region, so the shorter name wins.
    EXPECT_LT(rank_rom_name("Game (USA)"), rank_rom_name("Game (USA) (Rev 1)"));
    // An untagged dump comes before a tagged one, even from a worse region: 3 against 0.
    EXPECT_LT(rank_rom_name("Game (Japan)"), rank_rom_name("Game (USA) (Proto)"));
}

TEST(RetroNames, SimilarTitlesInListOrder) {
    const std::vector<std::string> names = {"Mario Kart - Super Circuit (USA)", "Tetris (World)",
                                            "Mario Kart 64 (USA)", "Super Mario Kart (USA)"};
    // Takes a normalised title, not a raw name. "Mario Kart 64" drops out because the query has no
    // number.
    const auto found = find_similar_title(names, "mario kart");
    ASSERT_EQ(found.size(), 2u);
    // Each result is a pair of score and name. The pairs keep the order of the list, so a caller
    // that wants the best one has to compare them.
    EXPECT_EQ(found[0].second, "Mario Kart - Super Circuit (USA)");
    EXPECT_NEAR(found[0].first, 0.88, 1e-9);
    EXPECT_EQ(found[1].second, "Super Mario Kart (USA)");
}

TEST(RetroNames, MatchesInTheIndexAndCachesEveryAnswer) {
    // Several names here share a key, such as the four of "Super Mario World", so the index has to
    // hold all of them and leave the choice to the ranking.
    const auto index = build_name_index(
        {"Mega Man X (USA)", "Mega Man X (Japan)", "Mega Man X2 (USA)", "X-Men (USA)",
         "Super Mario World (Europe)", "Super Mario World (USA) (Beta)", "Super Mario World (USA)",
         "Super Mario World (USA) (Rev 1)", "Donkey Kong Country 2 - Diddy's Kong Quest (USA)",
         "Legend of Zelda, The - A Link to the Past (USA)", "Tetris (World) (Rev 1)"});
    // The steps go from exact name to key of the primary name, key of the title, then similarity.
    // "Rockman X2" has no key here, so its title finds the game. "Tetris DX" shares one word of
    // two with "Tetris", and that 2/3 is not enough.
    struct Case {
        const char* primary;
        const char* title;
        std::optional<std::string> answer;
    } cases[] = {
        {"Mega Man X (Japan)", "Mega Man X", "Mega Man X (Japan)"}, // exact name, no scoring
        {"Mega Man X (Europe)", "Mega Man X", "Mega Man X (USA)"},  // exact key, best region
        {"Rockman X2 (Japan)", "Mega Man X2", "Mega Man X2 (USA)"}, // the title's key
        {"X-Men (Europe)", "X-Men", "X-Men (USA)"},
        {"Super Mario World", "Super Mario World", "Super Mario World (USA)"}, // untagged, shorter
        {"Donkey Kong Country 2 (USA)", "Donkey Kong Country 2",
         "Donkey Kong Country 2 - Diddy's Kong Quest (USA)"}, // similar, with the bonus
        {"The Legend of Zelda - A Link to the Past", "",
         "Legend of Zelda, The - A Link to the Past (USA)"},
        {"Tetris DX", "Tetris DX", std::nullopt},
        {"Mega Man 3", "Mega Man 3", std::nullopt}, // other numbers never match
    };
    for (const auto& c : cases) {
        EXPECT_EQ(match_name_in_index(*index, c.primary, c.title), c.answer) << c.primary;
        // The repeat must give the same answer once it is stored, including the answer that
        // nothing matches.
        EXPECT_EQ(match_name_in_index(*index, c.primary, c.title), c.answer) << c.primary;
    }
    // Every answer, none too, was stored once.
    EXPECT_EQ(index->cache.size(), std::size(cases));
    // An index without names is valid and simply matches nothing.
    const auto empty = build_name_index({});
    EXPECT_EQ(match_name_in_index(*empty, "Game", "Game"), std::nullopt);
}

} // namespace
} // namespace vt::retro
