// The Gemini key: its check with the service, what is stored and answered, and its status.
#include "aisubs/key.h"
#include "http/endpoints.h"
#include "rig.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::AiSubsRig;

TEST(AiSubsKey, SetKeyAsOneTable) {
    AiSubsRig rig;
    rig.gemini.accept("good-key");
    // The host in the message follows the endpoint in use, so it is taken from the fake's own
    // address and not written out.
    const std::string refused = "error: Google didn't accept that key. Make one at " +
                                endpoints::host_of(rig.gemini.base()) + " \u203A Get API key.";
    struct Case {
        const char* what;
        // No value leaves "key" out of the arguments, which differs from sending an empty text;
        // both remove the stored key and answer null.
        std::optional<Json> key;   // none: no "key" at all
        // 400, 401 and 403 count as a refusal and keep the earlier key. 404, 429 and 500 don't say
        // that the key is bad, so the new one is stored.
        std::optional<int> status; // forced on the fake; none: its own rules
        std::string reply;
        // No value means that the earlier key was removed, which a missing or blank key does; a
        // refused one leaves "old-key" in place.
        std::optional<std::string> stored; // after an earlier "old-key"
        // The key is trimmed before it is sent and stored, so "  good-key \n" goes out as
        // "good-key". Blank keys and one with a line break inside are settled without a request.
        std::string sent;                  // the key header of the one check; "": no request
    } cases[] = {
        {"missing", std::nullopt, std::nullopt, "null", std::nullopt, ""},
        {"empty", Json(""), std::nullopt, "null", std::nullopt, ""},
        {"spaces", Json(" \t\u00A0 "), std::nullopt, "null", std::nullopt, ""},
        {"padded", Json("  good-key \n"), std::nullopt, "null", "good-key", "good-key"},
        {"unknown to the service", Json("bad-key"), std::nullopt, refused, "old-key", "bad-key"},
        {"404", Json("new-404"), 404, "null", "new-404", "new-404"},
        {"500", Json("new-500"), 500, "null", "new-500", "new-500"},
        {"429", Json("new-429"), 429, "null", "new-429", "new-429"},
        {"400", Json("bad-400"), 400, refused, "old-key", "bad-400"},
        {"401", Json("bad-401"), 401, refused, "old-key", "bad-401"},
        {"403", Json("bad-403"), 403, refused, "old-key", "bad-403"},
        // A line break would put a header of the caller's choosing into the request.
        {"line break inside", Json("ab\r\nX-Other: 1"), std::nullopt, refused, "old-key", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored afresh for each row, so that a key kept by the row before can't pass for this
        // row's result.
        aisubs::save_key(rig.prefs(), "old-key");
        // Passing no status also lifts the one forced by the row before, and the fake goes back to
        // judging by the accepted key.
        rig.gemini.force_status(c.status);
        rig.gemini.clear_log();
        Json args = Json::object();
        if (c.key) args["key"] = *c.key;
        EXPECT_EQ(rig.text("aisubs.setKey", args), c.reply);
        EXPECT_EQ(rig.key_on_disk(), c.stored);
        const auto seen = rig.gemini.seen();
        // ASSERT, because seen[0] is read below whenever a request was expected.
        ASSERT_EQ(seen.size(), c.sent.empty() ? 0u : 1u);
        if (seen.empty()) continue;
        EXPECT_EQ(seen[0].method, "GET");
        EXPECT_EQ(seen[0].path, "/v1beta/models/gemini-3.5-flash-lite");
        // The key travels in its header alone; an empty query and body show that it is in neither.
        EXPECT_EQ(seen[0].query, "");
        EXPECT_EQ(seen[0].header("x-goog-api-key"), c.sent);
        EXPECT_EQ(seen[0].body, "");
    }

    // No answer: the client's own words; the earlier key stays and the key is not in them.
    rig.gemini.force_status(std::nullopt);
    // Port 1 on the loopback address normally has no listener, so the connection fails and no
    // status comes back.
    setenv("VANTREL_ENDPOINT_GEMINI", "http://127.0.0.1:1", 1);
    auto down = rig.call("aisubs.setKey", {{"key", "s3cret-down"}});
    ASSERT_FALSE(down);
    EXPECT_FALSE(down.error().empty());
    EXPECT_EQ(down.error().find("s3cret-down"), std::string::npos) << down.error();
    // This is the "old-key" that the table's last row stored and kept, as its key was refused.
    EXPECT_EQ(rig.key_on_disk(), "old-key");
}

TEST(AiSubsKey, StatusShowsTheLastFourCharacters) {
    AiSubsRig rig;
    EXPECT_EQ(rig.text("aisubs.status"), R"({"hasKey":false})");
    // The ending counts characters, not bytes: the last four of "AIzaSyÅßçé" take eight bytes and
    // must not be cut in the middle. A key shorter than four is shown whole, and a stored blank
    // counts as no key.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"abc", R"({"hasKey":true,"ending":"abc"})"},
        {"0123456789", R"({"hasKey":true,"ending":"6789"})"},
        {"AIzaSyÅßçé", R"({"hasKey":true,"ending":"Åßçé"})"},
        {"key-\U0001F511\u00E9", R"({"hasKey":true,"ending":"y-)"
                                 "\U0001F511\u00E9\"}"},
        {" \t ", R"({"hasKey":false})"},
        {"", R"({"hasKey":false})"},
        {std::nullopt, R"({"hasKey":false})"},
    };
    for (const auto& [stored, status] : cases) {
        // Written straight into the preferences, as aisubs.setKey would check the key with the
        // service and remove blank ones instead of storing them.
        store::update_prefs(rig.prefs(), [&](store::PrefsData& d) { d.gemini_key = stored; });
        EXPECT_EQ(rig.text("aisubs.status"), status) << stored.value_or("(absent)");
    }
}

TEST(AiSubsKey, TheKeyIsStoredInAPrivateFileAndRemovedAsAbsent) {
    AiSubsRig rig;
    rig.gemini.accept("private-key");
    ASSERT_EQ(rig.text("aisubs.setKey", {{"key", "private-key"}}), "null");
    EXPECT_EQ(test::mode_of(rig.dir / "prefs.json"), 0600u);
    EXPECT_EQ(Json::parse(test::slurp(rig.dir / "prefs.json"))["gemini_key"], "private-key");
    EXPECT_EQ(rig.text("aisubs.status"), R"({"hasKey":true,"ending":"-key"})");

    ASSERT_EQ(rig.text("aisubs.setKey", {{"key", "   "}}), "null");
    // Checked again after the removal, since that write must not widen the file's mode either.
    EXPECT_EQ(test::mode_of(rig.dir / "prefs.json"), 0600u);
    // Indexing a mutable Json adds a missing field as null, so this holds both for a null
    // "gemini_key" and for one that isn't in the file.
    EXPECT_EQ(Json::parse(test::slurp(rig.dir / "prefs.json"))["gemini_key"], nullptr);
    EXPECT_EQ(rig.text("aisubs.status"), R"({"hasKey":false})");
}

} // namespace
} // namespace vt
