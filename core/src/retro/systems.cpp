/*
 * Decides which console a game file belongs to, from a fixed table of systems, their file
 * extensions and their folder names. Folder names are matched first, and a system found that way
 * has first claim on the file. Without one, or when it doesn't take the extension, the file goes
 * to the system that has the extension as its own. The functions keep no state, and the pointers
 * they return lead into the constant table, so they stay valid and needn't be freed.
 */
#include "retro/systems.h"

#include "runtime/text.h"

#include <algorithm>
#include <array>

namespace vt::retro {
namespace {

using sv = std::string_view;

// Every list the table points at, named after its row.
constexpr sv kZip[] = {"zip", "7z"};
// Extensions in a shared list count only when a folder has named the system, as they fit several.
// "pbp" and "cso" are also the own extensions of PlayStation and PSP: a loose .pbp goes to
// PlayStation, but in a PSP folder it stays with PSP. A loose .iso matches nothing.
constexpr sv kDisc[] = {"cue", "chd", "iso", "m3u", "pbp", "cso", "bin", "zip", "7z"};

constexpr sv kNesExt[] = {"nes", "fds", "unf", "unif"};
// Aliases are compared exactly and folder names are lower-cased before the lookup, so an alias
// with a capital letter would not be found that way.
constexpr sv kNesAlias[] = {"nes", "famicom", "fds", "nintendo entertainment system"};
constexpr sv kSnesExt[] = {"sfc", "smc", "swc", "fig", "bs"};
constexpr sv kSnesAlias[] = {"snes", "sfc", "super nintendo", "super famicom"};
constexpr sv kN64Ext[] = {"n64", "v64", "z64"};
constexpr sv kN64Alias[] = {"n64", "nintendo 64"};
constexpr sv kGbExt[] = {"gb"};
constexpr sv kGbAlias[] = {"gb", "game boy", "gameboy"};
constexpr sv kGbcExt[] = {"gbc"};
constexpr sv kGbcAlias[] = {"gbc", "game boy color", "gameboy color"};
constexpr sv kGbaExt[] = {"gba"};
constexpr sv kGbaAlias[] = {"gba", "game boy advance", "gameboy advance"};
constexpr sv kNdsExt[] = {"nds"};
constexpr sv kNdsAlias[] = {"nds", "nintendo ds", "ds"};
constexpr sv kVbExt[] = {"vb", "vboy"};
constexpr sv kVbAlias[] = {"vb", "virtual boy", "virtualboy"};
constexpr sv kGenesisExt[] = {"gen", "smd"};
// "md" and "bin" are shared because other files use them as well. A readme.md outside a Mega Drive
// folder is therefore not taken for a game.
constexpr sv kGenesisShared[] = {"md", "bin", "zip", "7z"};
constexpr sv kGenesisAlias[] = {"genesis", "megadrive", "mega drive", "md"};
constexpr sv kSmsExt[] = {"sms"};
constexpr sv kSmsAlias[] = {"sms", "master system", "mastersystem"};
constexpr sv kGgExt[] = {"gg"};
constexpr sv kGgAlias[] = {"gg", "game gear", "gamegear"};
constexpr sv kSegaCdAlias[] = {"segacd", "sega cd", "megacd", "mega cd", "mega-cd"};
constexpr sv k32xExt[] = {"32x"};
constexpr sv k32xAlias[] = {"32x", "sega32x", "sega 32x"};
constexpr sv kPsxExt[] = {"pbp"};
constexpr sv kPsxAlias[] = {"psx", "ps1", "playstation", "playstation 1"};
constexpr sv kPspExt[] = {"cso"};
constexpr sv kPspAlias[] = {"psp", "playstation portable"};
constexpr sv kA26Ext[] = {"a26"};
// "bin" is also in the Genesis and disc lists, so for a .bin file the folder alone decides between
// these systems.
constexpr sv kA26Shared[] = {"zip", "7z", "bin"};
constexpr sv kA26Alias[] = {"atari2600", "atari 2600", "2600"};
constexpr sv kLynxExt[] = {"lnx"};
constexpr sv kLynxAlias[] = {"lynx", "atari lynx"};
constexpr sv kPceExt[] = {"pce"};
constexpr sv kPceAlias[] = {"pce",        "pcengine",      "pc engine",    "tg16",
                            "turbografx", "turbografx-16", "turbografx 16"};
constexpr sv kArcadeAlias[] = {"arcade", "fbneo", "fba", "mame", "neogeo"};
constexpr sv kNgpExt[] = {"ngp", "ngc"};
constexpr sv kNgpAlias[] = {"ngp", "ngpc", "neo geo pocket", "neogeo pocket"};
constexpr sv kWsExt[] = {"ws", "wsc"};
constexpr sv kWsAlias[] = {"wonderswan", "wswan", "wsc", "ws"};

// Lookups take the first row that fits, so an extension or alias given to two rows would go to the
// upper one; at present none is repeated. Sega CD and Arcade have no extensions of their own and
// get files only through a folder name. A core doesn't lead back to one system: genesis_plus_gx
// serves four rows and gambatte two.
constexpr RetroSystem kSystems[] = {
    {"nes", "NES", "Nintendo (NES)", "Nintendo - Nintendo Entertainment System", kNesExt, kZip,
     kNesAlias, "fceumm", "FCEUmm"},
    {"snes", "Super Nintendo", "Super Nintendo (SNES)",
     "Nintendo - Super Nintendo Entertainment System", kSnesExt, kZip, kSnesAlias, "snes9x",
     "Snes9x"},
    {"n64", "Nintendo 64", "Nintendo 64", "Nintendo - Nintendo 64", kN64Ext, kZip, kN64Alias,
     "mupen64plus_next", "Mupen64Plus-Next"},
    {"gb", "Game Boy", "Game Boy", "Nintendo - Game Boy", kGbExt, kZip, kGbAlias, "gambatte",
     "Gambatte"},
    {"gbc", "Game Boy Color", "Game Boy Color", "Nintendo - Game Boy Color", kGbcExt, kZip,
     kGbcAlias, "gambatte", "Gambatte"},
    {"gba", "Game Boy Advance", "Game Boy Advance", "Nintendo - Game Boy Advance", kGbaExt, kZip,
     kGbaAlias, "mgba", "mGBA"},
    {"nds", "Nintendo DS", "Nintendo DS", "Nintendo - Nintendo DS", kNdsExt, kZip, kNdsAlias,
     "melondsds", "melonDS DS"},
    {"vb", "Virtual Boy", "Virtual Boy", "Nintendo - Virtual Boy", kVbExt, kZip, kVbAlias,
     "mednafen_vb", "Beetle VB"},
    {"genesis", "Genesis / Mega Drive", "Sega Genesis - Mega Drive", "Sega - Mega Drive - Genesis",
     kGenesisExt, kGenesisShared, kGenesisAlias, "genesis_plus_gx", "Genesis Plus GX"},
    {"sms", "Master System", "Sega Master System", "Sega - Master System - Mark III", kSmsExt, kZip,
     kSmsAlias, "genesis_plus_gx", "Genesis Plus GX"},
    {"gg", "Game Gear", "Sega Game Gear", "Sega - Game Gear", kGgExt, kZip, kGgAlias,
     "genesis_plus_gx", "Genesis Plus GX"},
    {"segacd",
     "Sega CD",
     "Sega CD",
     "Sega - Mega-CD - Sega CD",
     {},
     kDisc,
     kSegaCdAlias,
     "genesis_plus_gx",
     "Genesis Plus GX"},
    {"32x", "32X", "Sega 32X", "Sega - 32X", k32xExt, kZip, k32xAlias, "picodrive", "PicoDrive"},
    {"psx", "PlayStation", "PlayStation", "Sony - PlayStation", kPsxExt, kDisc, kPsxAlias,
     "pcsx_rearmed", "PCSX ReARMed"},
    {"psp", "PSP", "PlayStation Portable (PSP)", "Sony - PlayStation Portable", kPspExt, kDisc,
     kPspAlias, "ppsspp", "PPSSPP"},
    {"atari2600", "Atari 2600", "Atari 2600", "Atari - 2600", kA26Ext, kA26Shared, kA26Alias,
     "stella", "Stella"},
    {"lynx", "Atari Lynx", "Atari Lynx", "Atari - Lynx", kLynxExt, kZip, kLynxAlias, "handy",
     "Handy"},
    {"pce", "TurboGrafx-16", "TurboGrafx-16 - PC Engine", "NEC - PC Engine - TurboGrafx 16",
     kPceExt, kZip, kPceAlias, "mednafen_pce_fast", "Beetle PCE Fast"},
    {"arcade",
     "Arcade",
     "Arcade",
     "FBNeo - Arcade Games",
     {},
     kZip,
     kArcadeAlias,
     "fbneo",
     "FinalBurn Neo"},
    {"ngp", "Neo Geo Pocket", "Neo Geo Pocket", "SNK - Neo Geo Pocket Color", kNgpExt, kZip,
     kNgpAlias, "mednafen_ngp", "Beetle NeoPop"},
    {"wswan", "WonderSwan", "WonderSwan", "Bandai - WonderSwan Color", kWsExt, kZip, kWsAlias,
     "mednafen_wswan", "Beetle WonderSwan"},
};

// An exact comparison, upper and lower case apart, so callers lower-case the value first. An empty
// list holds nothing.
bool holds(std::span<const sv> list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Only A-Z folded; every other byte must match.
bool ascii_folded_equal(std::string_view display, std::string_view name) {
    return text::iequals(display, name);
}

} // namespace

const std::span<const RetroSystem> SYSTEMS = kSystems;

const RetroSystem* system_by_id(std::string_view id) {
    for (const auto& s : kSystems)
        if (s.id == id) return &s;
    return nullptr;
}

const RetroSystem* system_by_name(std::string_view name) {
    // Case is ignored for the display name but not for the aliases. Called directly with "Mega
    // Drive" this finds nothing, while the folder functions pass "mega drive" and find Genesis.
    for (const auto& s : kSystems)
        if (ascii_folded_equal(s.display_name, name) || holds(s.aliases, name)) return &s;
    return nullptr;
}

std::optional<std::string_view> system_of_folder(std::string_view folder_name) {
    if (const auto* s = system_by_name(text::lower(folder_name))) return s->id;
    return std::nullopt;
}

const RetroSystem* nearest_named_system(const std::vector<std::string>& folder_names) {
    // The first name that fits wins, so the caller has to list the folders from the nearest
    // outwards. {"Europe", "SNES", "GBA"} gives Super Nintendo: "Europe" names no system and is
    // passed over.
    for (const auto& folder : folder_names)
        if (const auto* named = system_by_name(text::lower(folder))) return named;
    return nullptr;
}

const RetroSystem* system_for_file(const RetroSystem* named, std::string_view extension) {
    const std::string ext = text::lower(extension);
    // The named system may claim its shared extensions too, so a .zip in a SNES folder is a SNES
    // game. The lists hold extensions without a dot, and ".zip" would match none of them.
    if (named && (holds(named->extensions, ext) || holds(named->shared_extensions, ext)))
        return named;
    // Reached with no named system, or with one that doesn't take the extension: a .gba file in a
    // SNES folder still goes to Game Boy Advance. Shared lists are left out here, because "zip"
    // would otherwise land on the first row that has it. A loose .zip gives null.
    for (const auto& s : kSystems)
        if (holds(s.extensions, ext)) return &s;
    return nullptr;
}

const RetroSystem* system_for_file(const std::vector<std::string>& folder_names,
                                   std::string_view extension) {
    return system_for_file(nearest_named_system(folder_names), extension);
}

std::string thumbnail_repository_name(const RetroSystem& system) {
    std::string name(system.database_name);
    // The thumbnail repositories have underscores where the database names have spaces: "Nintendo
    // - Game Boy" becomes "Nintendo_-_Game_Boy". The hyphens stay. The change is made in a copy,
    // as the table is constant.
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

} // namespace vt::retro
