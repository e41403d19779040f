// The English-dub set: derived from the two list files served on loopback, held for the
// process, kept in "english_dubs.json" and refreshed in the background once that is stale.
#include "catalog/anime_lists.h"
#include "runtime/wall_clock.h"
#include "support/fake_web.h"
#include "support/scratch.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vt::discover {
namespace {

using namespace std::chrono_literals;

// "dubInfo.json" and "anime-list-full.json" under two folders of one server, with counts and a
// gate that holds answers back until the test opens it.
class ListFiles {
  public:
    // Routes are added before the server starts, and its base address is read only afterwards. The
    // handlers capture this and read the body when a request comes, so a test can change a list
    // between calls.
    ListFiles() {
        server_.routes().Get("/dubs/dubInfo.json",
                             [this](const httplib::Request&, httplib::Response& res) {
                                 serve(dub_list, dub_calls, res);
                             });
        server_.routes().Get("/ids/anime-list-full.json",
                             [this](const httplib::Request&, httplib::Response& res) {
                                 serve(mapping, mapping_calls, res);
                             });
        server_.start();
        // Points the code under test at this server. The variables hold for the whole process, so
        // they have to be set before a list is obtained; the next ListFiles overwrites them.
        setenv("VANTREL_ENDPOINT_ANIME_DUBS", (server_.base() + "/dubs").c_str(), 1);
        setenv("VANTREL_ENDPOINT_ANIME_IDS", (server_.base() + "/ids").c_str(), 1);
    }
    // Requests that arrive from now on are counted but not answered until the gate opens.
    void close_gate() {
        std::lock_guard guard(lock_);
        open_ = false;
    }
    void open_gate() {
        {
            // The inner block releases the lock before the notify, so a woken handler can take it
            // straight away.
            std::lock_guard guard(lock_);
            open_ = true;
        }
        wake_.notify_all();
    }

    // Id 3 has no entry in the mapping, so these two defaults give exactly series 100 and film
    // 200.
    std::string dub_list = R"({"dubbed":[1,2,3]})";
    std::string mapping = R"([{"mal_id":1,"themoviedb_id":{"tv":100}},)"
                          R"({"mal_id":2,"themoviedb_id":{"movie":200}}])";
    // Atomic because the server's threads count while the test reads.
    std::atomic<int> dub_calls{0};
    std::atomic<int> mapping_calls{0};

  private:
    void serve(const std::string& body, std::atomic<int>& calls, httplib::Response& res) {
        // Counted before the gate, so a request that is being held back already shows in the
        // number.
        ++calls;
        std::unique_lock guard(lock_);
        // At most 10 s: a gate left closed delays the answer but can't block the server for good.
        wake_.wait_for(guard, 10s, [this] { return open_; });
        // An empty body stands for a missing file, which is how a test makes one download fail.
        if (body.empty()) {
            res.status = 404;
            res.set_content("Not Found", "text/plain");
        } else {
            res.set_content(body, "application/json");
        }
    }
    test::FakeServer server_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool open_ = true;
};

// The bool is true for a series and false for a film; the number is the TMDB id.
DubbedTitles set_of(std::initializer_list<std::pair<bool, std::int64_t>> pairs) {
    return DubbedTitles(pairs);
}

TEST(AnimeLists, DerivedFromTheDubListAndTheMapping) {
    // No result at all, as opposed to an empty set: lists that yield no title have to give this.
    const std::optional<DubbedTitles> none;
    struct {
        const char* dubs;
        const char* mapping;
        // In the second case 6 maps to a plain number, 5 has only a real and a text as ids, and
        // 8.0 doesn't count as the integer 8, so 7 with series 70 is all that remains.
        std::optional<DubbedTitles> titles;
    } cases[] = {
        {R"({"dubbed":[5]})", R"([{"mal_id":5,"themoviedb_id":{"tv":50,"movie":51}}])",
         set_of({{true, 50}, {false, 51}})},
        // Unmapped, a plain-number mapping, a real id and a non-integer TMDB id add nothing.
        {R"({"dubbed":[5,6,7,8.0]})",
         R"([{"mal_id":6,"themoviedb_id":60},{"mal_id":5,"themoviedb_id":{"tv":50.5,"movie":"51"}},)"
         R"({"mal_id":8,"themoviedb_id":{"tv":80}},{"mal_id":7,"themoviedb_id":{"tv":70}}])",
         set_of({{true, 70}})},
        {R"({"dubbed":[5]})", R"([{"mal_id":9,"themoviedb_id":{"tv":90}}])", none},
        {R"({"dubbed":"5"})", R"([{"mal_id":5,"themoviedb_id":{"tv":50}}])", none},
        {R"([5])", R"([{"mal_id":5,"themoviedb_id":{"tv":50}}])", none},
        {R"({"dubbed":[5]})", R"({"mal_id":5,"themoviedb_id":{"tv":50}})", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(derive(Json::parse(c.dubs), Json::parse(c.mapping)), c.titles)
            << c.dubs << " " << c.mapping;
    // Either list missing gives no result, even when the other one is complete.
    EXPECT_EQ(derive(std::nullopt, Json::parse(R"([{"mal_id":5,"themoviedb_id":{"tv":50}}])")),
              none);
    EXPECT_EQ(derive(Json::parse(R"({"dubbed":[5]})"), std::nullopt), none);
}

TEST(AnimeLists, DiskCopyReadsItsIdsAndCountsEmptyAsAbsent) {
    test::ScratchDir dir;
    const auto file = dir / "english_dubs.json";
    struct {
        const char* text;
        // The first number is the copy's time stamp, and it is 0 when "at" is missing or is text;
        // the titles are still used then. A copy without titles reads as nothing, whatever its
        // stamp.
        std::optional<std::pair<std::int64_t, DubbedTitles>> read;
    } cases[] = {
        {R"({"at":42,"tv":[1,"2",3.5],"movie":[4]})",
         std::pair{42, set_of({{true, 1}, {false, 4}})}},
        {R"({"tv":[1]})", std::pair{0, set_of({{true, 1}})}},
        {R"({"at":"42","movie":[4]})", std::pair{0, set_of({{false, 4}})}},
        {R"({"at":42,"tv":[],"movie":[]})", std::nullopt},
        {R"({"at":42})", std::nullopt},
        {R"(not json)", std::nullopt},
    };
    for (const auto& c : cases) {
        test::spit(file, c.text);
        EXPECT_EQ(read_dub_cache(file), c.read) << c.text;
    }
    // A missing file and an empty path both read as no copy, not as an error.
    EXPECT_EQ(read_dub_cache(dir / "missing.json"), std::nullopt);
    EXPECT_EQ(read_dub_cache({}), std::nullopt);

    write_dub_cache(file, 7, set_of({{true, 1}, {false, 2}, {true, 3}}));
    // The mixed pairs are split by kind: 1 and 3 under "tv", 2 under "movie". Compared as text, so
    // the key order is fixed too.
    EXPECT_EQ(test::slurp(file), R"({"at":7,"tv":[1,3],"movie":[2]})");
}

TEST(AnimeLists, FirstCallDownloadsThenTheHeldSetServes) {
    ListFiles files;
    test::ScratchDir dir;
    auto lists = std::make_shared<DubLists>(dir / "english_dubs.json");
    // Taken before the download so that the stamp in the written copy can be checked against it.
    const auto before = wall_ms();
    auto first = async::block_on(obtain(lists));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, set_of({{true, 100}, {false, 200}}));
    auto written = read_dub_cache(dir / "english_dubs.json");
    ASSERT_TRUE(written);
    EXPECT_GE(written->first, before);
    EXPECT_EQ(written->second, *first);

    auto second = async::block_on(obtain(lists));
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    // Still one download of each file after two calls, so the second was served from the set held
    // in lists.
    EXPECT_EQ(files.dub_calls, 1);
    EXPECT_EQ(files.mapping_calls, 1);
}

TEST(AnimeLists, AnEightDayOldCopyServesAtOnceAndStartsOneRefresh) {
    ListFiles files;
    test::ScratchDir dir;
    const auto file = dir / "english_dubs.json";
    // A day is 86,400,000 ms, so this is 691,200,000 ms, long enough ago for the copy to count as
    // stale.
    const std::int64_t eight_days = 8 * 86'400'000LL;
    write_dub_cache(file, wall_ms() - eight_days, set_of({{true, 7}}));
    auto lists = std::make_shared<DubLists>(file);

    // Closed before the first call; otherwise the refresh might finish before refreshing() is
    // checked, or the second call might already see the new set.
    files.close_gate(); // the refresh's downloads wait
    auto first = async::block_on(obtain(lists));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, set_of({{true, 7}}));
    EXPECT_TRUE(lists->refreshing());
    auto second = async::block_on(obtain(lists)); // the held set; no second refresh
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, set_of({{true, 7}}));
    files.open_gate();

    // Up to 5 s for the background refresh to end once its downloads are let through.
    for (int i = 0; i < 500 && lists->refreshing(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(lists->refreshing());
    EXPECT_EQ(files.dub_calls, 1);
    EXPECT_EQ(files.mapping_calls, 1);
    // The refresh replaces the held set instead of adding to it: series 7 is gone.
    EXPECT_EQ(lists->held(), set_of({{true, 100}, {false, 200}}));
    ASSERT_TRUE(read_dub_cache(file));
    EXPECT_GT(read_dub_cache(file)->first, wall_ms() - eight_days);

    // A fresh copy starts nothing.
    auto fresh = std::make_shared<DubLists>(file);
    ASSERT_TRUE(async::block_on(obtain(fresh)));
    EXPECT_FALSE(fresh->refreshing());
    EXPECT_EQ(files.dub_calls, 1);
}

TEST(AnimeLists, EmptyCopyDownloadsAndAFailedMappingFailsTheCall) {
    ListFiles files;
    test::ScratchDir dir;
    const auto file = dir / "english_dubs.json";
    // The stamp lies far in the future, so age can't be the reason for the download; only the lack
    // of titles can.
    test::spit(file, R"({"at":99999999999999,"tv":[],"movie":[]})");
    auto lists = std::make_shared<DubLists>(file);
    ASSERT_TRUE(async::block_on(obtain(lists)));
    EXPECT_EQ(files.dub_calls, 1);

    files.mapping = ""; // answers 404 with a body that isn't JSON
    // The first half has just written a good copy, which would be served instead of trying the
    // download.
    std::filesystem::remove(file);
    // A new object is needed too, since the old one still holds its set.
    auto failing = std::make_shared<DubLists>(file);
    auto failed = async::block_on(obtain(failing));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), kDubListFailed);
    // A failed download leaves no copy behind, so a later start won't find a partial one.
    EXPECT_FALSE(std::filesystem::exists(file));
    // The dub list was fetched again although the mapping failed: one list alone isn't enough for
    // a result.
    EXPECT_EQ(files.dub_calls, 2);
    EXPECT_EQ(files.mapping_calls, 2);
}

} // namespace
} // namespace vt::discover
