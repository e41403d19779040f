// Profiles and PINs on a real record store.
#include "profiles/keys.h"
#include "profiles/kids.h"
#include "profiles/profiles.h"
#include "support/temp_store.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <regex>

using namespace vt;
using namespace vt::profiles;

namespace {

// Joins the names in list order, so one string comparison checks who is listed and in which order.
std::string names(const std::vector<Profile>& list) {
    std::string out;
    for (const auto& p : list)
        out += (out.empty() ? "" : ",") + p.name;
    return out;
}

// sha256sum of text, through the coreutils tool.
std::string sha256sum(const std::string& text) {
    // mkstemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char path[] = "/tmp/vt-pin-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    std::string cmd = std::string("sha256sum ") + path;
    // The tool prints 64 hex digits, two separator characters and the path. That line is under 90
    // bytes here, so one fgets reads it whole.
    std::array<char, 128> buf{};
    FILE* p = popen(cmd.c_str(), "r");
    std::string out = fgets(buf.data(), buf.size(), p) ? buf.data() : "";
    pclose(p);
    unlink(path);
    // Keeps the digest and drops the file name. If the tool printed nothing, the result is empty
    // and the caller's comparison fails.
    return out.substr(0, 64);
}

} // namespace

// With no record written yet, the list still holds one built-in profile, and an id that names no
// profile resolves to it instead of failing.
TEST(Profiles, FreshStoreHasTheBuiltInProfile) {
    test::TempStore records;
    auto list = profiles::profiles(*records);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "default");
    EXPECT_EQ(list[0].name, "Me");
    EXPECT_EQ(current_profile(*records, "default").id, "default");
    EXPECT_EQ(current_profile(*records, "gone").id, "default");
}

// The built-in profile has no record until the first add, which must write one. Otherwise the list
// would hold only the new profile and "Me" would vanish.
TEST(Profiles, AddStoresDefaultBesideTheNewOne) {
    test::TempStore records;
    const std::string id = add_profile(*records, "  Anna \t", false);
    EXPECT_TRUE(std::regex_match(
        id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // Comparing the dumped text also fixes the key order and shows that no pin key is written for
    // a profile without a PIN.
    EXPECT_EQ(store::get(*records, "profiles/default/meta")->dump(),
              R"({"name":"Me","kids":false})");
    EXPECT_EQ(store::get(*records, meta_key(id))->dump(), R"({"name":"Anna","kids":false})");
    EXPECT_EQ(names(profiles::profiles(*records)), "Anna,Me");
    // The second add leaves the default record alone.
    add_profile(*records, "bob", true);
    EXPECT_EQ(profiles::profiles(*records).size(), 3u);
}

// Eight records go in and five come out. The record that is no object, the key that goes on after
// meta and the library key are not profiles. A numeric name reads as its digits, an array as
// "Profile", the text "TRUE" as a kids flag, and a blank pin as no PIN.
TEST(Profiles, ListReadsRecordsLenientlyAndSortsByLowerCasedName) {
    test::TempStore records;
    store::put(*records, "profiles/b/meta", Json::parse(R"({"name":"Beta","kids":"TRUE"})"));
    store::put(*records, "profiles/a/meta", Json::parse(R"({"name":"alpha","pin":"  "})"));
    store::put(*records, "profiles/c/meta", Json::parse(R"({"name":"ALPHA","pin":"x"})"));
    store::put(*records, "profiles/n/meta", Json::parse(R"({"name":7})"));
    store::put(*records, "profiles/x/meta", Json::parse(R"({"name":[]})"));
    store::put(*records, "profiles/bad/meta", Json::parse(R"("not an object")"));
    store::put(*records, "profiles/d/meta/extra", Json::parse(R"({"name":"Deep"})"));
    store::put(*records, "profiles/e/library/tt1", Json::parse(R"({"name":"Film"})"));
    auto list = profiles::profiles(*records);
    EXPECT_EQ(names(list), "7,alpha,ALPHA,Beta,Profile");
    EXPECT_EQ(list[1].id, "a"); // equal lower-cased names: by id
    EXPECT_FALSE(list[1].hasPin);
    EXPECT_TRUE(list[2].hasPin);
    EXPECT_TRUE(list[3].kids);
}

// An outside tool computes the expected digest, so the test doesn't repeat the code it checks. The
// profile id is part of the hashed text, so the same PIN gives different digests on two profiles.
// Surrounding white space is cut before hashing: " 1234\n" hashes as 1234.
TEST(Profiles, PinDigestMatchesSha256sum) {
    EXPECT_EQ(pin_digest("p1", " 1234\n"), sha256sum("tolsaribu-wox:p1:1234"));
    EXPECT_EQ(pin_digest("default", "0000"), sha256sum("tolsaribu-wox:default:0000"));
    // Length alone doesn't decide: "12a4" and "12 4" have four characters and still fail. White
    // space is cut only at the ends.
    for (const char* bad : {"123", "12345", "12a4", "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4", "12 4"})
        EXPECT_FALSE(is_pin(bad)) << bad;
    EXPECT_TRUE(is_pin("0912"));
}

// Selecting a locked profile from another one needs its PIN. A missing, a blank and a wrong PIN
// all give the same message.
TEST(Profiles, PinsGuardSelection) {
    test::TempStore records;
    const std::string kid = add_profile(*records, "Kid", true);
    const Profile me = current_profile(*records, "default");
    ASSERT_TRUE(set_profile_pin(*records, me, kid, " 4321 "));
    EXPECT_EQ((*store::get(*records, meta_key(kid)))["pin"], pin_digest(kid, "4321"));
    // The refused PIN must leave the stored digest alone, which the accepted 4321 further down
    // confirms.
    EXPECT_EQ(set_profile_pin(*records, me, kid, "43210").error(), "A PIN is 4 digits.");

    EXPECT_EQ(check_select(*records, me, kid, std::nullopt).error(), "Wrong PIN");
    EXPECT_EQ(check_select(*records, me, kid, std::string("  ")).error(), "Wrong PIN");
    EXPECT_EQ(check_select(*records, me, kid, std::string("1111")).error(), "Wrong PIN");
    EXPECT_TRUE(check_select(*records, me, kid, std::string(" 4321\t")));
    // The current profile is selected again without its PIN.
    EXPECT_TRUE(check_select(*records, current_profile(*records, kid), kid, std::nullopt));

    // An empty PIN unlocks the profile by removing the key, not by storing a digest of nothing.
    // The kids flag in the same record must survive that rewrite.
    ASSERT_TRUE(set_profile_pin(*records, me, kid, ""));
    EXPECT_FALSE(store::get(*records, meta_key(kid))->contains("pin"));
    EXPECT_EQ((*store::get(*records, meta_key(kid)))["kids"], true);
}

TEST(Profiles, CommandsForUnknownIdsChangeNothing) {
    test::TempStore records;
    add_profile(*records, "Anna", false);
    const Profile me = current_profile(*records, "default");
    // The count covers every key under the prefix, so a stray record for the unknown id would show
    // up under whatever key it was written. Adding Anna first means the default record already
    // exists and can't shift the count.
    const auto before = store::list_by_prefix(*records, "profiles/", "profiles/").size();
    EXPECT_EQ(check_select(*records, me, "nobody", std::nullopt).error(), no_such_profile);
    EXPECT_EQ(set_profile_pin(*records, me, "nobody", "1234").error(), no_such_profile);
    EXPECT_EQ(set_kids(*records, me, "nobody", true).error(), no_such_profile);
    EXPECT_FALSE(remove_profile(*records, "nobody", "nobody"));
    EXPECT_EQ(store::list_by_prefix(*records, "profiles/", "profiles/").size(), before);
    EXPECT_FALSE(store::get(*records, meta_key("nobody")));

    // On a fresh store the built-in profile is a profile: its PIN can be set.
    test::TempStore fresh;
    // No record exists for the default profile here, so setting the PIN has to create one that
    // still carries the name "Me".
    ASSERT_TRUE(set_profile_pin(*fresh, default_profile(), "default", "1234"));
    EXPECT_EQ(profiles::profiles(*fresh)[0].name, "Me");
    EXPECT_TRUE(profiles::profiles(*fresh)[0].hasPin);
}

// The second argument is the profile to remove, the third the current one. The result is the id to
// switch to, or nothing when the current profile stays. Nothing is also the answer when the last
// profile is refused, so the names are checked after each call to tell the two apart.
TEST(Profiles, RemovePicksTheFirstUnlockedProfile) {
    test::TempStore records;
    const std::string a = add_profile(*records, "Anna", false);
    const std::string b = add_profile(*records, "Bert", false);
    const Profile me = current_profile(*records, "default");
    ASSERT_TRUE(set_profile_pin(*records, me, a, "1111"));

    EXPECT_EQ(remove_profile(*records, "default", "default"), b); // Anna is locked
    EXPECT_EQ(names(profiles::profiles(*records)), "Anna,Bert");
    EXPECT_EQ(remove_profile(*records, b, a), std::nullopt); // not the current one
    EXPECT_EQ(names(profiles::profiles(*records)), "Anna");
    EXPECT_EQ(remove_profile(*records, a, a), std::nullopt); // the last one stays
    EXPECT_EQ(names(profiles::profiles(*records)), "Anna");

    test::TempStore locked;
    const std::string x = add_profile(*locked, "X", false);
    const std::string y = add_profile(*locked, "Y", false);
    ASSERT_TRUE(set_profile_pin(*locked, me, x, "1111"));
    ASSERT_TRUE(set_profile_pin(*locked, me, y, "2222"));
    // With no unlocked profile left, the choice falls back to list order, where X comes before Y.
    EXPECT_EQ(remove_profile(*locked, "default", "default"), x); // all locked: the first
}

// Both calls change their own key inside the stored object, so the pin, the unknown key and the
// key order stay. Rename also turns the text "true" into a real boolean.
TEST(Profiles, RenameAndKidsKeepOtherKeys) {
    test::TempStore records;
    store::put(*records, "profiles/p/meta",
               Json::parse(R"({"name":"Old","pin":"d","kids":"true","extra":1})"));
    ASSERT_TRUE(rename_profile(*records, "p", " New "));
    EXPECT_EQ(store::get(*records, "profiles/p/meta")->dump(),
              R"({"name":"New","pin":"d","kids":true,"extra":1})");
    ASSERT_TRUE(set_kids(*records, default_profile(), "p", false));
    EXPECT_EQ(store::get(*records, "profiles/p/meta")->dump(),
              R"({"name":"New","pin":"d","kids":false,"extra":1})");
}

// The rules the profile commands check first, on the live code.
TEST(Outcome, KidsRules) {
    // The first argument of both rules says whether the current profile is a kids profile. A rule
    // returns the refusal text, or nothing when the command may go on. A missing kids key counts
    // as false and the text "TRUE" as true, as in stored records.
    auto j = [](const char* text) { return Json::parse(text); };
    EXPECT_EQ(kids_add_rule(true, j("{}")), "A kids profile can only add kids profiles.");
    EXPECT_EQ(kids_add_rule(true, j(R"({"kids":"TRUE"})")), std::nullopt);
    EXPECT_EQ(kids_add_rule(true, j(R"({"kids":false})")),
              "A kids profile can only add kids profiles.");
    EXPECT_EQ(kids_add_rule(false, j("{}")), std::nullopt);
    EXPECT_EQ(kids_change_rule(true), "A kids profile can't change profiles.");
    EXPECT_EQ(kids_change_rule(false), std::nullopt);
}
