// The recent searches through their three rows, read back from "prefs.json".
#include "extras/search_history.h"
#include "profiles/current.h"
#include "profiles/profiles.h"
#include "rig.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::ExtrasRig;

Json on_disk(const ExtrasRig& rig) {
    return rig.prefs_file()["player"].value("_searchHistory", Json());
}

TEST(SearchHistory, RememberAsOneTable) {
    ExtrasRig rig;
    EXPECT_EQ(rig.text("search.history"), "[]");
    struct Case {
        const char* what;
        Json query;
        const char* list; // the stored list afterwards
    } cases[] = {
        {"trimmed", "  Dune  ", R"(["Dune"])"},
        {"one character", "x", R"(["Dune"])"},
        {"only spaces", "   ", R"(["Dune"])"},
        {"one non-ASCII character", " é ", R"(["Dune"])"},
        {"two characters", "é!", R"(["é!","Dune"])"},
        {"ASCII case: the newer spelling", "dune", R"(["dune","é!"])"},
        {"accented capital", "É!", R"(["É!","dune","é!"])"},
        {"a number", 2049, R"(["2049","É!","dune","é!"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rig.text("search.remember", {{"query", c.query}}), "null");
        EXPECT_EQ(on_disk(rig).dump(), c.list);
        EXPECT_EQ(rig.text("search.history"), c.list);
    }
    EXPECT_EQ(rig.text("search.remember", Json::object()), "null");
    EXPECT_EQ(rig.text("search.history"), R"(["2049","É!","dune","é!"])");

    // The eleventh distinct search pushes the oldest out.
    for (int i = 1; i <= 7; ++i)
        rig.call("search.remember", {{"query", "q" + std::to_string(i)}});
    const auto full = R"(["q7","q6","q5","q4","q3","q2","q1","2049","É!","dune"])";
    EXPECT_EQ(rig.text("search.history"), full);
    EXPECT_EQ(on_disk(rig).dump(), full);
}

TEST(SearchHistory, HandEditedListsAndClear) {
    ExtrasRig rig;
    // A list edited by hand is answered as it stands until the next search stores it again.
    store::update_prefs(rig.prefs(), [](store::PrefsData& data) {
        data.player =
            Json{{"volume", 80}, {"_searchHistory", {"Alien", 1979, true, nullptr, "", "  "}}};
    });
    EXPECT_EQ(rig.text("search.history"), R"(["Alien",1979,true,null,"","  "])");
    rig.call("search.remember", {{"query", "alien"}});
    EXPECT_EQ(on_disk(rig).dump(), R"(["alien","1979","true"])");
    EXPECT_EQ(rig.prefs_file()["player"]["volume"], 80);

    for (const Json& stored : {Json("Alien"), Json::object(), Json(nullptr)}) {
        store::update_prefs(
            rig.prefs(), [&](store::PrefsData& data) { data.player["_searchHistory"] = stored; });
        EXPECT_EQ(rig.text("search.history"), "[]") << stored.dump();
        rig.call("search.remember", {{"query", "Up"}});
        EXPECT_EQ(on_disk(rig).dump(), R"(["Up"])") << stored.dump();
    }

    // A "player" that is no object becomes one.
    store::update_prefs(rig.prefs(), [](store::PrefsData& data) { data.player = Json("odd"); });
    rig.call("search.remember", {{"query", "Up"}});
    EXPECT_EQ(rig.prefs_file()["player"].dump(), R"({"_searchHistory":["Up"]})");

    EXPECT_EQ(rig.text("search.clearHistory"), "null");
    EXPECT_EQ(rig.text("search.history"), "[]");
    EXPECT_EQ(rig.prefs_file()["player"].dump(), "{}");
    // Clearing again still writes the file.
    std::filesystem::remove(rig.dir / "prefs.json");
    EXPECT_EQ(rig.text("search.clearHistory"), "null");
    EXPECT_TRUE(std::filesystem::exists(rig.dir / "prefs.json"));
}

// On a kids profile the household's recent searches are neither shown nor added to.
TEST(SearchHistory, AKidsProfileHasNone) {
    ExtrasRig rig;
    rig.call("search.remember", {{"query", "road"}});
    const auto me = profiles::current(rig.records(), rig.prefs());
    profiles::add_profile(rig.records(), "Grown-up", false); // one stays beside the kids one
    ASSERT_TRUE(profiles::set_kids(rig.records(), me, me.id, true));
    ASSERT_TRUE(profiles::current(rig.records(), rig.prefs()).kids);
    EXPECT_EQ(rig.text("search.history"), "[]");
    rig.call("search.remember", {{"query", "cartoons"}});
    EXPECT_EQ(on_disk(rig).dump(), R"(["road"])");
}

} // namespace
} // namespace vt
