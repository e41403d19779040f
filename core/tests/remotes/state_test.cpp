/*
 * Checks the JSON state built from a RemoteRegistry: which devices it lists and in what order, and
 * which names, buttons and actions they get. Most cases fill the registry's live and saved maps by
 * hand, call build_state and look a device up by id in the result. Others ask action_for,
 * record_seen and state_text directly. The last case goes through post_state and the bridge, with
 * a capturing poster installed first, and counts the events that went out.
 */
#include "dispatch/bridge.h"
#include "remotes/devices.h"
#include "remotes/registry.h"
#include "support/capture.h"

#include <gtest/gtest.h>

namespace vt::remotes {
namespace {

using test::Capture;

// The id is not tied to the key in reg.live, so callers give the same text twice. Vendor is a
// parameter because known_remote_for_device takes vendor and name.
LiveDevice live(std::string id, std::string name, CodeSet buttons = {},
                std::uint16_t vendor = 0x1234) {
    return LiveDevice{.id = std::move(id),
                      .name = std::move(name),
                      .buttons = std::move(buttons),
                      .vendor = vendor,
                      .product = 0x0002};
}

// The pointer goes into the given state, which has to outlive it; nullptr when no device has the
// id.
const Json* find_device(const Json& state, std::string_view id) {
    for (const auto& d : state["devices"])
        if (d["id"] == id) return &d;
    return nullptr;
}

// Keeps the order of the array, so comparing the result checks the sorting as well as which
// devices are there.
std::vector<std::string> ids_of(const Json& state) {
    std::vector<std::string> out;
    for (const auto& d : state["devices"])
        out.push_back(d["id"].get<std::string>());
    return out;
}

// "said-no" drops out for its false choice and "seen-only" because a seen code alone makes no
// remote. "Usb:upper" comes first because the byte for U (0x55) is below that for m (0x6d).
TEST(RemotesState, ListsLiveDevicesAndProfilesWithAChoiceOfYesOrAMappingInByteOrder) {
    RemoteRegistry reg;
    reg.live["usb:b"] = live("usb:b", "USB Keyboard");
    reg.saved["usb:b"] = Profile{.name = "USB Keyboard", .bus = "usb"};
    reg.saved["Usb:upper"] =
        Profile{.name = "Stored", .vendor = 7, .product = 8, .bus = "usb", .remote = true};
    reg.saved["said-no"] = Profile{.name = "No", .remote = false};
    reg.saved["seen-only"] = Profile{.name = "Seen", .seen = {"key:up"}};
    Profile mapped; // made by a setAction before the device was ever seen
    mapped.mappings["key:up"] = "down";
    reg.saved["mapped"] = mapped;

    const Json state = build_state(reg);
    EXPECT_EQ(ids_of(state), (std::vector<std::string>{"Usb:upper", "mapped", "usb:b"}));
    // The profile has no name, so "Remote" is written. The mapping alone gives remote true while
    // remoteChoice stays null, and the default "up" is still told beside the chosen "down".
    EXPECT_EQ(
        json::dump(*find_device(state, "mapped")),
        R"({"id":"mapped","name":"Remote","vendor":0,"product":0,"bus":"","connected":false,)"
        R"("readable":true,"remote":true,"remoteChoice":null,"profile":null,"customized":true,)"
        R"("buttons":[{"code":"key:up","label":"Up","action":"down","custom":true,"defaultAction":"up"}]})");
    // Not connected, so the name, vendor and bus can only come from the saved profile.
    const Json& stored = *find_device(state, "Usb:upper");
    EXPECT_EQ(stored["name"], "Stored");
    EXPECT_EQ(stored["vendor"], 7);
    EXPECT_EQ(stored["bus"], "usb");
    EXPECT_EQ(stored["connected"], false);
    EXPECT_EQ(stored["remoteChoice"], true);
    // Listed because it is live: without a choice or a mapping it is connected but not a remote.
    const Json& keyboard = *find_device(state, "usb:b");
    EXPECT_EQ(keyboard["connected"], true);
    EXPECT_EQ(keyboard["remote"], false);
    EXPECT_EQ(state["learning"], nullptr);
    ASSERT_EQ(state["actions"].size(), 27u);
    EXPECT_EQ(state["actions"].front(), "none");
    EXPECT_EQ(state["actions"].back(), "channelDown");
    EXPECT_EQ(json::dump(state).find(R"("system")"), std::string::npos);
}

// The codes from the three sources are joined and sorted by byte. "hat:up" is both declared and
// seen, and appears once.
TEST(RemotesState, ButtonsJoinSeenDeclaredAndMappedCodesWithTheirActions) {
    RemoteRegistry reg;
    reg.live["bt:r"] = live("bt:r", "Living Room", {"consumer:0041", "hat:up"});
    // Refers to the entry inside reg.saved, so it must not be used after the erase further down.
    Profile& p = reg.saved["bt:r"];
    p.seen = {"vendor:01:00ff", "hat:up"};
    // "system" hands the button back to its default, so consumer:0041 shows "select" and custom
    // false. F5 has no default, so only its mapping gives it an action.
    p.mappings = {{"consumer:0041", "system"}, {"key:f5", "search"}};
    reg.learning = "*";

    const Json state = build_state(reg);
    const Json& d = *find_device(state, "bt:r");
    EXPECT_EQ(d["customized"], true); // a "system" entry counts
    EXPECT_EQ(
        json::dump(d["buttons"]),
        R"([{"code":"consumer:0041","label":"OK","action":"select","custom":false,"defaultAction":"select"},)"
        R"({"code":"hat:up","label":"D-pad up","action":"up","custom":false,"defaultAction":"up"},)"
        R"({"code":"key:f5","label":"F5","action":"search","custom":true,"defaultAction":null},)"
        R"({"code":"vendor:01:00ff","label":"Special button","action":null,"custom":false,"defaultAction":null}])");
    EXPECT_EQ(state["learning"], "*");

    // After the device has gone a code it sent stays listed; a forgotten live device keeps only
    // what it declares.
    reg.live.clear();
    p.remote = true;
    // The temporary state lives until the end of the full expression, so the pointer into it is
    // still good while it is dumped.
    EXPECT_NE(json::dump(*find_device(build_state(reg), "bt:r")).find("vendor:01:00ff"),
              std::string::npos);
    reg.live["bt:r"] = live("bt:r", "Living Room", {"hat:up"});
    reg.saved.erase("bt:r");
    // Held in a variable because the reference taken next points into it.
    const Json after_forget = build_state(reg);
    const Json& forgotten = *find_device(after_forget, "bt:r");
    EXPECT_EQ(forgotten["remoteChoice"], nullptr);
    EXPECT_EQ(forgotten["customized"], false);
    EXPECT_EQ(forgotten["buttons"].size(), 1u);
}

// Each row's expectation follows known_remote_for_device: a known kind gives Power the action
// "none", any other device gives null, meaning that no action is set.
TEST(RemotesState, PowerDoesNothingOnTheFourBuiltInKindsOnly) {
    const std::pair<std::uint16_t, const char*> devices[] = {{0x0955, "SHIELD Remote"},
                                                             {0x18D1, "Remote"},
                                                             {0x1949, "Remote"},
                                                             {0x0001, "G20S"},
                                                             {0x0001, "Other Remote"}};
    for (const auto& [vendor, name] : devices) {
        RemoteRegistry reg;
        reg.live["d"] = live("d", name, {"consumer:0030"}, vendor);
        const Json state = build_state(reg);
        const Json& d = *find_device(state, "d");
        const bool kind = known_remote_for_device(vendor, name) != nullptr;
        EXPECT_EQ(d["profile"] != nullptr, kind) << name;
        // Both branches are wrapped in Json because the conditional operator needs a common type.
        const Json expected = kind ? Json("none") : Json(nullptr);
        EXPECT_EQ(d["buttons"][0]["defaultAction"], expected) << name;
        EXPECT_EQ(d["buttons"][0]["action"], expected) << name;
        EXPECT_EQ(d["buttons"][0]["label"], "Power");
        EXPECT_EQ(action_for(reg, "d", "consumer:0030", known_remote_for_device(vendor, name)),
                  kind ? std::optional<std::string>("none") : std::nullopt);
    }
}

// Key:up falls through "system" to its default, while "none" is a mapping like others and keeps
// key:down from becoming "down". With the shield kind, key:x still takes its mapping, and
// consumer:0030, which has none, takes the kind's answer.
TEST(RemotesState, ActionForTakesTheMappingThenTheKindThenTheDefault) {
    RemoteRegistry reg;
    reg.saved["d"].mappings = {{"key:up", "system"}, {"key:down", "none"}, {"key:x", "home"}};
    const KnownRemote* shield = known_remote_for_device(0x0955, "");
    EXPECT_EQ(action_for(reg, "d", "key:up", nullptr), "up");
    EXPECT_EQ(action_for(reg, "d", "key:down", nullptr), "none");
    EXPECT_EQ(action_for(reg, "d", "key:x", shield), "home");
    EXPECT_EQ(action_for(reg, "d", "consumer:0030", shield), "none");
    // No saved entry, no kind and no default for the code: nullopt rather than "none".
    EXPECT_EQ(action_for(reg, "other", "key:x", nullptr), std::nullopt);
    // The first sighting creates the saved entry and answers true; a repeat answers false and adds
    // nothing.
    EXPECT_TRUE(record_seen(reg, "new", "key:x"));
    EXPECT_FALSE(record_seen(reg, "new", "key:x"));
    EXPECT_EQ(reg.saved["new"].seen, CodeSet{"key:x"});
}

TEST(RemotesState, NamesThatNeedEscapingOrAreNotUtf8AreWrittenAsTheDumpWritesThem) {
    RemoteRegistry reg;
    // A quote, a backslash, a tab, a control character and 0xff, a byte that never occurs in
    // UTF-8. The space after \xff ends the escape, which would otherwise take in the e of "end".
    const std::string odd = "Den \"TV\"\\ Remote\t\x01 \xff end";
    reg.live["bluetooth:odd"] = live("bluetooth:odd", odd, {"key:\"q\""});
    reg.learning = "bluetooth:\x02";
    const std::string text = state_text(reg);
    const Json state = Json::parse(text); // throws on a text that isn't JSON
    // Parsing and dumping again gives the same bytes only if spacing, key order and escapes
    // already match the dump's.
    EXPECT_EQ(text, json::dump(state)) << "compact, keys in order, as the dump writes them";
    const Json* d = find_device(state, "bluetooth:odd");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ((*d)["name"], "Den \"TV\"\\ Remote\t\x01 \xef\xbf\xbd end")
        << "U+FFFD for the bad byte";
    EXPECT_EQ((*d)["buttons"][0]["code"], "key:\"q\"");
    EXPECT_EQ(state["learning"], "bluetooth:\x02");
}

// Three calls give two events, since the second finds the state unchanged.
TEST(RemotesState, PostedOnlyWhenItChanged) {
    bridge::set_poster(&Capture::post);
    bridge::set_port(3);
    // The last events and the capture outlive a single case, so both are emptied before counting.
    bridge::clear_last_events();
    Capture::instance().clear();
    Remotes remotes;
    post_state(remotes);
    post_state(remotes);
    {
        // The registry is changed under its lock, and the block releases it before the next
        // post_state.
        std::lock_guard guard(remotes.lock);
        remotes.registry.learning = "x";
    }
    post_state(remotes);
    const auto texts = Capture::instance().texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(
        texts[0].starts_with(R"({"t":"e","n":"remotes","v":{"devices":[],"learning":null,)"));
    EXPECT_NE(texts[1].find(R"("learning":"x")"), std::string::npos);
}

} // namespace
} // namespace vt::remotes
