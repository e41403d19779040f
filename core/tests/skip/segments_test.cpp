// "skip.segments" against fakes of IntroDB, the anime id mapping and AniSkip that log every
// request: which requests each video id makes, what the answers become, and what the two caches
// keep between calls.
#include "dispatch/command_table.h"
#include "skip/commands.h"
#include "skip/segments.h"
#include "support/core_rig.h"
#include "support/fake_web.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace vt {
namespace {

struct Answer {
    int status = 200;
    std::string body = "{}";
};

// The three services on one loopback server, each under a path of its own.
class SkipServices {
  public:
    SkipServices() {
        auto serve = [this](Answer SkipServices::*answer) {
            return [this, answer](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(m_);
                log_.push_back(req.target);
                res.status = (this->*answer).status;
                res.set_content((this->*answer).body, "application/json");
            };
        };
        server_.routes().Get("/introdb/segments", serve(&SkipServices::introdb));
        server_.routes().Get("/ids/imdb", serve(&SkipServices::mapping));
        server_.routes().Get(R"(/aniskip/skip-times/\d+/\d+)", serve(&SkipServices::aniskip));
        server_.start();
        point_at(server_.base() + "/introdb");
    }
    // IntroDB at address (a closed port makes it unreachable).
    void point_at(const std::string& introdb) {
        ::setenv("VANTREL_ENDPOINT_INTRODB", introdb.c_str(), 1);
        ::setenv("VANTREL_ENDPOINT_ANIME_IDS", (server_.base() + "/ids").c_str(), 1);
        ::setenv("VANTREL_ENDPOINT_ANISKIP", (server_.base() + "/aniskip").c_str(), 1);
    }
    std::vector<std::string> log() {
        std::lock_guard lock(m_);
        auto out = log_;
        log_.clear();
        return out;
    }

    Answer introdb, mapping, aniskip;

  private:
    std::mutex m_;
    std::vector<std::string> log_;
    test::FakeServer server_;
};

class SkipSegments : public ::testing::Test {
  protected:
    SkipSegments() { reset(); }
    // Empty caches, as a fresh process has them.
    void reset() {
        caches = std::make_shared<skip::Caches>();
        auto table = std::make_shared<dispatch::CommandTable>();
        skip::register_commands(*table, {http::build_client(), caches});
        table_ = table;
    }
    std::string call(const std::string& video_id) {
        dispatch::Request req{1, "skip.segments", {{"videoId", video_id}}, "default"};
        auto out = async::block_on(dispatch::dispatch(table_, std::move(req)));
        return out ? out->dump() : "error: " + out.error();
    }
    std::vector<std::string> cached_keys() {
        std::vector<std::string> keys;
        for (const auto& [key, list] : caches->segment_cache)
            keys.push_back(key);
        return keys;
    }

    SkipServices web;
    std::shared_ptr<skip::Caches> caches;
    std::shared_ptr<const dispatch::CommandTable> table_;
};

using Log = std::vector<std::string>;
const std::string kIntroDb = "/introdb/segments?imdb_id=";
const std::string kTypes =
    "?types=op&types=ed&types=recap&types=mixed-op&types=mixed-ed&episodeLength=0";
const std::string kPostCredits =
    R"({"intro":{"start_sec":5,"end_sec":65},"outro":{"start_ms":1300000,"end_ms":1390000},)"
    R"("post_credits":{"start_sec":1350,"end_sec":1400}})";
const std::string kAniSkip =
    R"({"found":true,"results":[)"
    R"({"skipType":"op","interval":{"startTime":80.5,"endTime":170}},)"
    R"({"skipType":"mixed-op","interval":{"startTime":0,"endTime":90}},)"
    R"({"skipType":"ed","interval":{"startTime":1300,"endTime":1390}},)"
    R"({"skipType":"recap","interval":{"startTime":"0","endTime":"60"}},)"
    R"({"skipType":"preview","interval":{"startTime":1400,"endTime":1420}}]})";

struct Case {
    const char* video_id;
    Answer introdb;
    std::string mapping;
    std::string answer;
    Log requests;
    std::string cache_key; // empty: nothing cached
};

TEST_F(SkipSegments, EachVideoIdAsksAndAnswersAsItsShapeSays) {
    const Case cases[] = {
        // A film: the movie request, no anime services.
        {"tt0111161", {}, "", "[]", {kIntroDb + "tt0111161&is_movie=true"}, "tt0111161:0:0"},
        // An unreadable episode keeps the season in the key only.
        {"tt0944947:1:x", {}, "", "[]", {kIntroDb + "tt0944947&is_movie=true"}, "tt0944947:1:0"},
        {"tt0944947:1", {}, "", "[]", {kIntroDb + "tt0944947&is_movie=true"}, "tt0944947:0:0"},
        {"tt0944947:1:1:9", {}, "", "[]", {kIntroDb + "tt0944947&is_movie=true"}, "tt0944947:0:0"},
        // Credits cut at the post-credits start; an intro keeps the anime services out.
        {"tt0944947:1:1",
         {200, kPostCredits},
         "",
         R"([{"type":"intro","start":5.0,"end":65.0,"source":"IntroDB"},)"
         R"({"type":"credits","start":1300.0,"end":1350.0,"source":"IntroDB"}])",
         {kIntroDb + "tt0944947&season=1&episode=1"},
         "tt0944947:1:1"},
        // A one-second intro is dropped, so AniSkip is asked; its "op" wins over "mixed-op",
        // text times and unknown types give nothing.
        {"tt0388629:1:3",
         {200,
          R"({"intro":{"start_sec":10,"end_sec":11},"recap":{"start_sec":10,"end_sec":11.5}})"},
         R"([{"myanimelist":null},{"myanimelist":"5114"}])",
         R"([{"type":"recap","start":10.0,"end":11.5,"source":"IntroDB"},)"
         R"({"type":"intro","start":80.5,"end":170.0,"source":"AniSkip"},)"
         R"({"type":"credits","start":1300.0,"end":1390.0,"source":"AniSkip"}])",
         {kIntroDb + "tt0388629&season=1&episode=3", "/ids/imdb?id=tt0388629",
          "/aniskip/skip-times/5114/3" + kTypes},
         "tt0388629:1:3"},
        // IntroDB's credits stay; only AniSkip's intro is added.
        {"tt0388629:2:4",
         {200, R"({"outro":{"start_sec":1200,"end_sec":1290}})"},
         R"({"myanimelist":21})",
         R"([{"type":"credits","start":1200.0,"end":1290.0,"source":"IntroDB"},)"
         R"({"type":"intro","start":80.5,"end":170.0,"source":"AniSkip"}])",
         {kIntroDb + "tt0388629&season=2&episode=4", "/ids/imdb?id=tt0388629",
          "/aniskip/skip-times/21/4" + kTypes},
         "tt0388629:2:4"},
        // An error status is an answer: kept, though empty.
        {"tt0903747:1:1",
         {500, R"({"error":"down"})"},
         "{}",
         "[]",
         {kIntroDb + "tt0903747&season=1&episode=1", "/ids/imdb?id=tt0903747"},
         "tt0903747:1:1"},
        // Ids that are not "tt" and digits never reach a query.
        {"kitsu:1:1", {}, "", "[]", {}, ""},
        {"tt1&x=1:1:1", {}, "", "[]", {}, ""},
        {"tt", {}, "", "[]", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.video_id);
        reset();
        web.introdb = c.introdb;
        web.mapping = {200, c.mapping};
        web.aniskip = {200, kAniSkip};
        EXPECT_EQ(call(c.video_id), c.answer);
        EXPECT_EQ(web.log(), c.requests);
        EXPECT_EQ(cached_keys(), c.cache_key.empty() ? Log{} : Log{c.cache_key});
    }
}

TEST_F(SkipSegments, AnswersAndMappingsAreRemembered) {
    web.introdb = {200, "{}"};
    web.mapping = {200, R"([{"anilist":1}])"}; // no MyAnimeList id: remembered as none
    EXPECT_EQ(call("tt0388629:1:1"), "[]");
    EXPECT_EQ(web.log(),
              (Log{kIntroDb + "tt0388629&season=1&episode=1", "/ids/imdb?id=tt0388629"}));
    EXPECT_EQ(call("tt0388629:1:1"), "[]");
    EXPECT_EQ(call("tt0388629:1:2"), "[]"); // a new episode: IntroDB only
    EXPECT_EQ(web.log(), (Log{kIntroDb + "tt0388629&season=1&episode=2"}));
}

TEST_F(SkipSegments, AnUnreachableIntroDbIsAskedAgain) {
    web.point_at(test::closed_address);
    web.mapping = {200, R"({"myanimelist":"5114"})"};
    web.aniskip = {200, kAniSkip};
    const std::string aniskip_only =
        R"([{"type":"intro","start":80.5,"end":170.0,"source":"AniSkip"},)"
        R"({"type":"credits","start":1300.0,"end":1390.0,"source":"AniSkip"}])";
    EXPECT_EQ(call("tt0388629:1:7"), aniskip_only);
    EXPECT_EQ(web.log(), (Log{"/ids/imdb?id=tt0388629", "/aniskip/skip-times/5114/7" + kTypes}));
    EXPECT_EQ(call("tt0388629:1:7"), aniskip_only);
    EXPECT_EQ(web.log(), (Log{"/aniskip/skip-times/5114/7" + kTypes})); // the mapping is kept
    EXPECT_TRUE(cached_keys().empty());
}

TEST_F(SkipSegments, WithoutVideoIdTheCommandFails) {
    auto out = async::block_on(
        dispatch::dispatch(table_, dispatch::Request{1, "skip.segments", Json::object(), ""}));
    EXPECT_EQ(out.error(), "missing videoId");
}

TEST(SkipSegmentJson, TimesAndLimits) {
    EXPECT_EQ(skip::segment_json("intro", 10, 11, "IntroDB"), std::nullopt);
    EXPECT_EQ(skip::segment_json("intro", -1, 30, "IntroDB"), std::nullopt);
    EXPECT_EQ(skip::segment_json("intro", 0, INFINITY, "IntroDB"), std::nullopt);
    EXPECT_EQ(skip::segment_json("intro", 10, 11.5, "IntroDB")->dump(),
              R"({"type":"intro","start":10.0,"end":11.5,"source":"IntroDB"})");
    EXPECT_EQ(skip::segment_times(test::j(R"({"start_sec":"5","start_ms":"5000","end_ms":9000})")),
              (std::pair{5.0, 9.0}));
    EXPECT_EQ(skip::segment_times(test::j(R"({"start_sec":5})")), std::nullopt);
}

} // namespace
} // namespace vt
