// The system table's lookups and the picture addresses built from it.
#include "retro/systems.h"
#include "retro/thumbnails.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vt::retro {
namespace {

// A null result becomes "none", so the tables below can state a missed lookup as an ordinary
// string.
std::string id_of(const RetroSystem* s) {
    return s ? std::string(s->id) : "none";
}

TEST(RetroSystems, TableKeepsItsInvariants) {
    // Adding or removing a system means changing this count; the assertion ends the test at once
    // when it differs.
    ASSERT_EQ(SYSTEMS.size(), 21u);
    // With j starting at i + 1, each pair of systems is compared once and no system is compared
    // with itself, so a duplicate within one system is not looked for.
    for (std::size_t i = 0; i < SYSTEMS.size(); ++i)
        for (std::size_t j = i + 1; j < SYSTEMS.size(); ++j) {
            // An extension held by two systems would leave a lookup by extension alone without a
            // single answer.
            for (auto e : SYSTEMS[i].extensions)
                for (auto f : SYSTEMS[j].extensions)
                    EXPECT_NE(e, f) << SYSTEMS[i].id << " and " << SYSTEMS[j].id;
            for (auto a : SYSTEMS[i].aliases)
                for (auto b : SYSTEMS[j].aliases)
                    EXPECT_NE(a, b) << SYSTEMS[i].id << " and " << SYSTEMS[j].id;
        }
    // The name becomes one path segment of a picture address, where a blank must not appear.
    for (const auto& s : SYSTEMS)
        EXPECT_EQ(thumbnail_repository_name(s).find(' '), std::string::npos) << s.id;
}

TEST(RetroSystems, LooksUpIdsAndNames) {
    struct Case {
        const char* text;
        std::string by_id, by_name;
    } cases[] = {
        {"nes", "nes", "nes"},
        {"NES", "none", "none"},
        {"super nintendo (snes)", "none", "snes"}, // display name
        {"super nintendo", "none", "snes"},        // alias
        {"Super Nintendo", "none", "none"},        // neither lower-cased nor a display name
        {"fds", "none", "nes"},
        {"ps1", "none", "psx"},
        {"mega-cd", "none", "segacd"},
        {"psp", "psp", "psp"},
        {"wonderswan", "none", "wswan"},
    };
    // Both lookups get the same text. "fds" shows the difference: it is no id, but as a name it
    // leads to "nes".
    for (const auto& c : cases) {
        EXPECT_EQ(id_of(system_by_id(c.text)), c.by_id) << c.text;
        EXPECT_EQ(id_of(system_by_name(c.text)), c.by_name) << c.text;
    }
    // Folder names are matched whatever their case, while system_by_name misses "NES".
    EXPECT_EQ(system_of_folder("Game Boy Advance"), std::optional<std::string_view>("gba"));
    EXPECT_EQ(system_of_folder("SUPER FAMICOM"), std::optional<std::string_view>("snes"));
    EXPECT_EQ(system_of_folder("Puzzle"), std::nullopt);
}

TEST(RetroSystems, PlacesFilesByNearestSystemFolderThenByExtension) {
    using Names = std::vector<std::string>;
    // "zip" places nothing by itself: with "Game Boy Advance" among the folders it gives "gba",
    // with only "Puzzle" and "Roms" it gives "none".
    struct Case {
        Names folders;
        const char* ext;
        std::string system;
    } cases[] = {
        {{"Puzzle", "Game Boy Advance", "Roms"}, "zip", "gba"},
        {{"Puzzle", "Roms"}, "zip", "none"},
        {{"SNES"}, "gba", "gba"},             // wrong folder: its own extension places it
        {{"SNES", "Genesis"}, "bin", "none"}, // the nearest system folder decides
        {{"PS1"}, "cue", "psx"},
        {{"Mega-CD"}, "CUE", "segacd"},
        {{"PSP"}, "cue", "psp"},
        {{"Roms"}, "FDS", "nes"},
        {{"Genesis"}, "md", "genesis"},
        {{"Roms"}, "md", "none"}, // shared only
        {{"Arcade"}, "7z", "arcade"},
        {{"Roms"}, "", "none"},
    };
    // The failure message reads folders.front(), so a case needs at least one folder.
    for (const auto& c : cases)
        EXPECT_EQ(id_of(system_for_file(c.folders, c.ext)), c.system)
            << c.folders.front() << " ." << c.ext;
}

TEST(RetroSystems, RepositoryNamesWriteBlanksAsUnderscores) {
    // The pointer is dereferenced directly, so the ids used here must be in the table.
    EXPECT_EQ(thumbnail_repository_name(*system_by_id("nes")),
              "Nintendo_-_Nintendo_Entertainment_System");
    EXPECT_EQ(thumbnail_repository_name(*system_by_id("arcade")), "FBNeo_-_Arcade_Games");
    EXPECT_EQ(thumbnail_repository_name(*system_by_id("segacd")), "Sega_-_Mega-CD_-_Sega_CD");
}

TEST(RetroThumbnails, CleansAndEncodesNames) {
    struct Case {
        const char* name;
        const char* encoded;
    } cases[] = {
        {"Tetris (USA)", "Tetris%20(USA)"},
        {"Mario & Luigi", "Mario%20_%20Luigi"},
        {"A/B:C*D?E<F>G|H\\I\"J`K", "A_B_C_D_E_F_G_H_I_J_K"},
        {"Pok\xc3\xa9mon", "Pok%C3%A9mon"},
        {"!'()-._~", "!'()-._~"},
        {"", ""},
    };
    // Cleaning has to come first: it turns "&" into "_", which encoding then leaves alone.
    // Encoding works on UTF-8 bytes, so one "é" becomes %C3%A9.
    for (const auto& c : cases)
        EXPECT_EQ(percent_encode_text(clean_thumbnail_name(c.name)), c.encoded) << c.name;
}

TEST(RetroThumbnails, AddressesLieOnTheRawFileHost) {
    ::unsetenv("VANTREL_ENDPOINT_THUMBNAILS");
    EXPECT_EQ(thumbnail_url("Nintendo - Nintendo Entertainment System", kSnaps, "Tetris (USA)"),
              "https://raw.githubusercontent.com/libretro-thumbnails/"
              "Nintendo_-_Nintendo_Entertainment_System/master/Named_Snaps/Tetris%20(USA).png");
}

} // namespace
} // namespace vt::retro
