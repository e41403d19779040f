// "companion.json": what the reader takes and refuses, the clear-token migration, the exact
// text written, and what start-up makes of a missing or unusable file.
#include "companion/saved.h"
#include "companion/secrets.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

namespace vt::companion {
namespace {

using test::ScratchDir;
using test::slurp;
using test::spit;

// The reader hands this 64-character text back unchanged as a token, while kClear comes back as
// its digest.
const std::string kDigest(64, 'a');
// The 16 hex digits three times over give 48 characters, the same length and alphabet as
// make_secret's tokens.
const std::string kClear = "0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(CompanionFile, ReadsTheObjectAndArrayFormsAndRefusesBrokenRules) {
    struct Case {
        std::string text;
        bool usable;
    };
    // kDigest holds no quote or backslash, so it can be spliced into the JSON unescaped.
    const std::string dev = R"({"id":"p","name":"Pixel","token":")" + kDigest + R"(","added":5})";
    // The usable rows show that key order is free, that unknown keys are ignored in the file and
    // in a device, and that the array form goes by position: enabled, then devices as id, name,
    // token, added. Among the refused ones, 1.0 fails because added must be written as an integer,
    // and 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds.
    const std::vector<Case> cases = {
        {R"({"enabled":true,"devices":[]})", true},
        {R"({"enabled":false,"devices":[)" + dev + "]}", true},
        {R"({"devices":[],"enabled":true,"extra":1})", true},
        {R"([true,[["p","Pixel",")" + kDigest + R"(",5]]])", true},
        {R"({"enabled":true,"devices":[{"id":"p","name":"n","token":"x","added":1,"more":2}]})",
         true},
        {R"({"enabled":true})", false},                             // no devices
        {R"({"enabled":1,"devices":[]})", false},                   // not a boolean
        {R"({"enabled":true,"enabled":true,"devices":[]})", false}, // a key twice
        {R"({"enabled":true,"devices":[{"id":"p","id":"q","name":"n","token":"t","added":1}]})",
         false},
        {R"({"enabled":true,"devices":[{"id":"p","name":"n","added":1}]})", false}, // no token
        {R"({"enabled":true,"devices":[{"id":"p","name":"n","token":"t","added":1.0}]})", false},
        {R"({"enabled":true,"devices":[{"id":"p","name":"n","token":"t","added":9223372036854775808}]})",
         false},
        {R"({"enabled":true,"devices":[["p","n","t"]]})", false}, // short array
        {R"([true])", false},
        {"not json", false},
    };
    // EXPECT lets the loop go on after a failure, so the text in the message tells which row
    // broke.
    for (const auto& c : cases)
        EXPECT_EQ(deserialize_saved(c.text).has_value(), c.usable) << c.text;
}

TEST(CompanionFile, AClearTokenIsReadAsItsDigest) {
    auto saved = deserialize_saved(R"({"enabled":true,"devices":[{"id":"p","name":"n","token":")" +
                                   kClear + R"(","added":1}]})");
    // Stops the test here on a refusal, since the next line reads through the optional.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->devices.at(0).token, token_digest(kClear));
    // Any other text is a digest already.
    auto other =
        deserialize_saved(R"({"enabled":true,"devices":[["p","n",")" + kDigest + R"(",1]]})");
    EXPECT_EQ(other->devices.at(0).token, kDigest);
}

TEST(CompanionFile, WritesTwoSpaceIndentInKeyOrderWithoutATrailingLineBreak) {
    Saved saved{false, {{"p", "Pixel", kDigest, 17}}};
    // The text ends at the last brace with no line break. Neighbouring literals join before the +
    // applies, so kDigest lands between the quotes of "token".
    EXPECT_EQ(serialize_saved(saved), "{\n  \"enabled\": false,\n  \"devices\": [\n    {\n"
                                      "      \"id\": \"p\",\n      \"name\": \"Pixel\",\n"
                                      "      \"token\": \"" +
                                          kDigest + "\",\n      \"added\": 17\n    }\n  ]\n}");
    // The round trip needs added written as 17, because the reader refuses a number with a
    // fraction part.
    EXPECT_EQ(deserialize_saved(serialize_saved(saved))->devices.at(0).added, 17);
}

TEST(CompanionFile, AMissingFileStartsEnabledAndAnUnusableOneIsKeptAndStartsOff) {
    ScratchDir dir;
    // Nothing has been written to the folder yet, so this is a first start; unusable tells it
    // apart from a broken file.
    auto missing = load_saved(dir / "companion.json");
    EXPECT_TRUE(missing.saved.enabled);
    EXPECT_TRUE(missing.saved.devices.empty());
    EXPECT_FALSE(missing.unusable);

    // This is valid JSON whose one device lacks its token, which is enough to refuse the whole
    // file.
    const std::string broken = R"({"enabled":false,"devices":[{"id":"p","name":"n","added":1}]})";
    spit(dir / "companion.json", broken);
    auto bad = load_saved(dir / "companion.json");
    EXPECT_TRUE(bad.unusable);
    EXPECT_FALSE(bad.saved.enabled);
    EXPECT_TRUE(bad.saved.devices.empty());
    // The refused file is moved, not copied: its old name is free for a later save, and its exact
    // text survives under the added ".bad".
    EXPECT_FALSE(std::filesystem::exists(dir / "companion.json"));
    EXPECT_EQ(slurp(dir / "companion.json.bad"), broken);
}

TEST(CompanionFile, SaveWritesThroughCompanionTmpAndKeepsOnlyDigests) {
    ScratchDir dir;
    // The hub is built directly and never started, as save needs only its config and saved state.
    CompanionHub hub(Config{dir / "companion.json", "1", 0, {}, {}});
    hub.saved.devices.push_back({"p", "Pixel", token_digest(kClear), 3});
    EXPECT_TRUE(save(hub));
    const std::string text = slurp(dir / "companion.json");
    EXPECT_EQ(text.find(kClear), std::string::npos);
    EXPECT_NE(text.find(token_digest(kClear)), std::string::npos);
    // The temporary name replaces the extension instead of adding to it, and must be gone after a
    // successful save.
    EXPECT_FALSE(std::filesystem::exists(dir / "companion.tmp"));

    // A folder where the temporary file goes makes the write fail; the state stays in memory.
    std::filesystem::create_directory(dir / "companion.tmp");
    hub.saved.enabled = false;
    EXPECT_FALSE(save(hub));
    // The file still holds what the first save wrote, so a failed write costs the new change but
    // not the old contents.
    EXPECT_TRUE(deserialize_saved(slurp(dir / "companion.json"))->enabled);
}

TEST(CompanionSecrets, SecretsAreHexAndCodesCoverLeadingZeros) {
    const auto s = make_secret();
    EXPECT_EQ(s.size(), 48u);
    EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos);
    // With 16^48 possible values, two equal draws would mean a stuck source, not chance.
    EXPECT_NE(make_secret(), s);
    // 4,000 draws: each leading digit is a tenth of them; a sampler without rejection or with
    // a modulo of fewer bits would miss or skew some.
    int leading[10] = {};
    for (int i = 0; i < 4000; ++i) {
        const auto code = make_code();
        // These two checks must stop the test on failure: the tally below indexes leading by the
        // first character, which has to exist and be a digit.
        ASSERT_EQ(code.size(), 4u);
        ASSERT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
        ++leading[code[0] - '0'];
    }
    // An even spread gives 400 for each digit with a standard deviation of about 19 (the root of
    // 4000 × 0.1 × 0.9), so limits 120 away are over six deviations out and a fair source
    // practically never fails.
    for (int d = 0; d < 10; ++d) {
        EXPECT_GT(leading[d], 280) << d;
        EXPECT_LT(leading[d], 520) << d;
    }
    EXPECT_TRUE(digests_equal(kDigest, kDigest));
    EXPECT_FALSE(digests_equal(kDigest, std::string(64, 'b')));
    // The 63 characters left all match, so only the length tells the two apart.
    EXPECT_FALSE(digests_equal(kDigest, kDigest.substr(1)));
}

} // namespace
} // namespace vt::companion
