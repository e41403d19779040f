// The profile commands as the dispatcher calls them, on real stores.
#include "profiles/current.h"
#include "profiles/profiles.h"
#include "support/core_rig.h"

#include <gtest/gtest.h>

using namespace vt;

namespace {

// The way out of a kids profile through rename: a rename of an id that names no profile must
// not make one, so there is nothing for the kids profile to select afterwards.
TEST(ProfileCommands, RenameOfAnUnknownIdIsNoWayOutOfAKidsProfile) {
    test::Core core;
    auto kid = core.call("profiles.add", test::j(R"({"name":"Kid","kids":true})"));
    ASSERT_TRUE(kid) << kid.error();
    ASSERT_TRUE(core.call("profiles.select", Json{{"id", kid->get<std::string>()}}));
    ASSERT_TRUE(profiles::current(core.records(), core.prefs()).kids);
    const auto before = profiles::profiles(core.records()).size();

    EXPECT_EQ(core.error("profiles.rename", test::j(R"({"id":"escape","name":"Free"})")),
              profiles::no_such_profile);
    EXPECT_FALSE(store::get(core.records(), "profiles/escape/meta"));
    EXPECT_EQ(profiles::profiles(core.records()).size(), before);
    EXPECT_EQ(core.error("profiles.select", test::j(R"({"id":"escape"})")),
              profiles::no_such_profile);
    EXPECT_TRUE(profiles::current(core.records(), core.prefs()).kids);

    // Rename carries no kids rule: the kids profile may still rename a profile that exists.
    EXPECT_EQ(core.error("profiles.rename", test::j(R"({"id":"default","name":"Grown-ups"})")),
              "ok: null");
    EXPECT_EQ(store::get(core.records(), "profiles/default/meta").value_or(Json())["name"],
              "Grown-ups");
}

// The last grown-up profile can't become a kids profile: nobody could change profiles after.
TEST(ProfileCommands, TheLastGrownUpProfileStaysAGrownUp) {
    test::Core core;
    EXPECT_EQ(core.error("profiles.setKids", test::j(R"({"id":"default","kids":true})")),
              "Keep at least one grown-up profile.");
    EXPECT_FALSE(profiles::current(core.records(), core.prefs()).kids);
    EXPECT_EQ(core.error("profiles.setKids", test::j(R"({"id":"default","kids":false})")),
              "ok: null");

    auto kid = core.call("profiles.add", test::j(R"({"name":"Kid","kids":true})"));
    ASSERT_TRUE(kid) << kid.error();
    // A kids profile beside it doesn't count.
    EXPECT_EQ(core.error("profiles.setKids", test::j(R"({"id":"default","kids":true})")),
              "Keep at least one grown-up profile.");
    auto parent = core.call("profiles.add", test::j(R"({"name":"Parent"})"));
    ASSERT_TRUE(parent) << parent.error();
    EXPECT_EQ(core.error("profiles.setKids", test::j(R"({"id":"default","kids":true})")),
              "ok: null");
    EXPECT_TRUE(profiles::current(core.records(), core.prefs()).kids);
    // Parent is now the last grown-up; the kids rule answers first on a kids profile.
    EXPECT_EQ(core.error("profiles.setKids", Json{{"id", *parent}, {"kids", true}}),
              "A kids profile can't change profiles.");
}

} // namespace
