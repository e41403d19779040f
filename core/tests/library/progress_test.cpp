// Watch progress, the finished rule and the continue-watching row.
#include "library/progress.h"
#include "support/temp_store.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vt;
using namespace vt::library;

namespace {

// Makes a series input whose title name is the same as its id. Poster and episode label stay
// unset, for a test to fill in where it needs them.
ProgressInput at(const char* title, const char* video, std::int64_t pos, std::int64_t dur) {
    ProgressInput in;
    in.title.id = title;
    in.title.type = "series";
    in.title.name = title;
    in.video_id = video;
    in.position_ms = pos;
    in.duration_ms = dur;
    return in;
}

// Joins the video ids with commas in list order, so one string comparison checks both which
// entries are there and their order. An empty list gives an empty string.
std::string videos(const std::vector<media::WatchProgress>& list) {
    std::string out;
    for (const auto& p : list)
        out += (out.empty() ? "" : ",") + p.videoId;
    return out;
}

} // namespace

TEST(Progress, FinishedBoundary) {
    // The limit itself does not count: 920 of 1000 is exactly 0.92 and unfinished, 921 is past it.
    EXPECT_FALSE(is_finished(920, 1000));
    EXPECT_TRUE(is_finished(921, 1000));
    EXPECT_FALSE(is_finished(92, 100));
    EXPECT_TRUE(is_finished(5000, 1000)); // capped at 1
    // Without a duration there is no share to compute, so even a huge position is not finished.
    EXPECT_FALSE(is_finished(999999, 0));
}

TEST(Progress, SaveWritesOneRecordPerVideo) {
    test::TempStore records;
    auto in = at("tt1", "tt1:1/2", 5000, 0);
    in.title.poster = "p.jpg";
    in.episode_label = "S1 E2";
    save_progress(*records, "p", in);
    // The slash in the video id becomes an underscore in the key, where slashes part the segments.
    // The record itself keeps "tt1:1/2", so the id can be read back unchanged.
    auto stored = store::get(*records, "profiles/p/progress/tt1:1_2");
    ASSERT_TRUE(stored);
    (*stored).erase("updated");
    // The update time was erased because it depends on when the test runs. The rest is compared as
    // text, so field order counts, and an unknown duration must be written as 0.
    EXPECT_EQ(
        stored->dump(),
        R"({"id":"tt1","videoId":"tt1:1/2","type":"series","position":5000,"duration":0,)"
        R"("media":{"id":"tt1","type":"series","name":"tt1","poster":"p.jpg","_episodeLabel":"S1 E2"}})");
    auto list = progress_list(*records, "p");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].videoId, "tt1:1/2");
    EXPECT_EQ(list[0].episodeLabel, "S1 E2");

    // A position of zero or below is not saved, so the list still holds just the record of tt1.
    for (std::int64_t pos : {0, -5})
        save_progress(*records, "p", at("tt2", "tt2", pos, 100));
    EXPECT_EQ(progress_list(*records, "p").size(), 1u);
}

TEST(Progress, ReadsRecordsLeniently) {
    // A missing videoId falls back to the id, a missing type to "movie", and media without an id
    // takes the record's. The text "120" is read as a number and 3.9 is cut to 3.
    auto p = read_progress(
        Json::parse(R"({"id":"tt9","position":"120","duration":3.9,"media":{"name":"N"}})"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->videoId, "tt9");
    EXPECT_EQ(p->type, "movie");
    EXPECT_EQ(p->positionMs, 120);
    EXPECT_EQ(p->durationMs, 3);
    ASSERT_TRUE(p->media);
    EXPECT_EQ(p->media->id, "tt9");
    // The id is required, and videoId does not stand in for it.
    EXPECT_FALSE(read_progress(Json::parse(R"({"videoId":"x"})")));
    EXPECT_FALSE(read_progress(Json::parse(R"([])")));
    // Empty media costs the record only its media; the record is still read.
    EXPECT_FALSE(read_progress(Json::parse(R"({"id":"x","media":{}})"))->media);
}

TEST(Progress, ReadsPositionsAsTheRequestArgumentsReadIntegers) {
    struct Case {
        const char* position;
        std::int64_t expected;
    };
    // Each position is pasted in as raw JSON, so the quoted ones are strings and the rest bare
    // values. Fractions are cut toward zero (-7.9 gives -7, not -8), a number past the 64-bit
    // signed range is held at its maximum, and what is no number gives 0.
    for (const Case& c : std::initializer_list<Case>{
             {R"(" 12 ")", 12},
             {R"("1e3")", 1000},
             {R"("-7.9")", -7},
             {"-7.9", -7},
             {"18446744073709551615", std::numeric_limits<std::int64_t>::max()},
             {R"("twelve")", 0},
             {"true", 0},
             {"null", 0},
         }) {
        auto p = read_progress(
            Json::parse(std::string(R"({"id":"tt1","position":)") + c.position + "}"));
        ASSERT_TRUE(p) << c.position;
        EXPECT_EQ(p->positionMs, c.expected) << c.position;
    }
}

TEST(Progress, ContinueWatchingKeepsTheNewestEntryPerTitle) {
    auto entry = [](const char* title, const char* video, std::int64_t pos, std::int64_t dur,
                    std::int64_t t) {
        media::WatchProgress p;
        p.metaId = title;
        p.videoId = video;
        p.positionMs = pos;
        p.durationMs = dur;
        p.updated = t;
        return p;
    };
    // Listed newest first. Only the newest entry of a title decides: s1:1:2 is at 99 %, so the
    // half-watched s1:1:1 does not take its place.
    const std::vector<media::WatchProgress> all = {
        entry("s1", "s1:1:2", 990, 1000, 900), // finished, newest of s1: s1 is out
        entry("s1", "s1:1:1", 500, 1000, 800),
        entry("m1", "m1", 920, 1000, 700), // exactly 92 %: stays
        entry("m2", "m2", 0, 1000, 600),   // no position
        entry("m3", "m3", 50000, 0, 500),  // no duration: never finished
        entry("m4", "m4", 10, 1000, 400),  // hidden at 400
        entry("m5", "m5", 10, 1000, 401),  // hidden at 400, watched since
    };
    // A title returns only when watched strictly after its hiding time: 400 against 400 stays
    // hidden, 401 shows.
    const HiddenMap hidden = {{"m4", 400}, {"m5", 400}};
    EXPECT_EQ(videos(continue_watching(all, hidden)), "m1,m3,m5");
}

TEST(Progress, HideAndComeBack) {
    test::TempStore records;
    save_progress(*records, "p", at("a", "a:1", 10, 100));
    save_progress(*records, "p", at("b", "b:1", 10, 100));
    store::put(*records, "profiles/p/data/continueHidden",
               Json::parse(R"({"gone":5,"neg":-1,"junk":"x","text":"+7","b":1})"));
    hide_from_continue(*records, "p", "a");
    auto hidden = continue_hidden(*records, "p");
    // "b" was watched after its hiding time and "neg" has no progress and a negative time: dropped.
    EXPECT_EQ(hidden.count("a"), 1u);
    EXPECT_EQ(hidden.count("gone"), 1u);
    EXPECT_EQ(hidden.count("text"), 1u);
    // The three are "a", "gone" and "text": "+7" is accepted as a time although it is a string,
    // while "x" is not, so "junk" is dropped too.
    EXPECT_EQ(hidden.size(), 3u);
    EXPECT_EQ(videos(continue_watching(progress_list(*records, "p"), hidden)), "b:1");

    // A later save brings the title back.
    records.set_time(4'000'000'000'000);
    // The clock now stands far ahead, so this save is later than the hiding of "a" and also newer
    // than b:1, which puts a:2 first.
    save_progress(*records, "p", at("a", "a:2", 10, 100));
    EXPECT_EQ(
        videos(continue_watching(progress_list(*records, "p"), continue_hidden(*records, "p"))),
        "a:2,b:1");
}

TEST(Progress, ImportAndRemove) {
    test::TempStore records;
    // The import is given no store: it returns the key and the record, with 99 as the update time,
    // and the caller puts them.
    auto [key, value] = import_progress("p", at("s", "s/1", 7, 0), 99);
    EXPECT_EQ(key, "profiles/p/progress/s_1");
    EXPECT_EQ(value["updated"], 99);
    store::put(*records, key, value);
    // Removal takes the plain id and must turn "s/1" into the same s_1 key, or the record would
    // stay.
    remove_progress(*records, "p", "s/1");
    EXPECT_TRUE(progress_list(*records, "p").empty());
}
