/*
 * Checks how a device's bus, numbers and name turn into an id and into the decision whether it is
 * a remote. The table of known kinds and the two word lists are tested alone first, then
 * is_remote, which ranks them against the user's choice, the menu-button hint and the bus. The
 * last test covers which profiles are worth keeping, a decision that depends on the registry's
 * connected devices as well as on the profile. No state is shared between the tests.
 */
#include "remotes/devices.h"

#include <gtest/gtest.h>

namespace vt::remotes {
namespace {

// The default vendor 0x1234 belongs to no known kind in these tests, so a row is decided by its
// name, hint and bus unless it passes another vendor.
LiveDevice device(std::string name, std::uint16_t vendor = 0x1234, bool usb = true,
                  bool hint = false) {
    LiveDevice d;
    // The id must be built before the name is moved from on the next line, or its last part would
    // come from a moved-from string.
    d.id = device_key(usb ? Bus::Usb : Bus::Bluetooth, vendor, 0x0001, name);
    d.name = std::move(name);
    d.vendor = vendor;
    d.usb = usb;
    d.remote_hint = hint;
    return d;
}

TEST(DeviceKey, JoinsBusHexIdsAndTheTrimmedLowerCasedName) {
    // Numbers are written in lower-case hexadecimal with four digits, so 0x0955 keeps its leading
    // zero. Only the ends of the name are trimmed; inner spaces stay.
    EXPECT_EQ(device_key(Bus::Usb, 0x1234, 0xABCD, "USB device 1234:ABCD"),
              "usb:1234:abcd:usb device 1234:abcd");
    EXPECT_EQ(device_key(Bus::Bluetooth, 0x0955, 0x7214, "  SHIELD Remote \t"),
              "bluetooth:0955:7214:shield remote");
}

TEST(KnownRemote, VendorOrNameDecidesInTableOrder) {
    struct Case {
        std::uint16_t vendor;
        const char* name;
        const char* kind; // nullptr: none
    };
    // In the last row the deciding word starts at byte 66, so a match limited to the first 64
    // bytes would miss it.
    const Case cases[] = {
        {0x0955, "", "NVIDIA SHIELD Remote"},
        {0x0001, "My Shield Remote", "NVIDIA SHIELD Remote"},
        {0x18D1, "", "Google TV Remote"},
        {0x0001, "Chromecast Remote", "Google TV Remote"},
        {0x0001, "Google TV Voice Remote", "Google TV Remote"},
        {0x1949, "", "Amazon Fire TV Remote"},
        {0x0001, "Amazon Remote", "Amazon Fire TV Remote"},
        {0x0001, "Fire TV Remote", "Amazon Fire TV Remote"},
        {0x0001, "Android TV Remote", "Android TV Remote"},
        {0x0001, "G20S PRO", "Android TV Remote"},
        {0x0001, "g10 air", "Android TV Remote"},
        {0x0001, "Pro G20", nullptr},                // the prefix rule, not anywhere in the name
        {0x0955, "Fire TV", "NVIDIA SHIELD Remote"}, // the first row that holds wins
        {0x0001, "", nullptr},
        {0x0001, "Logitech Keyboard", nullptr},
        {0x0001, "ÉCRAN SHIELD", "NVIDIA SHIELD Remote"}, // not ASCII: lower-cased all the same
        {0x0001, "A Bluetooth Device Whose Name Runs On Well Past Sixty-Four Bytes: CHROMECAST",
         "Google TV Remote"},
    };
    for (const auto& c : cases) {
        const KnownRemote* kind = known_remote_for_device(c.vendor, c.name);
        // Both sides turn null into "none", because a string_view can't be made from or compared
        // with a null pointer.
        EXPECT_EQ(kind ? kind->name : std::string_view("none"), c.kind ? c.kind : "none") << c.name;
        if (kind) {
            // Stops the test before the element is read, should the list be empty.
            ASSERT_EQ(kind->overrides.size(), 1u);
            EXPECT_EQ(kind->overrides[0].code, "consumer:0030");
            EXPECT_EQ(kind->overrides[0].action, "none");
        }
    }
}

TEST(NameWords, PlainSubstringsOfTheLowerCasedName) {
    // The false rows show that short words don't count inside longer ones: "TVbox" has no space
    // after "tv", "Wireless" contains "ir" and "ARC" ends in "rc".
    const std::pair<const char*, bool> suggests[] = {
        {"Smart TV Remote", true},
        {"XYZ TV", true},
        {"TV Box", true},
        {"Air Mouse", true},
        {"AirMouse G7", true},
        {"Media Center IR", true},
        {"eHome MCE", true},
        {"IR Receiver", true},
        {"RC 2000", true},
        {"TVbox", false},
        {"Wireless Controller", false},
        {"ARC", false},
        {"Télécommande TV", true},
        {"A Bluetooth Device Whose Name Runs On Well Past Sixty-Four Bytes: AIR MOUSE", true},
    };
    for (const auto& [name, yes] : suggests)
        EXPECT_EQ(name_suggests_remote(name), yes) << name;
    // A match here isn't final: in IsRemote below, "Remote Mouse" is still a remote.
    const std::pair<const char*, bool> other[] = {
        {"USB Keyboard", true},
        {"Gaming Mouse", true},
        {"Wireless Controller", true},
        {"Galaxy Buds", true},
        {"Xbox Pad", true},
        {"Joy-Con (L)", true},
        {"OpenRemote", true}, // "pen" inside "open", as the list is plain substrings
        {"G20S", false},
        {"", false},
    };
    for (const auto& [name, yes] : other)
        EXPECT_EQ(name_is_other_device(name), yes) << name;
}

TEST(IsRemote, TheFirstRuleThatAppliesDecides) {
    Profile yes;
    yes.remote = true;
    Profile no;
    no.remote = false;
    // Its choice stays unset, so it must fall through to the next rule just as a null profile
    // does.
    Profile undecided;
    struct Case {
        const char* what;
        LiveDevice d;
        const Profile* profile;
        bool remote;
    };
    // The rows follow the order of the rules, and most set a higher rule against a lower one that
    // would answer differently. The last two share a name that matches nothing, so the bus alone
    // decides: no on USB, yes on Bluetooth.
    const Case cases[] = {
        {"the choice beats a remote name", device("TV Remote"), &no, false},
        {"the choice beats a keyboard", device("USB Keyboard"), &yes, true},
        {"a known kind beats the other-device words", device("Shield Controller", 0x0955),
         &undecided, true},
        {"a remote word beats the other-device words", device("Remote Mouse"), nullptr, true},
        {"an other-device word beats the menu buttons", device("Keyboard", 0x1234, true, true),
         nullptr, false},
        {"menu buttons on USB", device("Receiver", 0x1234, true, true), nullptr, true},
        {"an unnamed USB device", device("Receiver"), nullptr, false},
        {"an unnamed Bluetooth device", device("Receiver", 0x1234, false), nullptr, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_remote(c.d, c.profile), c.remote) << c.what;
}

TEST(KeepProfile, AChoiceOrAMappingOrAConnectedRemote) {
    RemoteRegistry reg;
    const LiveDevice remote = device("Bluetooth remote", 0x1234, false);
    const LiveDevice keyboard = device("USB Keyboard");
    // The registry finds connected devices by id; "gone" below is never entered and so stands for
    // a disconnected one.
    reg.live[remote.id] = remote;
    reg.live[keyboard.id] = keyboard;
    Profile seen_only;
    seen_only.seen = {"key:up"};
    Profile said_no = seen_only;
    said_no.remote = false;
    Profile mapped;
    // Even "system" counts as a mapping here: having an entry is enough, whatever its action.
    mapped.mappings["key:up"] = "system";

    EXPECT_TRUE(keep_profile(reg, "gone", said_no));
    EXPECT_TRUE(keep_profile(reg, "gone", mapped));
    // Seen codes alone don't keep a profile. They need a connected device that is a remote, which
    // is why the same profile is kept for the remote and dropped for the keyboard.
    EXPECT_FALSE(keep_profile(reg, "gone", seen_only));
    EXPECT_TRUE(keep_profile(reg, remote.id, seen_only));
    EXPECT_FALSE(keep_profile(reg, keyboard.id, seen_only));
    EXPECT_TRUE(keep_profile(reg, keyboard.id, said_no)); // a stored "no" is kept
}

} // namespace
} // namespace vt::remotes
