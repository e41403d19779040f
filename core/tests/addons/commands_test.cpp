// The profile, library, progress and add-on commands through the command table, on a core
// record with real stores.
#include "profiles/profiles.h"
#include "support/core_rig.h"
#include "support/fake_web.h"

#include <httplib.h>

#include <gtest/gtest.h>

using namespace vt;
using vt::test::Core;
using vt::test::j;
namespace fs = std::filesystem;

// The profile current on the core decides what later calls may do, so the steps depend on their
// order: the kid is added and locked while the default profile is current, and the refusals come
// after it is selected.
TEST(ProfilesCommands, AddSelectAndTheKidsRules) {
    Core core;
    // The padded name is stored as "Kid", and the text "TRUE" counts as a true kids flag: once
    // this profile is selected, the kids refusals below apply.
    auto kid = core.call("profiles.add", j(R"({"name":" Kid ","kids":"TRUE"})"));
    ASSERT_TRUE(kid);
    ASSERT_TRUE(kid->is_string());
    EXPECT_EQ(kid->get<std::string>().size(), 36u);
    EXPECT_EQ(core.error("profiles.add", j(R"({"name":"  "})")), "missing name");
    // No profile has the id "x", yet the reply is about the PIN: its format is reported ahead of
    // an unknown id.
    EXPECT_EQ(core.error("profiles.setPin", j(R"({"id":"x","pin":"12345"})")),
              "A PIN is 4 digits.");
    EXPECT_TRUE(core.call("profiles.setPin",
                          j(R"({"id":")" + kid->get<std::string>() + R"(","pin":"1234"})")));
    // A locked profile selected with no PIN gets the same answer as a wrong one, and the selection
    // stays where it was.
    EXPECT_EQ(core.error("profiles.select", Json{{"id", *kid}}), "Wrong PIN");
    EXPECT_EQ(core.error("profiles.select", j(R"({"id":"nobody"})")),
              "There is no profile with that id.");
    // The PIN was set as the text "1234" and is matched here by the number 1234. From this call
    // on, every command runs as the kid.
    ASSERT_TRUE(core.call("profiles.select", Json{{"id", *kid}, {"pin", 1234}}));
    EXPECT_EQ(profiles::current(core.records(), core.prefs()).name, "Kid");

    // A kids profile: failures come before any argument is read.
    EXPECT_EQ(core.error("profiles.add", j(R"({})")), "A kids profile can only add kids profiles.");
    // The text "false" is read as a flag too, so a valid name does not help. With kids true, the
    // next call gets past this rule and fails only on its missing name.
    EXPECT_EQ(core.error("profiles.add", j(R"({"kids":"false","name":"X"})")),
              "A kids profile can only add kids profiles.");
    EXPECT_EQ(core.error("profiles.add", j(R"({"kids":true})")), "missing name");
    // Empty arguments would otherwise give a missing-argument error, so getting the refusal shows
    // that the profile check runs first.
    for (const char* name : {"profiles.setPin", "profiles.remove", "profiles.setKids"})
        EXPECT_EQ(core.error(name, j("{}")), "A kids profile can't change profiles.") << name;
    // "ok: null" is how the error helper shows a call that succeeded with a null reply. Renaming
    // stays open to a kids profile, even for another profile.
    EXPECT_EQ(core.error("profiles.rename", j(R"({"id":"default","name":"Parent"})")), "ok: null");
    EXPECT_EQ(core.error("profiles.rename", j(R"({"name":"x"})")), "missing id");
    // The default profile has no PIN in this test, so the kid can switch back to it without one.
    EXPECT_EQ(core.error("profiles.select", j(R"({"id":"default"})")), "ok: null");
    EXPECT_EQ(profiles::current(core.records(), core.prefs()).name, "Parent");

    // Removing the current profile moves the preference to the first unlocked one.
    auto other = core.call("profiles.add", j(R"({"name":"Zed"})"));
    // The kid was added before Zed but has a PIN, so it is passed over and the preference lands on
    // Zed.
    ASSERT_TRUE(core.call("profiles.remove", j(R"({"id":"default"})")));
    EXPECT_EQ(profiles::preferred_profile(core.prefs()), other->get<std::string>());
}

TEST(LibraryCommands, ArgumentsAndRecords) {
    Core core;
    EXPECT_EQ(core.error("library.add", j("{}")), "missing meta");
    // An id of spaces only counts as no id.
    EXPECT_EQ(core.error("library.add", j(R"({"meta":{"id":" ","name":"A"}})")), "meta without id");
    ASSERT_TRUE(core.call("library.add", j(R"({"meta":{"id":"a/b","name":"A"}})")));
    // A slash in the id becomes an underscore in the record's key, so "a/b" is kept under "a_b".
    // The meta gave no type, and "movie" is filled in.
    EXPECT_EQ((*store::get(core.records(), "profiles/default/library/a_b"))["type"], "movie");
    EXPECT_EQ(core.error("library.remove", j("{}")), "missing id");
    // Callers pass the original id here too, not the key made from it.
    ASSERT_TRUE(core.call("library.remove", j(R"({"id":"a/b"})")));

    EXPECT_EQ(core.error("progress.save", j(R"({"videoId":"v"})")), "missing meta");
    // The meta is checked before the video: an absent meta first, then its id, then videoId.
    EXPECT_EQ(core.error("progress.save", j(R"({"meta":{"name":"A"},"videoId":"v"})")),
              "meta without id");
    EXPECT_EQ(core.error("progress.save", j(R"({"meta":{"id":"m","name":"A"}})")),
              "missing videoId");
    // A duration of 0 is stored as 1, with the position also 1, so the record has position equal
    // to duration and not 0 of 0.
    ASSERT_TRUE(core.call("progress.markWatched",
                          j(R"({"meta":{"id":"m","name":"A"},"videoId":"m","durationMs":0})")));
    auto p = *store::get(core.records(), "profiles/default/progress/m");
    EXPECT_EQ(p["position"], 1);
    EXPECT_EQ(p["duration"], 1);
    // The text "50" is stored as the number 50. Progress is keyed by videoId, so this makes a
    // record "m2" beside "m", although both belong to meta "m".
    ASSERT_TRUE(core.call("progress.save",
                          j(R"({"meta":{"id":"m","name":"A"},"videoId":"m2","positionMs":"50"})")));
    EXPECT_EQ((*store::get(core.records(), "profiles/default/progress/m2"))["position"], 50);
    EXPECT_EQ(core.error("progress.hideFromContinue", j("{}")), "missing metaId");
    EXPECT_EQ(core.error("progress.remove", j(R"({"videoId":"m2"})")), "ok: null");
    EXPECT_FALSE(store::get(core.records(), "profiles/default/progress/m2"));
}

TEST(AddonsCommands, ArgumentFailures) {
    Core core;
    EXPECT_EQ(core.error("addons.install", j(R"({"url":" "})")), "missing url");
    EXPECT_EQ(core.error("addons.install", j(R"({"url":"ftp://x/manifest.json"})")),
              "Use an http(s) manifest link.");
    EXPECT_EQ(core.error("meta.find", j("{}")), "missing type");
    EXPECT_EQ(core.error("meta.find", j(R"({"type":"movie"})")), "missing id");
    EXPECT_EQ(core.error("series.meta", j(R"({"mustContain":"x"})")), "missing id");
    EXPECT_EQ(core.error("addons.moveUp", j("{}")), "missing url");
}

namespace {

// `levels` nested arrays around a number.
std::string nested(int levels) {
    // nested(2) gives "[[1]]". The text has no spaces, so it equals what dump() prints for the
    // parsed value and can be compared directly.
    return std::string(levels, '[') + "1" + std::string(levels, ']');
}

} // namespace

// Values from outside may nest as deep as outside input allows; the store wraps them in its
// own structure and must still read its file at the next start.
TEST(StoredValues, DeepOutsideValuesSurviveARestart) {
    test::FakeServer addon;
    addon.routes().Get("/deep/manifest.json", [](const httplib::Request&, httplib::Response& res) {
        // The manifest object adds one level around the 127 arrays, 128 in all. In the stored
        // list, the list and its entry add two more, so reading the file back needs 130 levels for
        // this value alone.
        res.set_content(
            R"({"id":"deep","name":"Deep","version":"1.0.0","types":["movie"],"resources":["meta"],"extra":)" +
                nested(127) + "}",
            "application/json");
    });
    addon.start();
    setenv("VANTREL_ENDPOINT_CINEMETA", "http://127.0.0.1:1", 1);
    test::ScratchDir folder;
    const std::string url = addon.base() + "/deep/manifest.json";
    {
        // The inner scope destroys the first core before its file is read and before a second core
        // opens the same folder.
        Core first(folder.path());
        ASSERT_TRUE(first.call("profiles.add", j(R"({"name":"Zed"})")));
        ASSERT_TRUE(first.call(
            "library.add",
            Json{{"meta",
                  {{"id", "tt1"}, {"name", "Deep"}, {"releaseInfo", Json::parse(nested(127))}}}}));
        auto installed = first.call("addons.install", Json{{"url", url}});
        ASSERT_TRUE(installed) << installed.error();
    }
    const auto text = test::slurp(folder / "records.json");
    // This tells a core that saved nothing apart from one whose file could not be read back, which
    // the checks below would not separate.
    ASSERT_NE(text.find("Zed"), std::string::npos) << "the first core saved nothing";
    Core second(folder.path());
    // The default profile and Zed.
    EXPECT_EQ(profiles::profiles(second.records()).size(), 2u);
    auto item = store::get(second.records(), "profiles/default/library/tt1");
    ASSERT_TRUE(item);
    EXPECT_EQ((*item)["releaseInfo"].dump(), nested(127));
    auto list = store::get(second.records(), "profiles/default/data/addons");
    // The list also holds an entry this test did not install, so the deep add-on is at index 1.
    ASSERT_TRUE(list && list->is_array() && list->size() == 2u);
    EXPECT_EQ((*list)[1]["manifest"]["extra"].dump(), nested(127));
    EXPECT_FALSE(fs::exists(folder / "records.json.bad")) << "the file was moved aside";
    unsetenv("VANTREL_ENDPOINT_CINEMETA");
}
