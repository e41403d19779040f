/*
 * Checks how the registry of remotes is written to remotes.json, read back, and protected when the
 * file can't be read or saved. Each test builds its own Rig over a scratch folder, so no registry
 * or file is shared between tests. Writing tests fill the registry's maps, save through
 * save_and_log and compare the file with a stored text; reading tests hand JSON straight to
 * deserialize_remotes_file. The start-up tests put a file in place before init runs, because init
 * decides from it what the registry holds and whether its path is set. Without a path, a save
 * leaves the disk alone.
 */
#include "remotes/profiles_file.h"

#include "remotes/devices.h"
#include "remotes/registry.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <vector>

namespace vt::remotes {
namespace {
namespace fs = std::filesystem;

// Read from the source tree and compared byte for byte, so a change in spacing, key order or
// escaping fails the test too.
std::string golden(const std::string& name) {
    return test::slurp(test::source_tree() / "core/tests/data/remotes" / name);
}

// A registry of its own, with the remote log's lines kept.
struct Rig {
    test::ScratchDir dir;
    Remotes remotes;
    std::vector<std::string> lines;
    Rig() {
        // The callback holds this Rig's address, so a Rig must stay where it was built; a copy
        // would still log into the first one.
        remotes.log = [this](std::string_view line) { lines.emplace_back(line); };
    }
    fs::path file() const { return dir / "remotes.json"; }
    // Saves with the path set, as after start-up; the file's text.
    std::string save() {
        // Stands in for init, which sets the path otherwise. Tests that run init call save_and_log
        // directly, since setting the path here would hide what init decided.
        remotes.registry.path = file();
        save_and_log(remotes);
        return test::slurp(file());
    }
};

TEST(RemotesFile, WritesTheGoldenTexts) {
    {
        Rig rig;
        EXPECT_EQ(rig.save(), golden("empty.json"));
    }
    {
        Rig rig;
        Profile p{
            .name = "USB device 1234:ABCD", .vendor = 0x1234, .product = 0xABCD, .bus = "usb"};
        // The field has three states: unset, true and false. An explicit false is a choice that
        // has been made, not the same as no choice.
        p.remote = false;
        // The key is the bus, vendor and product as four lower-case hex digits each, then the name
        // in lower case. This name has a colon of its own, so cutting a key at every colon would
        // give five parts, not four.
        rig.remotes.registry.saved["usb:1234:abcd:usb device 1234:abcd"] = p;
        EXPECT_EQ(rig.save(), golden("choice_false.json"));
    }
    {
        Rig rig;
        auto& saved = rig.remotes.registry.saved;
        Profile salon{.name = "Télé \"Salon\"", .vendor = 1, .product = 2};
        salon.mappings["button:1"] = "select";
        salon.seen = {"button:1"};
        saved["usb:0001:0002:télé \"salon\""] = salon;
        Profile shield{
            .name = "SHIELD Remote", .vendor = 0x0955, .product = 0x7214, .bus = "bluetooth"};
        shield.remote = true;
        shield.mappings = {
            {"key:f5", "system"}, {"consumer:00cd", "playPause"}, {"consumer:0030", "none"}};
        // These codes aren't in alphabetical order and one has a capital letter, so the golden
        // text also pins the order in which the file lists them.
        shield.seen = {"vendor:01:00ff", "key:f5",        "key:Z",
                       "hat:up",         "consumer:00cd", "consumer:0030"};
        saved["bluetooth:0955:7214:shield remote"] = shield;
        // Seen codes only, not connected: kept in memory, left out of the file.
        saved["usb:0003:0004:pad"] = Profile{.name = "Pad", .seen = {"button:1"}};
        const std::string text = rig.save();
        EXPECT_EQ(text, golden("mapped.json"));
        // Saving filters what goes into the file, not the registry: three profiles stay in memory,
        // and two are read back below.
        EXPECT_EQ(rig.remotes.registry.saved.size(), 3u);
        // And the file reads back as it was written.
        auto back = deserialize_remotes_file(text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->size(), 2u);
        EXPECT_EQ(back->at("bluetooth:0955:7214:shield remote"), shield);
        EXPECT_TRUE(rig.lines.empty());
        // A finished save leaves no temporary file behind.
        EXPECT_FALSE(fs::exists(rig.dir / "remotes.json.tmp"));
    }
}

TEST(RemotesFile, AConnectedRemoteIsWrittenAndLeavesTheFileOnceItIsGone) {
    Rig rig;
    auto& reg = rig.remotes.registry;
    LiveDevice d{.id = "bluetooth:1234:0001:box",
                 .name = "Box",
                 .buttons = {},
                 .vendor = 0x1234,
                 .product = 1};
    // Being in the live map is what gets this profile written: it has no mappings and no choice,
    // only a seen code.
    reg.live[d.id] = d;
    reg.saved[d.id] = Profile{.name = "Box", .vendor = 0x1234, .product = 1, .bus = "bluetooth"};
    record_seen(reg, d.id, "key:up");
    EXPECT_NE(rig.save().find(d.id), std::string::npos);
    // The saved profile is still in memory, but with the device gone it has nothing that earns it
    // a place in the file.
    reg.live.clear();
    EXPECT_EQ(rig.save(), golden("empty.json"));
}

TEST(RemotesFile, PythonReadsItAsJson) {
    Rig rig;
    // The name holds a quote, a backslash and a line break, which JSON must escape, besides
    // accented letters. 65535 is the largest vendor the reader takes.
    Profile p{.name = "Télé \"Salon\"\\\n", .vendor = 65535, .product = 0, .bus = "usb"};
    p.mappings["key:up"] = "up";
    rig.remotes.registry.saved["usb:ffff:0000:télé"] = p;
    rig.save();
    const fs::path script = rig.dir / "check.py";
    // The name passes through two levels of escapes: the six backslashes before the n here become
    // three in the script, which Python reads as one backslash and a line break. The last assert
    // also shows that an unset remote is left out of the file, not written as null.
    test::spit(script,
               "import json, sys\n"
               "d = json.load(open(sys.argv[1], encoding='utf-8'))['devices']\n"
               "p = d['usb:ffff:0000:télé']\n"
               "assert p['name'] == 'Télé \"Salon\"\\\\\\n', p['name']\n"
               "assert p['vendor'] == 65535 and p['mappings'] == {'key:up': 'up'}\n"
               "assert list(p) == ['name', 'vendor', 'product', 'bus', 'mappings', 'seen']\n");
    // A failed assert makes Python exit with a code other than 0. The test needs python3 on the
    // machine.
    EXPECT_EQ(test::run_program({"python3", script.string(), rig.file().string()}), 0);
}

TEST(RemotesFile, ReaderToleratesWhatTheFormatAllows) {
    struct Case {
        const char* what;
        const char* text;
        std::size_t devices;
    };
    const Case cases[] = {
        {"white space around", " \t\r\n{\"devices\":{}}\n\r\t ", 0},
        {"no devices", R"({"other":[1,{"a":2}]})", 0},
        {"unknown keys anywhere",
         R"({"v":1,"devices":{"a":{"name":"A","extra":{"x":[1]},"vendor":1}},"z":null})", 1},
        {"an empty list", "[]", 0},
        {"the list form", R"([{"a":{"name":"A"},"b":{"name":"B"}}])", 2},
        {"a profile as a list", R"({"devices":{"a":["A",1,2,"usb",true,{"k":"up"},["k"]]}})", 1},
        {"a short profile list", R"({"devices":{"a":["A"]}})", 1},
        {"a device given twice", R"({"devices":{"a":{"name":"old"},"a":{"name":"new"}}})", 1},
        {"remote null", R"({"devices":{"a":{"name":"A","remote":null}}})", 1},
    };
    for (const auto& c : cases) {
        auto read = deserialize_remotes_file(c.text);
        ASSERT_TRUE(read) << c.what << ": " << read.error();
        EXPECT_EQ(read->size(), c.devices) << c.what;
    }
    // What the later duplicates and the list form leave.
    auto twice = deserialize_remotes_file(
        R"({"devices":{"a":{"name":"old"},"a":{"name":"new","mappings":{"k":"up","k":"down"},"seen":["s","s"]}}})");
    // Repeats are fine where the keys are data: the later device or mapping wins, and a repeated
    // seen code counts once. A repeated field name such as "name" rejects the file instead, as the
    // next test shows.
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->at("a").name, "new");
    EXPECT_EQ(twice->at("a").mappings, (std::map<std::string, std::string>{{"k", "down"}}));
    EXPECT_EQ(twice->at("a").seen, CodeSet{"s"});
    auto listed =
        deserialize_remotes_file(R"({"devices":{"a":["A",1,2,"usb",true,{"k":"up"},["k"]]}})");
    ASSERT_TRUE(listed);
    // In the list form the position decides the field: name, vendor, product, bus, remote,
    // mappings, seen. A shorter list is accepted as long as it has the name.
    Profile expected{.name = "A", .vendor = 1, .product = 2, .bus = "usb", .remote = true};
    expected.mappings["k"] = "up";
    expected.seen = {"k"};
    EXPECT_EQ(listed->at("a"), expected);
}

// One bad value fails the read as a whole, even beside a good device: in the "no name" case, "b"
// is valid and still isn't returned. That lets init tell a damaged file from one with fewer
// devices.
TEST(RemotesFile, ReaderRejectsTheWholeFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"vendor 70000", R"({"devices":{"a":{"name":"A","vendor":70000}}})"},
        {"vendor -1", R"({"devices":{"a":{"name":"A","vendor":-1}}})"},
        {"vendor 1.5", R"({"devices":{"a":{"name":"A","vendor":1.5}}})"},
        {"product as text", R"({"devices":{"a":{"name":"A","product":"1"}}})"},
        {"no name", R"({"devices":{"a":{"vendor":1}},"b":{"name":"B"}})"},
        {"name not a text", R"({"devices":{"a":{"name":7}}})"},
        {"bus not a text", R"({"devices":{"a":{"name":"A","bus":false}}})"},
        {"remote as text", R"({"devices":{"a":{"name":"A","remote":"true"}}})"},
        {"a mapping not a text", R"({"devices":{"a":{"name":"A","mappings":{"k":1}}}})"},
        {"mappings a list", R"({"devices":{"a":{"name":"A","mappings":[]}}})"},
        {"seen not texts", R"({"devices":{"a":{"name":"A","seen":[1]}}})"},
        {"devices a list", R"({"devices":[]})"},
        {"a text", R"("devices")"},
        {"a profile a number", R"({"devices":{"a":1}})"},
        {"a known key twice in a profile", R"({"devices":{"a":{"name":"A","name":"B"}}})"},
        {"devices twice", R"({"devices":{},"devices":{}})"},
        {"two values in the list", R"([{}, {}])"},
        {"an empty profile list", R"({"devices":{"a":[]}})"},
        {"eight values in a profile list", R"({"devices":{"a":["A",1,2,"usb",true,{},[],0]}})"},
        {"trailing text", R"({"devices":{}} x)"},
        {"two documents", R"({"devices":{}}{})"},
        {"not JSON", R"({"devices":)"},
    };
    for (const auto& [what, text] : cases)
        EXPECT_FALSE(deserialize_remotes_file(text)) << what;
}

TEST(RemotesInit, AReadableFileReplacesWhatArrivalsMadeAndARejectedOneIsKeptAside) {
    {
        Rig rig;
        test::spit(rig.file(), golden("mapped.json"));
        // Stands for a device that arrived before the file was read. A readable file replaces the
        // map and doesn't merge into it, so two profiles remain, not three.
        rig.remotes.registry.saved["early"] = Profile{.name = "Early"};
        init(rig.remotes, rig.dir.path());
        EXPECT_EQ(rig.remotes.registry.saved.size(), 2u);
        EXPECT_EQ(rig.remotes.registry.path, rig.file());
        EXPECT_TRUE(rig.lines.empty());
    }
    {
        // One bad value: the file survives as ".bad", replacing an older one, before any save.
        Rig rig;
        const std::string bad =
            R"({"devices":{"a":{"name":"A","vendor":70000,"mappings":{"k":"up"}}}})";
        test::spit(rig.file(), bad);
        test::spit(rig.dir / "remotes.json.bad", "older");
        // The choice makes this profile worth writing, so the save below really puts something new
        // in remotes.json.
        rig.remotes.registry.saved["early"] = Profile{.name = "Early", .remote = true};
        init(rig.remotes, rig.dir.path());
        EXPECT_EQ(test::slurp(rig.dir / "remotes.json.bad"), bad);
        EXPECT_EQ(rig.lines,
                  std::vector<std::string>{
                      "remotes: remotes.json couldn't be read; kept it as remotes.json.bad"});
        EXPECT_EQ(rig.remotes.registry.saved.size(), 1u); // what was in memory stays
        save_and_log(rig.remotes);
        // The save has written a new remotes.json by now, and the rejected text, with its mapping,
        // is still whole in the other file.
        EXPECT_EQ(test::slurp(rig.dir / "remotes.json.bad"), bad);
        EXPECT_NE(test::slurp(rig.file()).find("\"early\""), std::string::npos);
    }
    {
        // No file: nothing logged, nothing kept aside, saves go to the path.
        Rig rig;
        init(rig.remotes, rig.dir.path());
        EXPECT_TRUE(rig.lines.empty());
        EXPECT_FALSE(fs::exists(rig.dir / "remotes.json.bad"));
        // A missing file isn't an error: the path is set all the same, so the first save can
        // create it.
        EXPECT_EQ(rig.remotes.registry.path, rig.file());
    }
}

TEST(RemotesInit, AFileThatCannotBeKeptAsideIsNeverOverwritten) {
    Rig rig;
    test::spit(rig.file(), R"({"devices":{"a":{}}})");
    // A folder with something in it can't be replaced by renaming a file over it, nor deleted by a
    // plain remove, so keeping the file aside has to fail.
    fs::create_directories(rig.dir / "remotes.json.bad" / "in the way");
    init(rig.remotes, rig.dir.path());
    ASSERT_EQ(rig.lines.size(), 1u);
    // Only the start is compared, since the reason in the brackets isn't fixed here.
    EXPECT_TRUE(rig.lines[0].starts_with("remotes: remotes.json couldn't be read nor kept aside ("))
        << rig.lines[0];
    // The unset path is what protects the file: the save that follows has nowhere to write, so the
    // only copy of the unread text survives.
    EXPECT_FALSE(rig.remotes.registry.path);
    save_and_log(rig.remotes);
    EXPECT_EQ(test::slurp(rig.file()), R"({"devices":{"a":{}}})");
}

TEST(RemotesFile, AFailedSaveLogsItsReasonEachTimeAndKeepsTheOldFile) {
    Rig rig;
    rig.save();
    // A folder in the temporary file's place makes the save fail before remotes.json is touched.
    fs::create_directories(rig.dir / "remotes.json.tmp" / "in the way");
    // Without this profile, a save that went through would write the same empty text, and the last
    // check couldn't tell it from a failed one.
    rig.remotes.registry.saved["a"] = Profile{.name = "A", .remote = true};
    save_and_log(rig.remotes);
    save_and_log(rig.remotes);
    ASSERT_EQ(rig.lines.size(), 2u);
    EXPECT_EQ(rig.lines[0], "remotes: couldn't save remotes.json: Is a directory");
    // The second failure is logged like the first; equal messages aren't merged.
    EXPECT_EQ(rig.lines[1], rig.lines[0]);
    EXPECT_EQ(test::slurp(rig.file()), golden("empty.json"));
}

} // namespace
} // namespace vt::remotes
