// The link cache and the last-used source on a real "prefs.json", with the time passed in.
#include "streams/link_cache.h"

#include "store/prefs_store.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using namespace streams::play;

// Tests what is remembered, replaced, dropped and forgotten by calling the cache functions on a
// store and then reading the result back, through the lookup functions or from the saved file. The
// store is loaded before each test starts, so a test that writes its own file must call open()
// again for it to count. Times are offsets from one fixed start, which makes age and order exact
// without waiting. Where nothing may be saved, the store's generation is compared before and
// after.
constexpr std::int64_t kStart = 1'700'000'000'000;

// A successful answer in the shape both remember functions take. The url stands at the top for the
// link and again inside "source" for the last-used source.
Json playing(const std::string& url) {
    return {{"ok", true},
            {"url", url},
            {"title", "Film.2020.1080p"},
            {"headers", {{"Referer", "https://a.example/"}}},
            {"source",
             {{"addon", "Peer"},
              {"url", url},
              {"infoHash", nullptr},
              {"fileIdx", nullptr},
              {"bingeGroup", "peer-1080p"},
              {"name", "Peer 1080p"}}}};
}

class LinkCache : public ::testing::Test {
  protected:
    void SetUp() override { open(); }
    // Replaces the store with one loaded from the file as it is now, with a fresh generation
    // count.
    void open() { prefs_ = store::load_prefs(dir_ / "prefs.json"); }
    // Reads the disk anew at each call, so the checks see what was saved and not just what the
    // store holds in memory.
    Json file() { return Json::parse(test::slurp(dir_ / "prefs.json")); }
    std::vector<std::string> keys(const char* entry) {
        std::vector<std::string> out;
        // The copy is needed: file() returns a temporary, and items() would otherwise refer to an
        // object already gone while the loop runs.
        const Json entries = file()[entry];
        for (auto& [key, value] : entries.items())
            out.push_back(key);
        return out;
    }

    // Declared before the store, so it is destroyed after it and the folder outlives its user.
    test::ScratchDir dir_;
    std::shared_ptr<store::PrefsStore> prefs_;
};

TEST_F(LinkCache, KeepsTheSixtyNewestAndReplacesAReplayInPlace) {
    // A null link_cache must work as an empty one and be replaced by an object at the first save.
    test::spit(dir_ / "prefs.json", R"({"link_cache":null})");
    open();
    remember_link(*prefs_, "v0", playing("https://cdn.example/0"), kStart);
    const Json first = file()["link_cache"];
    EXPECT_EQ(
        json::dump(first),
        R"({"v0":{"url":"https://cdn.example/0","title":"Film.2020.1080p",)"
        R"("headers":{"Referer":"https://a.example/"},"bingeGroup":null,"at":1700000000000}})");

    // With v0 these make 61 entries, one above the limit, so exactly one has to go.
    for (int i = 1; i <= 60; ++i)
        remember_link(*prefs_, "v" + std::to_string(i),
                      playing("https://cdn.example/" + std::to_string(i)), kStart + i);
    auto now = keys("link_cache");
    ASSERT_EQ(now.size(), 60u);
    // v0, the oldest, went; v60, the last entry, moved into its place.
    EXPECT_EQ(now.front(), "v60");
    EXPECT_EQ(now[1], "v1");

    // The replay renews url and time but keeps the key's place, so the order of keys matches the
    // one taken before it.
    remember_link(*prefs_, "v5", playing("https://cdn.example/again"), kStart + 100);
    const Json v5 = file()["link_cache"]["v5"];
    EXPECT_EQ(v5["url"], "https://cdn.example/again");
    EXPECT_EQ(v5["at"], kStart + 100);
    EXPECT_EQ(keys("link_cache"), now);
    EXPECT_EQ(link_cache_entry(*prefs_, "v5").value(), v5);
    EXPECT_FALSE(link_cache_entry(*prefs_, "v0"));
}

TEST_F(LinkCache, AnEntryGoesAtThreeHoursAndOneWithoutATimeAtOnce) {
    // "bad" has a time that can't be read and "old" is no object at all; both go at the first
    // save, whose pruning covers entries it didn't write.
    test::spit(dir_ / "prefs.json",
               R"({"link_cache":{"bad":{"url":"x","at":"soon"},"text":{"at":" 1700000000000 "},)"
               R"("old":7,"real":{"at":1700000000000.9}}})");
    open();
    remember_link(*prefs_, "a", playing("https://cdn.example/a"), kStart);
    // "at" read leniently: numeric text and a real stay; unreadable ones count as 0.
    EXPECT_EQ(keys("link_cache"), (std::vector<std::string>{"text", "real", "a"}));

    // One millisecond short of the limit, so the three entries from kStart are still kept.
    remember_link(*prefs_, "b", playing("https://cdn.example/b"), kStart + kCachedLinkLifeMs - 1);
    EXPECT_EQ(keys("link_cache"), (std::vector<std::string>{"text", "real", "a", "b"}));
    // An age equal to the limit is already too old. "real" goes too, so its fraction is dropped:
    // counted with the .9 it would be 0.9 ms short of the limit and stay. "b" is 1 ms old.
    remember_link(*prefs_, "c", playing("https://cdn.example/c"), kStart + kCachedLinkLifeMs);
    EXPECT_EQ(keys("link_cache"), (std::vector<std::string>{"b", "c"}));
}

TEST_F(LinkCache, OnlyPlayingAnswersAreRememberedAndLocalTorrentsOnlyAsTheSource) {
    // An address of this kind is kept out of the link cache but still recorded as the last source,
    // as the next checks show.
    const std::string local = "http://127.0.0.1:41234/torrents/abcdef/stream/0";
    remember_link(*prefs_, "tt1", playing(local), kStart);
    remember_source(*prefs_, "tt1", "tt1", playing(local), kStart);
    EXPECT_FALSE(link_cache_entry(*prefs_, "tt1"));
    const Json source = last_source_entry(*prefs_, "default/tt1").value();
    EXPECT_EQ(json::dump(source),
              R"({"addon":"Peer","url":")" + local +
                  R"(","infoHash":null,"fileIdx":null,"bingeGroup":"peer-1080p",)"
                  R"("name":"Peer 1080p","videoId":"tt1","at":1700000000000})");

    const std::uint64_t saves = prefs_->generation.load();
    // Nothing but the boolean true counts as playing; the text "true" and the number 1 are refused
    // like false.
    for (const Json& ok : {Json(false), Json("true"), Json(1)}) {
        Json answer = playing("https://cdn.example/x");
        answer["ok"] = ok;
        remember_link(*prefs_, "tt2", answer, kStart);
        remember_source(*prefs_, "tt2", "tt2", answer, kStart);
    }
    // A source that is no object is refused, and so is the empty title id in the call after it.
    // The unchanged generation covers these two and the loop above together.
    Json no_source = playing("https://cdn.example/x");
    no_source["source"] = "Peer";
    remember_source(*prefs_, "tt2", "tt2", no_source, kStart);
    remember_source(*prefs_, "", "tt2", playing("https://cdn.example/x"), kStart);
    EXPECT_EQ(prefs_->generation.load(), saves);

    // Near misses of the local address are ordinary links.
    for (const char* url : {"http://127.0.0.1:8080/files/a", "https://127.0.0.1:8080/torrents/a",
                            "http://localhost:80/torrents/a"})
        EXPECT_FALSE(is_local_stream_url(url)) << url;
    // The prefix with a port is enough, even with nothing after "/torrents/".
    EXPECT_TRUE(is_local_stream_url("http://127.0.0.1:1/torrents/"));
}

TEST_F(LinkCache, LastSourceIsKeptPerProfileAndTitleUpToThreeHundred) {
    remember_source(*prefs_, "tt1", "tt1:1:1", playing("https://cdn.example/1"), kStart);
    // From here on the same title is stored under "kid/tt1", so the entry of the default profile
    // isn't touched. The second episode then replaces the first within that one key.
    store::update_prefs(*prefs_, [](store::PrefsData& data) { data.profile = "kid"; });
    remember_source(*prefs_, "tt1", "tt1:1:2", playing("https://cdn.example/2"), kStart + 1);
    remember_source(*prefs_, "tt1", "tt1:1:3", playing("https://cdn.example/3"), kStart + 2);
    EXPECT_EQ(keys("last_source"), (std::vector<std::string>{"default/tt1", "kid/tt1"}));
    EXPECT_EQ(last_source_entry(*prefs_, "kid/tt1").value()["videoId"], "tt1:1:3");
    EXPECT_EQ(last_source_entry(*prefs_, "default/tt1").value()["videoId"], "tt1:1:1");

    // Full: the entry stored first goes, whatever its place.
    for (int i = 0; i < 298; ++i)
        remember_source(*prefs_, "m" + std::to_string(i), "m", playing("https://cdn.example/m"),
                        kStart + 10 + i);
    EXPECT_EQ(keys("last_source").size(), 300u);
    EXPECT_EQ(keys("last_source").front(), "default/tt1");
    // The two entries above and 298 more fill the 300 places, so this one pushes out
    // "default/tt1", stored at kStart. As in the link cache, the last entry moves into the free
    // place, which puts "kid/new" in front.
    remember_source(*prefs_, "new", "new", playing("https://cdn.example/n"), kStart + 1000);
    auto now = keys("last_source");
    EXPECT_EQ(now.size(), 300u);
    EXPECT_EQ(now.front(), "kid/new");
    EXPECT_EQ(now[1], "kid/tt1");
}

TEST_F(LinkCache, ForgettingRemovesOnlyAnEntryThereAndSavesOnlyThen) {
    for (const char* video : {"a", "b", "c"})
        remember_link(*prefs_, video, playing(std::string("https://cdn.example/") + video), kStart);
    const std::uint64_t saves = prefs_->generation.load();
    const std::string before = test::slurp(dir_ / "prefs.json");
    // An unknown video must cause no save at all: neither the generation nor a byte of the file
    // may change.
    EXPECT_FALSE(forget_cached_link(*prefs_, "zz"));
    EXPECT_EQ(prefs_->generation.load(), saves);
    EXPECT_EQ(test::slurp(dir_ / "prefs.json"), before);

    EXPECT_TRUE(forget_cached_link(*prefs_, "a"));
    // The last entry fills the gap, so a, b, c becomes c, b.
    EXPECT_EQ(keys("link_cache"), (std::vector<std::string>{"c", "b"}));

    // A link_cache that is no object holds nothing to forget.
    test::spit(dir_ / "prefs.json", R"({"link_cache":[{"a":1}]})");
    open();
    EXPECT_FALSE(forget_cached_link(*prefs_, "a"));
    // A freshly loaded store starts at 0, so 0 here means that the failed call saved nothing.
    EXPECT_EQ(prefs_->generation.load(), 0u);
}

} // namespace
} // namespace vt
