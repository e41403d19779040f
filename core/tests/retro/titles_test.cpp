// Titles, disc labels, playlist references, ids and the library's order.
#include "retro/scan.h"
#include "runtime/digest.h"

#include <gtest/gtest.h>

namespace vt::retro {
namespace {

TEST(RetroTitles, CleansNames) {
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
    EXPECT_EQ(disc_label(stem, stem.find("(Disc")), "(Disc 2)");
    EXPECT_EQ(disc_label("Game (disc 1", 5), "(disc 1)");
    EXPECT_EQ(disc_label("Game (Disc 1) (Rev A)", 5), "(Disc 1)");
}

TEST(RetroPlaylists, ReadsCueGdiAndM3uReferences) {
    using List = std::vector<std::string>;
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
    EXPECT_EQ(id, digest::sha256_hex("/roms/snes/game.sfc").substr(0, 16));
    EXPECT_EQ(id.size(), 16u);
    EXPECT_NE(id, game_id("/roms/snes/game2.sfc"));
}

TEST(RetroOrder, SortsByLowerCasedTitleAndKeepsTies) {
    std::vector<Game> games;
    for (const char* title : {"abc", "ABD", "Ab", "Zelda", "zelda", "ZELDA"})
        games.push_back(Game{.id = title, .title = title});
    sort_games(games);
    std::vector<std::string> order;
    for (const auto& g : games)
        order.push_back(g.id);
    EXPECT_EQ(order, (std::vector<std::string>{"Ab", "abc", "ABD", "Zelda", "zelda", "ZELDA"}));
}

} // namespace
} // namespace vt::retro
