// The calendar on a virtual clock: its bodies, reuse, retries, the file in the cache folder,
// Trakt's air times and release dates through the six-hour cache, and replaced builds.
#include "episodes/rig.h"
#include "episodes/title_data.h"

#include "profiles/keys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::EpisodesRig;

Json read_json(const std::filesystem::path& p) {
    return Json::parse(test::slurp(p));
}

// Trakt's air time of tt100's first episode, 01:30 UTC on day.
void answer_first_air_time(EpisodesRig& rig, const std::string& day) {
    rig.trakt.answer("/shows/tt100/seasons/1?extended=full",
                     Json::array({{{"season", 1},
                                   {"number", 1},
                                   {"title", "One"},
                                   {"first_aired", day + "T01:30:00.000Z"}}})
                         .dump());
}

TEST(Calendar, EmptyLibraryCompletesAtOnceAndSaves) {
    EpisodesRig rig;
    EXPECT_EQ(rig.call("calendar.load").value(), Json(nullptr));
    ASSERT_TRUE(rig.await_events("calendar", 2));
    auto bodies = rig.events("calendar");
    const Json empty = Json::parse(
        R"({"loading":false,"seriesCount":0,"movieCount":0,"failed":[],"episodes":[]})");
    EXPECT_EQ(bodies[0]["loading"], true);
    EXPECT_EQ(bodies[1].dump(), empty.dump());
    rig.services.calendar->writer.flush();
    auto saved = read_json(rig.dir / "calendar.json");
    EXPECT_EQ(saved["titles"], Json::object());
    EXPECT_EQ(saved["profile"], "default");
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "calendar.tmp"));
}

// A series with Trakt times for its season, a film with releases by kind, a title whose id is
// no IMDb id, and one that never answers: four bodies, the silent one failed and logged once.
TEST(Calendar, BuildsRetriesAndReusesWithinFiveMinutes) {
    EpisodesRig rig;
    const std::string soon = test::day_from_today(3);
    rig.serve_series("tt100", test::series_meta("tt100", "Zeta",
                                                {test::episode("tt100:1:1", 1, 1, soon, "One"),
                                                 test::episode("tt100:1:2", 1, 2, "2001-01-01"),
                                                 test::episode("tt100:0:1", 0, 1, soon)}));
    answer_first_air_time(rig, soon);
    rig.trakt.answer(
        "/movies/tt200/releases/us",
        Json::array({{{"country", "us"},
                      {"certification", "PG"},
                      {"release_date", soon},
                      {"release_type", "digital"},
                      {"note", nullptr}},
                     {{"country", "us"}, {"release_date", soon}, {"release_type", "premiere"}}})
            .dump());
    rig.serve_series("kitsu:9",
                     test::series_meta("kitsu:9", "alpha", {test::episode("k1", 1, 1, soon)}));
    rig.fail_series("tt300");
    rig.add_title("tt100", "series", "Zeta");
    rig.add_title("tt200", "movie", "Film");
    rig.add_title("kitsu:9", "series", "alpha");
    rig.add_title("tt300", "series", "Silent");
    rig.add_title("x", "anime", "Other kind");

    rig.call("calendar.load");
    ASSERT_TRUE(rig.await_events("calendar", 2)); // loading, then the first pass
    std::size_t expected = 2;
    for (auto pause : {2s, 6s, 15s}) {
        rig.advance(pause);
        ASSERT_TRUE(rig.await_events("calendar", ++expected));
    }
    auto bodies = rig.events("calendar");
    ASSERT_EQ(bodies.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(bodies[i]["loading"], true) << i;
    const Json& last = bodies[4];
    EXPECT_EQ(last["loading"], false);
    EXPECT_EQ(last["seriesCount"], 3);
    EXPECT_EQ(last["movieCount"], 1);
    EXPECT_EQ(last["failed"], Json::array({"Silent"}));
    EXPECT_EQ(rig.log(), (std::vector<std::string>{"nothing answered for Silent (tt300)"}));
    ASSERT_EQ(last["episodes"].size(), 3u);
    // The known time comes first on its day; then the day-only entries by series name, case
    // ignored ("alpha" before "Film").
    const Json& aired = last["episodes"][0];
    EXPECT_EQ(aired["kind"], "episode");
    EXPECT_EQ(aired["timeKnown"], true);
    EXPECT_EQ(aired["airsAt"], time::rfc3339_ms(soon + "T01:30:00Z").value());
    EXPECT_EQ(aired["video"]["id"], "tt100:1:1");
    EXPECT_EQ(last["episodes"][1]["series"]["id"], "kitsu:9");
    EXPECT_EQ(last["episodes"][1]["timeKnown"], false);
    const Json& film = last["episodes"][2];
    EXPECT_EQ(film.dump(),
              Json({{"kind", "movie"},
                    {"series", film["series"]},
                    {"release", "Digital"},
                    {"note", nullptr},
                    {"country", nullptr},
                    {"day", soon},
                    {"airsAt", time::local_midnight_ms(*time::parse_day(soon)).value()},
                    {"timeKnown", false}})
                  .dump());
    EXPECT_EQ(rig.trakt.refused, 0);
    EXPECT_EQ(rig.trakt.count_under("/shows/kitsu"), 0);

    // Within five minutes the completed calendar is posted again, with no lookups.
    const int trakt_before = rig.trakt.count_under("/");
    rig.call("calendar.load");
    auto again = rig.events("calendar");
    ASSERT_EQ(again.size(), 6u);
    EXPECT_EQ(again[5].dump(), last.dump());

    // "calendar.retry" asks the failed title only and keeps the others' entries.
    rig.serve_series("tt300", test::series_meta("tt300", "Silent", Json::array()));
    const int series_before = rig.addon.count("/meta/series/tt100.json");
    rig.call("calendar.retry");
    ASSERT_TRUE(rig.await_events("calendar", 8));
    auto retried = rig.events("calendar").back();
    EXPECT_EQ(retried["failed"], Json::array());
    EXPECT_EQ(retried["episodes"].size(), 3u);
    EXPECT_EQ(rig.addon.count("/meta/series/tt100.json"), series_before);
    EXPECT_EQ(rig.trakt.count_under("/"), trakt_before);
}

// A Trakt that can't be reached: a loopback port that takes each connection and closes it at
// once, as no answer at all, and counts them.
class ClosingPort {
  public:
    ClosingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), size) != 0 || ::listen(fd_, 64) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            ADD_FAILURE() << "no port to close";
        base_ = fmt::format("http://127.0.0.1:{}", ntohs(a.sin_port));
        door_ = std::thread([this] {
            for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                ++connections;
                ::close(c);
            }
        });
    }
    ~ClosingPort() {
        ::shutdown(fd_, SHUT_RDWR);
        door_.join();
        ::close(fd_);
    }
    const std::string& base() const { return base_; }
    std::atomic<int> connections{0};

  private:
    int fd_ = -1;
    std::string base_;
    std::thread door_;
};

// Offline, a library of films costs a build a few lookups, not a pass over every film and three
// retries: nothing answering ends the pass, one line is logged for all, and the build tries
// again minutes later. Once Trakt answers, the pass goes on over every title with its retries.
TEST(Calendar, OfflineABuildEndsItsPassAndTriesAgainMinutesLater) {
    EpisodesRig rig;
    ClosingPort offline;
    ::setenv("VANTREL_ENDPOINT_TRAKT", offline.base().c_str(), 1);
    constexpr int kFilms = 200;
    for (int i = 0; i < kFilms; ++i)
        rig.add_title(fmt::format("tt{:07}", i), "movie", fmt::format("Film {}", i));
    rig.call("calendar.load");
    ASSERT_TRUE(rig.await_events("calendar", 2));
    // Parked for the later try, not for the 2 s retry.
    ASSERT_TRUE(
        rig.clock().await_sleep_ending(rig.clock().now() + episodes::kCalendarOfflineRetry));
    const auto ended = rig.events("calendar");
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[1]["loading"], false);
    EXPECT_EQ(ended[1]["failed"].size(), std::size_t(kFilms));
    EXPECT_LE(offline.connections,
              int(episodes::kSilentLookups + episodes::kCalendarLookupsAtOnce));
    // One line names the first few in library order and counts the rest.
    const auto lines = rig.log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("nothing answered for 200 titles: Film ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(") and 197 more")) << lines[0];

    // Still offline five minutes later: one more short pass, one more line.
    const int first_try = offline.connections;
    rig.advance(episodes::kCalendarOfflineRetry);
    ASSERT_TRUE(rig.await_events("calendar", 3));
    ASSERT_TRUE(
        rig.clock().await_sleep_ending(rig.clock().now() + episodes::kCalendarOfflineRetry));
    EXPECT_LE(offline.connections - first_try,
              int(episodes::kSilentLookups + episodes::kCalendarLookupsAtOnce));
    EXPECT_EQ(rig.log().size(), 2u);

    // Back: the next try asks every film, and the retries follow as ever.
    ::setenv("VANTREL_ENDPOINT_TRAKT", rig.trakt.base().c_str(), 1);
    rig.trakt.answer("/movies/tt0000007/releases/us", "[]");
    rig.advance(episodes::kCalendarOfflineRetry);
    ASSERT_TRUE(rig.await_events("calendar", 4));
    EXPECT_EQ(rig.trakt.count_under("/movies/"), kFilms);
    EXPECT_EQ(rig.events("calendar").back()["loading"], true);
    std::size_t expected = 4;
    for (auto pause : {2s, 6s, 15s}) {
        rig.advance(pause);
        ASSERT_TRUE(rig.await_events("calendar", ++expected));
    }
    const Json last = rig.events("calendar").back();
    EXPECT_EQ(last["loading"], false);
    EXPECT_EQ(last["failed"].size(), std::size_t(kFilms - 1));
}

// A second build within six hours asks Trakt nothing, even with its refresh flag; a failed
// answer is not kept; the user's country comes first and the United States are the fallback.
TEST(Calendar, TraktAnswersAreKeptSixHoursAndCountriesFallBack) {
    EpisodesRig rig;
    rig.region = "de";
    const std::string soon = test::day_from_today(10);
    rig.trakt.answer("/movies/tt1/releases/de", "[]");
    rig.trakt.answer(
        "/movies/tt1/releases/us",
        Json::array({{{"release_date", soon}, {"release_type", "theatrical"}}}).dump());
    rig.trakt.answer("/movies/tt2/releases/de", {{500, "{}"}, {200, "[]"}});
    rig.trakt.answer("/movies/tt2/releases/us", "[]");
    rig.add_title("tt1", "movie", "Fallback");
    rig.add_title("tt2", "movie", "Flaky");
    rig.add_title("tt1/../../x?y", "movie", "Not an IMDb id");
    rig.call("calendar.load");
    ASSERT_TRUE(rig.await_events("calendar", 2));
    rig.advance(2s);
    ASSERT_TRUE(rig.await_events("calendar", 3));
    auto body = rig.events("calendar").back();
    EXPECT_EQ(body["loading"], false);
    ASSERT_EQ(body["episodes"].size(), 1u);
    EXPECT_EQ(body["episodes"][0]["country"], "US");
    EXPECT_EQ(body["episodes"][0]["release"], "In theaters");
    EXPECT_EQ(rig.trakt.count("/movies/tt2/releases/de"), 2);
    EXPECT_EQ(rig.trakt.count_under("/movies/tt1/"), 2);
    EXPECT_EQ(rig.trakt.count_under("/movies/tt1/.."), 0);
    EXPECT_EQ(rig.trakt.count_under("/x"), 0);

    const int before = rig.trakt.count_under("/");
    load_calendar(rig.services, true);
    ASSERT_TRUE(rig.await_events("calendar", 5));
    EXPECT_EQ(rig.trakt.count_under("/"), before);
    rig.clock().advance(6h);
    load_calendar(rig.services, true);
    ASSERT_TRUE(rig.await_events("calendar", 7));
    EXPECT_EQ(rig.trakt.count_under("/"), before + 4); // stale now: both countries of both
}

// A build replaced by a later one (a refresh or a profile switch) applies, posts and saves
// nothing more, and the last save started is the one that stays.
TEST(Calendar, ReplacedBuildStaysSilent) {
    EpisodesRig rig;
    rig.add_title("tt5", "series", "Slow");
    rig.addon.delay_ms = 300;
    rig.serve_series("tt5", test::series_meta("tt5", "Slow", Json::array()));
    load_calendar(rig.services, true);
    load_calendar(rig.services, true);
    ASSERT_TRUE(rig.await_events("calendar", 3));
    std::this_thread::sleep_for(700ms);
    auto bodies = rig.events("calendar");
    EXPECT_EQ(bodies.size(), 3u); // two loading bodies, one final: the first build's is gone
    EXPECT_EQ(rig.services.calendar->generation, 2u);

    // Saves in quick succession: the file holds the last.
    auto& store = *rig.services.calendar;
    for (int i = 0; i < 20; ++i) {
        std::lock_guard guard(store.lock);
        store.entries["tt5"] = {Json{{"n", i}}};
        store.profile = "p" + std::to_string(i);
        store.pending = json::dump(
            Json{{"savedAt", i}, {"profile", store.profile}, {"titles", Json::object()}});
        store.writer.request();
    }
    store.writer.flush();
    EXPECT_EQ(read_json(rig.dir / "calendar.json")["profile"], "p19");
}

// Entries of titles no longer in the library (here from an older file) are dropped by the next
// completed build, and only then; a film that can't be looked up is never asked about nor
// stored, even where an older file held an empty entry for it, but it is still counted.
TEST(Calendar, ACompletedBuildDropsTheEntriesOfTitlesGoneFromTheLibrary) {
    EpisodesRig rig;
    const std::string soon = test::day_from_today(3);
    rig.serve_series("tt100", test::series_meta("tt100", "Kept \"quoted\"",
                                                {test::episode("tt100:1:1", 1, 1, soon, "One")}));
    answer_first_air_time(rig, soon);
    rig.add_title("tt100", "series", "Kept \"quoted\"");
    rig.add_title("import:1", "movie", "Never asked");
    auto& store = *rig.services.calendar;
    for (const bool stale : {true, false}) {
        {
            std::lock_guard guard(store.lock);
            store.profile = "default";
            if (stale) {
                store.entries["tt999"] = {Json{{"day", "2001-01-01"}}};
                store.entries["import:1"] = {};
            }
        }
        const std::size_t before = rig.events("calendar").size();
        rig.call("calendar.retry");
        ASSERT_TRUE(rig.await_events("calendar", before + 2));
        const Json body = rig.events("calendar").back();
        EXPECT_EQ(body["movieCount"], 1);
        EXPECT_EQ(body["seriesCount"], 1);
        ASSERT_EQ(body["episodes"].size(), 1u) << body.dump();
        store.writer.flush();
        const Json saved = read_json(rig.dir / "calendar.json");
        ASSERT_EQ(saved["titles"].size(), 1u) << saved.dump();
        EXPECT_EQ(saved["titles"]["tt100"], body["episodes"]);
        std::lock_guard guard(store.lock);
        EXPECT_EQ(store.entries.size(), 1u);
        EXPECT_TRUE(store.entries.contains("tt100"));
    }
}

// The titles the calendar reads, kept up with each change of the library's records, are the
// library's own list (newest first, each id once, the hidden ones out): the same two counts and
// titles to ask about after every step of a run of adds, saved entries of the same ids, kinds
// that change, removals, deleted records and hidings.
TEST(Calendar, ItsTitlesFollowTheLibraryThroughEveryKindOfChange) {
    EpisodesRig rig;
    auto& rs = rig.records();
    const auto from_library = [&] {
        episodes::CalendarTitles titles;
        for (const auto& m : library::library(rs, "default")) {
            if (m.type != "movie" && m.type != "series") continue;
            ++(m.type == "movie" ? titles.movies : titles.series);
            if (episodes::title_needs_lookup(m)) titles.asked.push_back(m);
        }
        return episodes::calendar_titles_key(titles);
    };
    const std::string saved = profiles::profile_prefix("default") + "saved/";
    const char* const kinds[] = {"movie", "series", "channel"};
    std::minstd_rand random(11);
    for (int step = 0; step < 400; ++step) {
        const unsigned n = random() % 10;
        const std::string id = n % 3 ? fmt::format("tt{:07}", n) : fmt::format("import:{}", n);
        const std::string kind = kinds[random() % 3];
        switch (random() % 6) {
        case 0:
        case 1:
            library::add_to_library(rs, "default", {.id = id, .type = kind, .name = "T " + id});
            break;
        case 2:
            store::put(rs, saved + std::to_string(random() % 4),
                       Json{{"id", id}, {"type", kind}, {"name", "S " + id}});
            break;
        case 3:
            store::put(rs, saved + std::to_string(random() % 4), std::nullopt);
            break;
        case 4:
            library::remove_from_library(rs, "default", id);
            break;
        default:
            store::put(rs, profiles::data_key("default", "hiddenLibrary"),
                       random() % 2 ? Json::array({id}) : Json::array());
        }
        ASSERT_EQ(episodes::calendar_titles_key(rig.services), from_library()) << step;
    }
}

TEST(Calendar, FileIsTakenOverUnderADayOld) {
    test::ScratchDir dir;
    const std::int64_t now = 1'800'000'000'000;
    const auto saved = [&](Json at) {
        test::spit(
            dir / "calendar.json",
            Json{{"savedAt", at}, {"profile", "kid"}, {"titles", {{"tt1", {{{"a", 1}}}}}}}.dump());
        return episodes::load_calendar_cache(dir.path(), now);
    };
    auto fresh = saved(now - 23 * 3'600'000);
    EXPECT_EQ(fresh->profile, "kid");
    EXPECT_EQ(fresh->entries["tt1"].size(), 1u);
    EXPECT_TRUE(fresh->titles_key.empty());
    EXPECT_TRUE(saved(now - 24 * 3'600'000)->entries.empty());
    EXPECT_TRUE(saved("yesterday")->entries.empty());
    EXPECT_EQ(saved(now + 60'000)->profile, "kid"); // a clock set back keeps it
}

TEST(Calendar, SortKeyOrdersADay) {
    auto entry = [](const char* day, Json known, std::int64_t at, const char* name, int season,
                    Json episode, int number) {
        Json video = {{"season", season}, {"number", number}};
        if (!episode.is_null()) video["episode"] = episode;
        Json e = {{"day", day}, {"airsAt", at}, {"series", {{"name", name}}}, {"video", video}};
        if (!known.is_null()) e["timeKnown"] = known;
        e["tag"] = std::string(name) + std::to_string(season) + "x" + std::to_string(number);
        return e;
    };
    std::vector<Json> list = {
        entry("2025-01-02", true, 5, "a", 1, 1, 0),
        entry("2025-01-01", nullptr, 0, "b", 1, 1, 0),
        entry("2025-01-01", false, 0, "\xC3\x89mile", 1, 1, 0), // É sorts as é, after "b"
        entry("2025-01-01", true, 9, "z", 1, 1, 0),
        entry("2025-01-01", true, 9, "Y", 2, 1, 0),
        entry("2025-01-01", true, 9, "Y", 1, nullptr, 4),
        entry("2025-01-01", true, 9, "Y", 1, 3, 0),
        entry("2025-01-01", true, 3, "zz", 1, 1, 0),
    };
    episodes::sort_calendar(list);
    std::vector<std::string> tags;
    for (const auto& e : list)
        tags.push_back(e["tag"]);
    EXPECT_EQ(tags, (std::vector<std::string>{"zz1x0", "Y1x0", "Y1x4", "Y2x0", "z1x0", "b1x0",
                                              "\xC3\x89mile1x0", "a1x0"}));
}

TEST(TitleData, FilmKindsKeepTheEarliestOfEachInTheWindow) {
    using episodes::MovieRelease;
    const episodes::Window window{2025y / 1 / 1, 2025y / 6 / 30};
    media::MetaPreview title{.id = "tt1", .type = "movie", .name = "F"};
    std::vector<MovieRelease> releases;
    for (const Json& e : Json::parse(R"([
        {"release_type":"theatrical","release_date":"2024-12-01"},
        {"release_type":"theatrical","release_date":"2025-02-01"},
        {"release_type":"digital","release_date":"2025-03-01","note":"Streaming"},
        {"release_type":"physical","release_date":"2025-03-01"},
        {"release_type":"digital","release_date":"2025-04-01"},
        {"release_type":"tv","release_date":"2025-07-01"},
        {"release_type":"limited","release_date":" 2025-05-05T00:00:00Z"},
        {"release_type":"screening","release_date":"2025-03-01"},
        {"release_type":"physical","release_date":"soon"},
        {"release_type":7,"release_date":"2025-03-01"}])"))
        if (auto r = episodes::read_release(e)) releases.push_back(*r);
    ASSERT_EQ(releases.size(), 7u);
    auto entries = episodes::movie_entries(releases, window, title, std::nullopt);
    std::vector<std::string> got;
    for (const auto& e : entries)
        got.push_back(e["release"].get<std::string>() + " " + e["day"].get<std::string>() +
                      (e["note"].is_null() ? "" : " " + e["note"].get<std::string>()));
    EXPECT_EQ(got, (std::vector<std::string>{"Digital 2025-03-01 Streaming", "On disc 2025-03-01",
                                             "Limited release 2025-05-05"}));
}

TEST(TitleData, EpisodesTakeTraktTimesBySeasonAndPlace) {
    ::setenv("TZ", "America/Havana", 1);
    ::tzset();
    const episodes::Window window{2024y / 3 / 1, 2024y / 3 / 31};
    std::vector<media::Video> videos(5);
    videos[0] = {.id = "a", .season = 1, .episode = 1, .released = "2024-03-10"};
    videos[1] = {.id = "b", .season = 1, .number = 5, .released = "2024-03-09T12:00:00Z"};
    videos[2] = {.id = "c", .season = 0, .episode = 1, .released = "2024-03-10"};
    videos[3] = {.id = "d", .season = 1, .episode = 2, .released = "2024-02-29"};
    videos[4] = {.id = "e", .season = 2, .released = "2024-03-31"};
    auto dated = episodes::dated_episodes(videos, window);
    ASSERT_EQ(dated.size(), 3u);
    episodes::AirTimes times;
    episodes::read_air_times(Json::parse(R"([
        {"number":5,"first_aired":"2024-03-11T02:00:00.000Z"},
        {"number":0,"first_aired":null},
        {"number":"1","first_aired":"2024-03-01T00:00:00Z"},
        {"number":9,"first_aired":"2024-03-01"}])"),
                             1, times);
    EXPECT_EQ(times.size(), 1u);
    auto entries = episodes::episode_entries(dated, times, {.id = "tt9", .name = "S"});
    // No midnight on 2024-03-10 in Havana: the day starts at 01:00 CDT, not in 1970.
    EXPECT_EQ(entries[0]["airsAt"], time::rfc3339_ms("2024-03-10T05:00:00Z").value());
    EXPECT_EQ(entries[0]["timeKnown"], false);
    EXPECT_EQ(entries[1]["day"], "2024-03-10"); // 02:00Z on the 11th is the 10th in Havana
    EXPECT_EQ(entries[1]["timeKnown"], true);
    EXPECT_EQ(entries[2]["video"]["id"], "e");
    ::unsetenv("TZ");
    ::tzset();
}

} // namespace
} // namespace vt
