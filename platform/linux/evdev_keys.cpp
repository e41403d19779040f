/*
 * Translates Linux input codes into the virtual keys and consumer usages of a fixed table, and
 * numbers the buttons of pads. The table is written in a readable order and sorted by code at
 * compile time; both the full listing and the single look-up work on that sorted copy. Nothing
 * changes at run time, so the functions share no mutable state and can be called from several
 * threads in any order.
 */
#include "platform/evdev_keys.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>

namespace vt::platform {
namespace {

// Keyboard keys first, then the media and system keys. Sorted by code once, for the look-up.
// The virtual keys follow what the X server's evdev keymap delivers (host_evdev_keys_x_test
// walks every row): F13-F24 arrive as launcher and touchpad keysyms there, so they have none
// and no row; codes past 247 have no X keycode at all.
constexpr EvdevKey kKeys[] = {
    {KEY_ESC, 0x1B, 0x046, false},
    {KEY_1, 0x31, 0, false},
    {KEY_2, 0x32, 0, false},
    {KEY_3, 0x33, 0, false},
    {KEY_4, 0x34, 0, false},
    {KEY_5, 0x35, 0, false},
    {KEY_6, 0x36, 0, false},
    {KEY_7, 0x37, 0, false},
    {KEY_8, 0x38, 0, false},
    {KEY_9, 0x39, 0, false},
    {KEY_0, 0x30, 0, false},
    {KEY_BACKSPACE, 0x08, 0, false},
    {KEY_TAB, 0x09, 0, false},
    {KEY_Q, 'Q', 0, false},
    {KEY_W, 'W', 0, false},
    {KEY_E, 'E', 0, false},
    {KEY_R, 'R', 0, false},
    {KEY_T, 'T', 0, false},
    {KEY_Y, 'Y', 0, false},
    {KEY_U, 'U', 0, false},
    {KEY_I, 'I', 0, false},
    {KEY_O, 'O', 0, false},
    {KEY_P, 'P', 0, false},
    {KEY_ENTER, 0x0D, 0, false},
    {KEY_A, 'A', 0, false},
    {KEY_S, 'S', 0, false},
    {KEY_D, 'D', 0, false},
    {KEY_F, 'F', 0, false},
    {KEY_G, 'G', 0, false},
    {KEY_H, 'H', 0, false},
    {KEY_J, 'J', 0, false},
    {KEY_K, 'K', 0, false},
    {KEY_L, 'L', 0, false},
    {KEY_Z, 'Z', 0, false},
    {KEY_X, 'X', 0, false},
    {KEY_C, 'C', 0, false},
    {KEY_V, 'V', 0, false},
    {KEY_B, 'B', 0, false},
    {KEY_N, 'N', 0, false},
    {KEY_M, 'M', 0, false},
    {KEY_SPACE, 0x20, 0, false},
    {KEY_F1, 0x70, 0, false},
    {KEY_F2, 0x71, 0, false},
    {KEY_F3, 0x72, 0, false},
    {KEY_F4, 0x73, 0, false},
    {KEY_F5, 0x74, 0, false},
    {KEY_F6, 0x75, 0, false},
    {KEY_F7, 0x76, 0, false},
    {KEY_F8, 0x77, 0, false},
    {KEY_F9, 0x78, 0, false},
    {KEY_F10, 0x79, 0, false},
    {KEY_F11, 0x7A, 0, false},
    {KEY_F12, 0x7B, 0, false},
    {KEY_KPENTER, 0x0D, 0, false},
    {KEY_HOME, 0x24, 0, false},
    {KEY_UP, 0x26, 0x042, false},
    {KEY_PAGEUP, 0x21, 0, false},
    {KEY_LEFT, 0x25, 0x044, false},
    {KEY_RIGHT, 0x27, 0x045, false},
    {KEY_END, 0x23, 0, false},
    {KEY_DOWN, 0x28, 0x043, false},
    {KEY_PAGEDOWN, 0x22, 0, false},
    {KEY_DELETE, 0x2E, 0, false},
    {KEY_MUTE, 0xAD, 0x0E2, true},
    {KEY_VOLUMEDOWN, 0xAE, 0x0EA, true},
    {KEY_VOLUMEUP, 0xAF, 0x0E9, true},
    {KEY_POWER, 0, 0x030, true},
    {KEY_PAUSE, 0, 0x0B1, true},
    {KEY_STOP, 0, 0x226, true},
    {KEY_MENU, 0, 0x040, true},
    {KEY_BOOKMARKS, 0xAB, 0x22A, true},
    {KEY_BACK, 0xA6, 0x224, true},
    {KEY_FORWARD, 0xA7, 0x225, true},
    {KEY_NEXTSONG, 0xB0, 0x0B5, true},
    {KEY_PLAYPAUSE, 0xB3, 0x0CD, true},
    {KEY_PREVIOUSSONG, 0xB1, 0x0B6, true},
    {KEY_STOPCD, 0xB2, 0x0B7, true},
    {KEY_REWIND, 0, 0x0B4, true},
    {KEY_HOMEPAGE, 0xAC, 0x223, true},
    {KEY_REFRESH, 0, 0x227, true}, // X: XF86Reload, which the host's table lacks
    {KEY_EXIT, 0, 0x094, true},
    {KEY_PLAY, 0xB3, 0x0B0, true},
    {KEY_FASTFORWARD, 0, 0x0B3, true},
    {KEY_SEARCH, 0xAA, 0x221, true},
    {KEY_SELECT, 0, 0x041, true},
    {KEY_INFO, 0, 0x060, true},
    {KEY_PROGRAM, 0, 0x08D, true},
    {KEY_CHANNELUP, 0, 0x09C, true},
    {KEY_CHANNELDOWN, 0, 0x09D, true},
};

// Runs in the compiler, so a new row can go anywhere in kKeys and the look-up still finds it. The
// array takes its size from kKeys and needs no count kept by hand.
constexpr auto sorted_keys() {
    std::array<EvdevKey, std::size(kKeys)> keys{};
    std::copy(std::begin(kKeys), std::end(kKeys), keys.begin());
    std::sort(keys.begin(), keys.end(),
              [](const EvdevKey& a, const EvdevKey& b) { return a.code < b.code; });
    return keys;
}

constexpr auto kSorted = sorted_keys();

} // namespace

std::span<const EvdevKey> evdev_keys() {
    // The span covers static storage, so it and pointers into it stay valid for the whole program.
    // Rows come in code order, not in the order written above.
    return kSorted;
}

const EvdevKey* evdev_key(std::uint16_t code) {
    // Finds the first row whose code is not below the wanted one. That row may belong to a higher
    // code, or there may be none, so both cases are tested and give null. Each code has a single
    // row, so the hit is unambiguous.
    auto it = std::lower_bound(kSorted.begin(), kSorted.end(), code,
                               [](const EvdevKey& k, std::uint16_t c) { return k.code < c; });
    return it != kSorted.end() && it->code == code ? &*it : nullptr;
}

// Numbers start at 1, which leaves 0 free to mean that the code is no pad button. The first three
// ranges each count 1 to 16, so BTN_TRIGGER and BTN_SOUTH both give 1. Mouse buttons such as
// BTN_LEFT lie between the ranges and give 0.
std::uint16_t pad_button_number(std::uint16_t code) {
    if (code >= BTN_MISC && code < BTN_MISC + 16) return code - BTN_MISC + 1;
    if (code >= BTN_JOYSTICK && code < BTN_JOYSTICK + 16) return code - BTN_JOYSTICK + 1;
    if (code >= BTN_GAMEPAD && code < BTN_GAMEPAD + 16) return code - BTN_GAMEPAD + 1;
    // This range carries on after the first sixteen: its 40 codes become 17 to 56.
    if (code >= BTN_TRIGGER_HAPPY && code < BTN_TRIGGER_HAPPY + 40)
        return code - BTN_TRIGGER_HAPPY + 17;
    return 0;
}

} // namespace vt::platform
