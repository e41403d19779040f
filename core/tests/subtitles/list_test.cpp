// "subtitles.list" over real add-ons: two instances of our SDK subtitles add-on with different
// languages, a failing add-on, and the OpenSubtitles v3 fake as the fallback, with the row's
// argument failures.
#include "addons/installed.h"
#include "addons/manifest_cache.h"
#include "dispatch/command_table.h"
#include "profiles/current.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "subtitles/commands.h"
#include "subtitles_peer.h"
#include "support/core_rig.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vt::subtitles {
namespace {

using test::FakeOpenSubtitles;
using test::SubtitlesPeer;

// Runs "subtitles.list" through the command table against local servers, then checks both the
// returned list and the paths each server was asked. A test starts its servers first, because
// ListRig takes the fallback's address when it is built; add-ons are then installed over HTTP or
// written straight into the records. Each call blocks until the answer is there, so the request
// logs can be read right after it. The subtitle items carry numbered urls, which tell which ones
// survived and in what order.
Json items(const std::string& lang, int count, const std::string& tag) {
    Json out = Json::array();
    for (int i = 0; i < count; ++i)
        out.push_back({{"id", tag + std::to_string(i)},
                       {"url", "http://127.0.0.1:9/" + tag + "/" + std::to_string(i) + ".srt"},
                       {"lang", lang}});
    return out;
}

// The first array is taken by value, so the caller's stays as it was. Order matters: the cap keeps
// the earliest entries of a language.
Json joined(Json a, const Json& b) {
    for (const auto& e : b)
        a.push_back(e);
    return a;
}

// Members are built in the order they are declared, so dir must stay above the two stores whose
// files lie in it. The registered commands hold this rig's address through a lambda, so a rig must
// not be copied or moved.
struct ListRig {
    test::ScratchDir dir;
    std::shared_ptr<store::PrefsStore> prefs = store::load_prefs(dir / "prefs.json");
    std::shared_ptr<store::RecordStore> records = store::open(dir / "records.json");
    std::shared_ptr<addons::ManifestCache> manifests = std::make_shared<addons::ManifestCache>();
    // Json and not a string, so a test can set a preference that is no text. The lambda given to
    // register_commands reads it when called, so a change counts from the next call on.
    Json preferred = "eng";
    std::shared_ptr<dispatch::CommandTable> table = std::make_shared<dispatch::CommandTable>();
    std::int64_t id = 0;

    explicit ListRig(const std::string& opensubtitles) {
        test::keep_web_local(test::UpdateFeed::closed, {{"OPENSUBTITLES_ADDON", opensubtitles}});
        // The profile's add-on list starts out empty, so a test sees only what it adds itself.
        addons::save_list(*records, profile(), {});
        register_commands(*table, {{}, records, prefs, manifests, [this] { return preferred; }});
    }
    std::string profile() { return profiles::current(*records, *prefs).id; }
    void install(const std::string& manifest) {
        auto done =
            async::block_on(addons::install(records.get(), manifests.get(), profile(), manifest));
        // A failed assertion leaves only install, not the test that called it.
        ASSERT_TRUE(done) << done.error();
    }
    // An add-on entry stored with its manifest, without asking it for one.
    void add(const std::string& base, const Json& manifest) {
        // The list is saved as a whole, so the stored entries are carried over in their order and
        // the new one goes last.
        auto list = addons::installed(*records, profile());
        std::vector<Json> stored;
        for (const auto& e : list)
            stored.push_back(e.object);
        stored.push_back({{"url", base + "/manifest.json"}, {"manifest", manifest}});
        addons::save_list(*records, profile(), stored);
    }
    Outcome call(const std::string& name, Json args) {
        dispatch::Request req{++id, name, std::move(args), profile()};
        return async::block_on(dispatch::dispatch(table, std::move(req)));
    }
    Json list(const std::string& type, const std::string& video) {
        // The meta's id "x" differs from the video id on purpose: the paths the servers log then
        // show that videoId is what gets asked for.
        auto r =
            call("subtitles.list", {{"meta", {{"id", "x"}, {"type", type}}}, {"videoId", video}});
        EXPECT_TRUE(r) << r.error();
        // A failed call gives null, which is not equal to the empty array the tests expect when
        // nothing is found.
        return r ? *r : Json();
    }
};

// Uses the display name, so "en" and "eng" read alike; an empty list gives "".
std::string summary(const Json& list) {
    std::string out;
    for (const auto& e : list)
        out += (out.empty() ? "" : " ") + e["language"].get<std::string>() + "@" +
               e["addon"].get<std::string>();
    return out;
}

TEST(SubtitleList, TwoAddonsMergedCappedPreferredFirst) {
    FakeOpenSubtitles opensubtitles(items("eng", 1, "os"));
    // Thirteen items go in: eight English and two French here, two Swedish and one English from
    // the other. Nine English cut to six leave ten.
    SubtitlesPeer english("org.vantrel.subs.en", "English Subs",
                          joined(items("eng", 8, "en"), items("fre", 2, "fr")));
    SubtitlesPeer nordic("org.vantrel.subs.sv", "Nordic Subs",
                         joined(items("swe", 2, "sv"), items("en", 1, "sven")));
    ASSERT_GT(english.port(), 0);
    ASSERT_GT(nordic.port(), 0);
    ListRig rig(opensubtitles.base());
    rig.install(english.manifest());
    rig.install(nordic.manifest());

    const Json list = rig.list("movie", "tt0111161");
    // Six English of the first add-on (the seventh and eighth and the other's English dropped by
    // the cap), then French and Swedish by name.
    EXPECT_EQ(summary(list), "English@English Subs English@English Subs English@English Subs "
                             "English@English Subs English@English Subs English@English Subs "
                             "French@English Subs French@English Subs Swedish@Nordic Subs "
                             "Swedish@Nordic Subs");
    ASSERT_FALSE(list.empty());
    // The item's "id" is not passed on, and the display name and the add-on's name are added.
    EXPECT_EQ(list[0].dump(), R"({"url":"http://127.0.0.1:9/en/0.srt","lang":"eng",)"
                              R"("language":"English","addon":"English Subs"})");
    EXPECT_EQ(english.asked(), std::vector<std::string>{"/subtitles/movie/tt0111161.json"});
    EXPECT_EQ(nordic.asked(), std::vector<std::string>{"/subtitles/movie/tt0111161.json"});
    EXPECT_TRUE(opensubtitles.asked().empty());

    // An episode id goes in whole, its type too; a preference that is no text prefers nothing.
    rig.preferred = 7;
    // The first 20 characters are exactly "English@English Subs". English leads here by name
    // alone, ahead of French and Swedish.
    EXPECT_EQ(summary(rig.list("series", "tt1:2:3")).substr(0, 20), "English@English Subs");
    EXPECT_EQ(english.asked().back(), "/subtitles/series/tt1:2:3.json");
    // Swedish comes last by name, so only the preference can bring it to the front.
    rig.preferred = "swe";
    EXPECT_EQ(summary(rig.list("movie", "tt0111161")).substr(0, 19), "Swedish@Nordic Subs");

    // A Kitsu id: neither add-on serves it, and there's no fallback without "tt".
    const auto before = english.asked().size();
    EXPECT_EQ(rig.list("series", "kitsu:42:1"), Json::array());
    EXPECT_EQ(english.asked().size(), before);
    EXPECT_TRUE(opensubtitles.asked().empty());
}

TEST(SubtitleList, FallbackToOpenSubtitlesOnlyWithoutASubtitleAddon) {
    FakeOpenSubtitles opensubtitles(joined(items("eng", 1, "os"), items("ger", 1, "osde")));
    ListRig rig(opensubtitles.base());
    // An add-on of streams only, and one serving subtitles for other ids.
    SubtitlesPeer other("org.vantrel.subs.kitsu", "Kitsu Subs", items("jpn", 1, "jp"), "series",
                        "kitsu");
    ASSERT_GT(other.port(), 0);
    rig.install(other.manifest());
    // Written straight into the records, since install would have to fetch a manifest from that
    // address.
    rig.add("http://127.0.0.1:1", {{"id", "streams"},
                                   {"name", "Streams"},
                                   {"version", "1"},
                                   {"resources", {"stream"}},
                                   {"types", {"movie"}},
                                   {"catalogs", Json::array()}});

    EXPECT_EQ(summary(rig.list("movie", "tt0111161")),
              "English@OpenSubtitles German@OpenSubtitles");
    EXPECT_EQ(opensubtitles.asked(), std::vector<std::string>{"/subtitles/movie/tt0111161.json"});
    EXPECT_TRUE(other.asked().empty());
    // The same add-on that was passed over for the film serves this id, and the fallback's count
    // stays at 1.
    EXPECT_EQ(summary(rig.list("series", "kitsu:1")), "Japanese@Kitsu Subs");
    EXPECT_EQ(opensubtitles.asked().size(), 1u);

    // A 404 and a body that is no JSON both end as an empty list, not as a failed call; list
    // checks that the call succeeded.
    for (auto mode : {FakeOpenSubtitles::Mode::not_found, FakeOpenSubtitles::Mode::not_json}) {
        opensubtitles.mode(mode);
        EXPECT_EQ(rig.list("movie", "tt0111161"), Json::array());
    }
    // An answer later than 12 s counts as none; the call ends at the limit.
    opensubtitles.mode(FakeOpenSubtitles::Mode::slow);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.list("movie", "tt0111161"), Json::array());
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(11'900));
    // The fake answers after 13 s, so ending before 12.9 s shows that the call gave up by itself
    // and did not wait for the answer.
    EXPECT_LT(took, std::chrono::milliseconds(12'900));
}

TEST(SubtitleList, AFailingSoleAddonGivesNothingAndNoFallback) {
    FakeOpenSubtitles opensubtitles(items("eng", 1, "os"));
    test::FakeServer failing;
    int asked = 0;
    failing.on_get(".*", [&](const test::WebRequest&, test::WebAnswer& res) {
        ++asked;
        res.status = 500;
    });
    failing.start();
    ListRig rig(opensubtitles.base());
    // Type and id prefix both fit the film asked for below, so this add-on counts as serving it.
    // That alone rules out the fallback, even though the answer is a 500.
    rig.add(failing.base(), {{"id", "broken"},
                             {"name", "Broken"},
                             {"version", "1"},
                             {"resources", {"subtitles"}},
                             {"types", {"movie"}},
                             {"idPrefixes", {"tt"}},
                             {"catalogs", Json::array()}});
    EXPECT_EQ(rig.list("movie", "tt0111161"), Json::array());
    // One request only: the failure is not tried again.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(opensubtitles.asked().empty());
}

TEST(SubtitleList, ArgumentsOfTheRow) {
    ListRig rig(test::closed_address);
    struct Case {
        Json args;
        const char* error;
    };
    // With both arguments absent the error names meta, so meta is checked before videoId. A
    // videoId of spaces counts as missing.
    const Case cases[] = {
        {{{"meta", {{"id", "tt1"}}}}, "missing videoId"},
        {{{"meta", {{"id", "tt1"}}}, {"videoId", "  "}}, "missing videoId"},
        {{{"videoId", "tt1"}}, "missing meta"},
        {Json::object(), "missing meta"},
        {{{"meta", {{"name", "No id"}}}, {"videoId", "tt1"}}, "meta without id"},
    };
    for (const auto& c : cases) {
        auto r = rig.call("subtitles.list", c.args);
        EXPECT_EQ(r ? "ok" : r.error(), c.error) << c.args.dump();
    }
    // A meta without a type is a film; nothing serves it here, and the fallback is closed.
    auto r = rig.call("subtitles.list", {{"meta", {{"id", "tt1"}}}, {"videoId", "tt1"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json::array());
}

} // namespace
} // namespace vt::subtitles
