// SDL scancodes to Windows virtual-key codes, as a table: the keyboard bindings and hot keys are
// written in the virtual-key codes.
#include "game_window/game_window.h"

#include <SDL2/SDL_scancode.h>

#include <array>

namespace vt::retro_player::game_window {

namespace {

// One scancode and its code, for keys that don't fall into the regular runs filled by the loops in
// build_table.
struct KeyRow {
    SDL_Scancode scancode;
    std::uint8_t vk;
};

// Several scancodes may share a code: both Shift keys give 0x10, and Return and keypad Enter give
// 0x0D, so the key tables can't tell them apart. A scancode should appear once, since a later row
// overwrites an earlier one.
constexpr KeyRow kNamedKeys[] = {
    {SDL_SCANCODE_RETURN, 0x0D},
    {SDL_SCANCODE_KP_ENTER, 0x0D},
    {SDL_SCANCODE_ESCAPE, 0x1B},
    {SDL_SCANCODE_BACKSPACE, 0x08},
    {SDL_SCANCODE_TAB, 0x09},
    {SDL_SCANCODE_SPACE, 0x20},
    {SDL_SCANCODE_LSHIFT, 0x10},
    {SDL_SCANCODE_RSHIFT, 0x10},
    {SDL_SCANCODE_LCTRL, 0x11},
    {SDL_SCANCODE_RCTRL, 0x11},
    {SDL_SCANCODE_LALT, 0x12},
    {SDL_SCANCODE_RALT, 0x12},
    {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_PAGEDOWN, 0x22},
    {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_HOME, 0x24},
    {SDL_SCANCODE_LEFT, 0x25},
    {SDL_SCANCODE_UP, 0x26},
    {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_DOWN, 0x28},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C},
    {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_DELETE, 0x2E},
    {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_MINUS, 0x6D},
    {SDL_SCANCODE_KP_PERIOD, 0x6E},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
    {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_AC_BACK, 0xA6},
    {SDL_SCANCODE_AC_FORWARD, 0xA7},
    {SDL_SCANCODE_AC_REFRESH, 0xA8},
    {SDL_SCANCODE_AC_STOP, 0xA9},
    {SDL_SCANCODE_AC_SEARCH, 0xAA},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xAB},
    {SDL_SCANCODE_AC_HOME, 0xAC},
    {SDL_SCANCODE_MUTE, 0xAD},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xAF},
    {SDL_SCANCODE_AUDIONEXT, 0xB0},
    {SDL_SCANCODE_AUDIOPREV, 0xB1},
    {SDL_SCANCODE_AUDIOSTOP, 0xB2},
    {SDL_SCANCODE_AUDIOPLAY, 0xB3},
    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
};

// Evaluated at compile time, so an index past the table's end stops the build.
constexpr std::array<std::uint8_t, SDL_NUM_SCANCODES> build_table() {
    // Starts as all zeros, and a slot left at 0 means the scancode has no code.
    std::array<std::uint8_t, SDL_NUM_SCANCODES> table{};
    // Both numberings run through the alphabet without gaps, so one offset serves: Z is i = 25,
    // giving 0x41 + 25 = 0x5A.
    for (int i = 0; i < 26; ++i) // A..Z
        table[SDL_SCANCODE_A + i] = static_cast<std::uint8_t>(0x41 + i);
    // SDL places 0 after 9 while the virtual-key codes place it before 1, so 0 needs its own line.
    for (int i = 0; i < 9; ++i) // 1..9, then 0
        table[SDL_SCANCODE_1 + i] = static_cast<std::uint8_t>(0x31 + i);
    table[SDL_SCANCODE_0] = 0x30;
    for (int i = 0; i < 12; ++i) // F1..F12
        table[SDL_SCANCODE_F1 + i] = static_cast<std::uint8_t>(0x70 + i);
    // SDL's F13 does not follow its F12, hence a second loop, though the codes carry on from 0x7B
    // to 0x7C.
    for (int i = 0; i < 12; ++i) // F13..F24
        table[SDL_SCANCODE_F13 + i] = static_cast<std::uint8_t>(0x7C + i);
    for (int i = 0; i < 9; ++i) // keypad 1..9, then 0
        table[SDL_SCANCODE_KP_1 + i] = static_cast<std::uint8_t>(0x61 + i);
    table[SDL_SCANCODE_KP_0] = 0x60;
    // Runs last, so a named row would replace a value set by the loops.
    for (const KeyRow& row : kNamedKeys)
        table[row.scancode] = row.vk;
    return table;
}

constexpr auto kTable = build_table();

} // namespace

std::uint8_t virtual_key(int sdl_scancode) {
    // The argument is a plain int, so both ends are checked before indexing; an out-of-range
    // scancode answers 0, like an unmapped key.
    return sdl_scancode >= 0 && sdl_scancode < SDL_NUM_SCANCODES ? kTable[sdl_scancode] : 0;
}

} // namespace vt::retro_player::game_window
