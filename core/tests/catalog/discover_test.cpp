// "discover" against the fake TMDB: the pairs each page request carries, how far a call reads,
// the filters applied after the pages (English dubs, watched titles, kids) and the timing line.
#include "catalog/browse_rig.h"
#include "catalog/discover.h"
#include "library/progress.h"
#include "startup/log_routes.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <thread>

namespace vt {
namespace {

// The remote-control log of this process goes to a scratch folder.
class LogFolder : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        startup::install_log_routes();
    }
    std::filesystem::path log() const { return dir / "vantrel" / "vantrel-remote.log"; }
    test::ScratchDir dir;
};
LogFolder* log_folder = static_cast<LogFolder*>(::testing::AddGlobalTestEnvironment(new LogFolder));

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// A page of films (TMDB ids) that TMDB knows under "tt<id>", out of total_pages.
void films_page(test::FakeTmdb& tmdb, int page, std::vector<int> ids, int total_pages = 500,
                const std::string& path = "/discover/movie") {
    Json results = Json::array();
    const bool series = path == "/discover/tv";
    for (int id : ids) {
        results.push_back(
            Json{{"id", id}, {series ? "name" : "title", "Title " + std::to_string(id)}});
        tmdb.answer(std::string(series ? "/tv/" : "/movie/") + std::to_string(id) + "/external_ids",
                    R"({"imdb_id":"tt)" + std::to_string(id) + R"("})");
    }
    tmdb.answer_page(
        path, page,
        Json{{"page", page}, {"results", results}, {"total_pages", total_pages}}.dump());
}

// The pages asked of a path, in the order the requests arrived.
std::vector<int> pages_asked(const test::FakeTmdb& tmdb,
                             const std::string& path = "/discover/movie") {
    std::vector<int> pages;
    for (const auto& seen : tmdb.seen()) {
        if (seen.path != path) continue;
        const auto at = seen.query.find("page=");
        pages.push_back(std::stoi(seen.query.substr(at + 5)));
    }
    return pages;
}

std::vector<std::string> ids(const Json& reply) {
    std::vector<std::string> out;
    for (const auto& item : reply["items"])
        out.push_back(item["id"]);
    return out;
}

TEST(Discover, WithoutAKeyTheCallSaysWhereToAddOne) {
    test::BrowseRig rig;
    EXPECT_EQ(rig.reply("discover"),
              "error: Add your TMDB key in Settings \u203A TMDB to use filters.");
    EXPECT_TRUE(rig.tmdb.seen().empty());
}

TEST(Discover, APlainCallReadsTheNextPageWithTheQueryPairs) {
    test::BrowseRig rig;
    rig.set_key();
    films_page(rig.tmdb, 3, {11, 12});
    auto reply = rig.reply("discover", Json{{"page", 2}, {"certification", "PG"}});
    EXPECT_EQ(reply.dump(),
              R"({"items":[{"id":"tt11","type":"movie","name":"Title 11"},)"
              R"({"id":"tt12","type":"movie","name":"Title 12"}],"page":3,"end":false})");
    ASSERT_EQ(pages_asked(rig.tmdb), std::vector<int>{3});
    EXPECT_EQ(rig.tmdb.seen().front().query,
              "sort_by=popularity.desc&vote_count.gte=50&primary_release_date.lte=" + today() +
                  "&include_adult=false&page=3&api_key=a-key");
}

TEST(Discover, PagesStopAtTheLastPageTmdbServes) {
    test::BrowseRig rig;
    rig.set_key();
    films_page(rig.tmdb, 500, {5});
    films_page(rig.tmdb, 1, {1});
    struct {
        Json page;
        std::vector<int> asked;
        int answered_page;
        bool end;
    } cases[] = {
        {499, {500}, 500, true},
        {500, {}, 500, true},
        {"500", {}, 500, true},
        {std::numeric_limits<std::int64_t>::max(), {}, 500, true}, // no overflow: held at 500
        {-7, {1}, 1, false},
    };
    for (const auto& c : cases) {
        rig.tmdb.clear_log();
        auto reply = rig.reply("discover", Json{{"page", c.page}});
        EXPECT_EQ(pages_asked(rig.tmdb), c.asked) << c.page;
        EXPECT_EQ(reply["page"], c.answered_page) << c.page;
        EXPECT_EQ(reply["end"], c.end) << c.page;
        EXPECT_EQ(reply["items"].size(), c.asked.size()) << c.page;
    }
}

TEST(Discover, TotalPagesBoundsEveryBatch) {
    test::BrowseRig rig;
    rig.set_key();
    for (int page = 1; page <= 4; ++page)
        films_page(rig.tmdb, page, {page}, 3);
    // Hiding watched titles reads two pages a batch, wanting 20 titles.
    auto reply = rig.reply("discover", Json{{"hideWatched", true}});
    auto asked = pages_asked(rig.tmdb);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ids(reply), (std::vector<std::string>{"tt1", "tt2", "tt3"}));
    EXPECT_EQ(reply["page"], 3);
    EXPECT_EQ(reply["end"], true);
}

TEST(Discover, AFailedPageFailsTheCallOnlyBeforeAnyTitle) {
    test::BrowseRig rig;
    rig.set_key();
    rig.tmdb.answer_page("/discover/movie", 1, R"({"status_message":"Invalid page."})", 422);
    EXPECT_EQ(rig.reply("discover"), "error: Invalid page.");

    // The first page gave a title: the call succeeds, and every later batch starts again at the
    // failed page until the plan's ten pages are spent.
    films_page(rig.tmdb, 1, {1});
    films_page(rig.tmdb, 3, {3});
    rig.tmdb.answer_page("/discover/movie", 2, "{}", 500);
    rig.tmdb.clear_log();
    auto reply = rig.reply("discover", Json{{"hideWatched", true}});
    EXPECT_EQ(ids(reply), std::vector<std::string>{"tt1"});
    EXPECT_EQ(reply["page"], 1);
    EXPECT_EQ(reply["end"], false);
    // A batch that stops at its failed page doesn't wait for the pages after it: the last
    // batch's page 3 may reach the server after the reply.
    for (int i = 0; i < 250 && pages_asked(rig.tmdb).size() < 10; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::map<int, int> asked;
    for (int page : pages_asked(rig.tmdb))
        ++asked[page];
    EXPECT_EQ(asked, (std::map<int, int>{{1, 1}, {2, 5}, {3, 4}}));
}

TEST(Discover, AKidsProfileReadsOnePageAtATimeUntilATitleSurvives) {
    test::BrowseRig rig;
    rig.set_key();
    rig.set_kids();
    for (int page = 1; page <= 9; ++page)
        films_page(rig.tmdb, page, {page});
    // Only the fourth page's film has a certification a kids profile may see; the others have
    // no TMDB match, which drops them.
    rig.tmdb.answer("/find/tt4", R"({"movie_results":[{"id":4}],"tv_results":[]})");
    rig.tmdb.answer("/movie/4/release_dates",
                    R"({"results":[{"iso_3166_1":"US","release_dates":[{"certification":"G"}]}]})");
    auto reply = rig.reply("discover");
    EXPECT_EQ(pages_asked(rig.tmdb), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ids(reply), std::vector<std::string>{"tt4"});
    EXPECT_EQ(reply["page"], 4);

    // Five pages at most, then the call answers what it has.
    rig.tmdb.clear_log();
    reply = rig.reply("discover", Json{{"page", 4}});
    EXPECT_EQ(pages_asked(rig.tmdb), (std::vector<int>{5, 6, 7, 8, 9}));
    EXPECT_EQ(reply, Json::parse(R"({"items":[],"page":9,"end":false})"));
}

TEST(Discover, EnglishDubsAreKeptBeforeConversionAndWatchedTitlesLeftOut) {
    test::BrowseRig rig;
    rig.set_key();
    setenv("VANTREL_ENDPOINT_ANIME_DUBS", "http://127.0.0.1:1", 1);
    setenv("VANTREL_ENDPOINT_ANIME_IDS", "http://127.0.0.1:1", 1);
    const Json dubbed = {{"type", "anime"}, {"language", "en-dub"}};
    EXPECT_EQ(rig.reply("discover", dubbed),
              "error: Couldn't load the English dub list. Check your connection and try again.");

    rig.dubs->hold({{true, 2}, {true, 3}, {false, 1}});
    films_page(rig.tmdb, 1, {1, 2, 3}, 1, "/discover/tv");
    auto reply = rig.reply("discover", dubbed);
    EXPECT_EQ(ids(reply), (std::vector<std::string>{"tt2", "tt3"}));
    EXPECT_EQ(reply["end"], true);
    EXPECT_EQ(rig.tmdb.count("/tv/1/external_ids"), 0u); // dropped before conversion
    EXPECT_NE(rig.tmdb.seen().front().query.find("with_keywords=210024&with_genres=16&"),
              std::string::npos);

    // Any episode's progress hides a series; a film only past 92 %. Only JSON true hides.
    const auto progress = [&](const std::string& id, const std::string& type, int position) {
        media::MetaPreview title;
        title.id = id;
        title.type = type;
        title.name = id;
        library::save_progress(rig.records(), "default", {title, id + ":v", position, 100, {}});
    };
    progress("tt2", "series", 1);
    progress("tt3", "movie", 50);
    reply = rig.reply("discover",
                      Json{{"type", "anime"}, {"language", "en-dub"}, {"hideWatched", true}});
    EXPECT_EQ(ids(reply), std::vector<std::string>{"tt3"});
    progress("tt3", "movie", 93);
    reply = rig.reply("discover",
                      Json{{"type", "anime"}, {"language", "en-dub"}, {"hideWatched", true}});
    EXPECT_EQ(ids(reply), std::vector<std::string>{});
    reply = rig.reply("discover",
                      Json{{"type", "anime"}, {"language", "en-dub"}, {"hideWatched", "true"}});
    EXPECT_EQ(ids(reply), (std::vector<std::string>{"tt2", "tt3"}));
}

TEST(Discover, OneTimingLineACall) {
    struct {
        Json args;
        std::int64_t last;
        const char* line;
    } cases[] = {
        {Json::object(), 1, "discover  lang=None pages 1..1: 4 titles in 30ms (dub list 2ms)"},
        {Json{{"type", "anime"}, {"language", "ja\"x"}, {"page", "7"}}, 9,
         R"(discover anime lang=Some("ja\"x") pages 8..9: 4 titles in 30ms (dub list 2ms))"},
        {Json{{"page", 1e300}}, 500,
         "discover  lang=None pages 501..500: 4 titles in 30ms (dub list 2ms)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(discover::timing_line(c.args, c.last, 4, 30, 2), c.line) << c.args.dump();

    test::BrowseRig rig;
    rig.set_key();
    films_page(rig.tmdb, 1, {1});
    rig.reply("discover", Json{{"type", "movie"}});
    const auto log = test::slurp(log_folder->log());
    EXPECT_NE(log.find(" discover movie lang=None pages 1..1: 1 titles in "), std::string::npos)
        << log;
}

} // namespace
} // namespace vt
