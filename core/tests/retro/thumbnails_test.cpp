// The thumbnail names: the repository listing read from the fake git-trees API, its 7-day cache
// and the fall-backs, and the picture addresses the game entries get from the names.
#include "http/client.h"
#include "retro/library_state.h"
#include "retro/thumbnails.h"
#include "retro/titles.h"
#include "retro_rig.h"
#include "support/fake_retro_web.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace vt::retro {
namespace {

using test::retro_events;
using test::slurp;
using test::spit;

// File times are in seconds, so the helpers below divide this by 1000, giving 1'800'000'000.
constexpr std::int64_t kNow = 1'800'000'000'000; // Unix ms
std::int64_t fixed_now() {
    return kNow;
}

// This underscore form serves as the fetch argument, the index key and part of the cache file's
// name.
constexpr const char* kGb = "Nintendo_-_Game_Boy";
constexpr const char* kGenesis = "Sega_-_Mega_Drive_-_Genesis";
constexpr const char* kSms = "Sega_-_Master_System_-_Mark_III";

Game game(const std::string& id, const std::string& system, const std::string& file,
          std::optional<std::string> db_name = std::nullopt) {
    // The title ends at the first " (" or the last dot, whichever comes first. "Tetris
    // (Europe).gb" has them at 6 and 15 and gives "Tetris"; in "Tetris.gb" the search for " ("
    // returns npos, so the dot wins.
    const auto dot = file.rfind('.');
    return Game{.id = id,
                .title = file.substr(0, std::min(file.find(" ("), dot)),
                .system = system,
                .path = "/roms/" + system + "/" + file,
                .dbName = std::move(db_name)};
}

// Sets a file's modification time to kNow less `age` seconds.
void age_file(const fs::path& file, std::int64_t age) {
    struct timespec times[2];
    // The first entry is the access time, the second the modification time. A negative age puts
    // both after kNow.
    times[0].tv_sec = times[1].tv_sec = kNow / 1000 - age;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

std::int64_t mtime(const fs::path& file) {
    // Zeroed first, so that a failed stat reads as time 0 instead of an indeterminate value.
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mtim.tv_sec;
}

// Gives each test its own fake listing server, data directory and state. Members are destroyed in
// reverse order, so the fixture lets go of the state before the directory and the server go.
class RetroThumbnailFetch : public testing::Test {
  protected:
    void SetUp() override {
        ::setenv("VANTREL_ENDPOINT_THUMBNAILS_API", api_.base().c_str(), 1);
        ::unsetenv("VANTREL_ENDPOINT_THUMBNAILS");
        state_ = rig_.load();
        // The fixed clock makes cache ages exact, provided the files are dated against kNow as
        // well.
        state_->now = fixed_now;
        state_->hand_client(http::Client());
        // Only four of these paths are box art pictures. The snap "Tetris (World)" is a trap: it
        // is shorter than the "(Rev 1)" box art name of the same region and would win the match if
        // snaps got into the index.
        api_.set_repository(
            kGb, {"Named_Boxarts/", "Named_Boxarts/Tetris (World) (Rev 1).png",
                  "Named_Boxarts/Tetris (Japan).png", "Named_Snaps/Tetris (World).png",
                  "Named_Titles/Other (USA).png", "Named_Boxarts/Mario & Luigi (USA).png",
                  "Named_Boxarts/Pokémon - Edition Jaune (France).png", "README.md"});
    }
    // The environment belongs to the whole process, so a later test would otherwise inherit the
    // address of a server that is gone.
    void TearDown() override { ::unsetenv("VANTREL_ENDPOINT_THUMBNAILS_API"); }

    // The library is replaced and games_changed called under one hold of the lock, so no other
    // holder sees the new games before that call.
    void set_library(std::vector<Game> games) {
        std::lock_guard guard(state_->lock);
        state_->library = std::move(games);
        state_->games_changed();
    }
    // Returns a shared pointer, which keeps the index alive after the lock is released, or null
    // when the repository has none.
    std::shared_ptr<const NameIndex> index(const std::string& repository) {
        std::lock_guard guard(state_->thumbnail_lock);
        const auto found = state_->thumbnail_indexes.find(repository);
        return found == state_->thumbnail_indexes.end() ? nullptr : found->second;
    }
    fs::path cache(const std::string& repository) const {
        return rig_.retro() / ("thumbs-" + repository + ".json");
    }

    test::FakeThumbnailApi api_;
    test::RetroRig rig_;
    std::shared_ptr<RetroState> state_;
};

TEST_F(RetroThumbnailFetch, ListingPathsGiveBoxArtNames) {
    // Prefix and suffix are matched with their case. A bare ".png" still gives a name, the empty
    // one, which differs from no name at all; a deeper path keeps its slash.
    struct Case {
        const char* path;
        std::optional<std::string> name;
    } cases[] = {
        {"Named_Boxarts/Tetris (World).png", "Tetris (World)"},
        {"Named_Boxarts/a/b.png", "a/b"},
        {"Named_Boxarts/.png", ""},
        {"Named_Boxarts/x.PNG", std::nullopt},
        {"Named_Boxarts", std::nullopt},
        {"Named_Snaps/Tetris (World).png", std::nullopt},
        {"named_boxarts/x.png", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thumbnail_name_from_path(Json{{"path", c.path}}), c.name) << c.path;
    // A path that is not a string, or an entry that is not an object, gives no name instead of
    // throwing.
    EXPECT_EQ(thumbnail_name_from_path(Json{{"path", 7}}), std::nullopt);
    EXPECT_EQ(thumbnail_name_from_path(Json::array()), std::nullopt);

    EXPECT_EQ(thumbnail_names_from_listing(test::FakeThumbnailApi::listing(
                  {"Named_Boxarts/", "Named_Boxarts/A.png", "Named_Titles/B.png"})),
              (std::vector<std::string>{"A"}));
    // An empty tree is a valid listing with no names, while a tree of the wrong type, text that is
    // not JSON, or a top-level array gives no list at all.
    EXPECT_EQ(thumbnail_names_from_listing(R"({"tree": []})"), std::vector<std::string>{});
    EXPECT_EQ(thumbnail_names_from_listing(R"({"tree": {}})"), std::nullopt);
    EXPECT_EQ(thumbnail_names_from_listing("<html>"), std::nullopt);
    EXPECT_EQ(thumbnail_names_from_listing("[1, 2]"), std::nullopt);
}

TEST_F(RetroThumbnailFetch, AListingIsCachedAndTheGamesGetTheMatchedNames) {
    // Each game takes another route: no box art with its region, an "&" in the name, a database
    // name that differs from the title, other systems, and a system that has no repository.
    set_library({game("1", "gb", "Tetris (Europe).gb"), game("2", "gb", "Mario & Luigi.gb"),
                 game("3", "gb", "Pokemon Jaune.gb", "Pokémon - Edition Jaune (France)"),
                 game("4", "genesis", "Sonic the Hedgehog.md"), game("5", "sms", "Alex Kidd.sms"),
                 game("6", "unknown", "x.bin")});
    api_.set_repository(kGenesis, {"Named_Boxarts/Sonic The Hedgehog (USA, Europe).png"});
    api_.set_repository(kSms, {"Named_Boxarts/Alex Kidd in Miracle World (USA, Europe).png"});
    // The fetch runs in the background, so the test waits for its event before it looks at
    // requests, files or games.
    spawn_thumbnail_fetch(state_);
    ASSERT_TRUE(test::Capture::instance().wait_for(1, std::chrono::seconds(20)));
    EXPECT_EQ(api_.last_accept(), "application/vnd.github+json");
    // Three games share this repository, yet it is listed once.
    EXPECT_EQ(api_.requests(kGb), 1);
    EXPECT_EQ(api_.requests(kGenesis), 1);
    EXPECT_EQ(api_.requests(kSms), 1);
    // The cache is a plain JSON array of the box art names, in listing order and not yet cleaned
    // or encoded.
    EXPECT_EQ(slurp(cache(kGb)), Json({"Tetris (World) (Rev 1)", "Tetris (Japan)",
                                       "Mario & Luigi (USA)", "Pokémon - Edition Jaune (France)"})
                                     .dump());

    const auto posted = retro_events();
    // One event covers all three repositories.
    ASSERT_EQ(posted.size(), 1u);
    const auto& games = posted[0]["games"];
    const std::string base = "https://raw.githubusercontent.com/libretro-thumbnails/";
    // There is no European name, so the World one is taken over the Japanese one by region,
    // although it is longer.
    EXPECT_EQ(games[0]["boxart"],
              base + kGb + "/master/Named_Boxarts/Tetris%20(World)%20(Rev%201).png");
    // Snap and title addresses reuse the matched box art name. Nothing checks that they exist: the
    // listing has no such snap or title picture.
    EXPECT_EQ(games[0]["snap"],
              base + kGb + "/master/Named_Snaps/Tetris%20(World)%20(Rev%201).png");
    EXPECT_EQ(games[0]["titleScreen"],
              base + kGb + "/master/Named_Titles/Tetris%20(World)%20(Rev%201).png");
    // The index keeps the "&"; it turns into "_" only when the address is built.
    EXPECT_EQ(games[1]["boxart"],
              base + kGb + "/master/Named_Boxarts/Mario%20_%20Luigi%20(USA).png");
    EXPECT_EQ(games[2]["boxart"],
              base + kGb +
                  "/master/Named_Boxarts/Pok%C3%A9mon%20-%20Edition%20Jaune%20(France).png");
    EXPECT_EQ(games[3]["boxart"], base + kGenesis +
                                      "/master/Named_Boxarts/"
                                      "Sonic%20The%20Hedgehog%20(USA%2C%20Europe).png");
    EXPECT_EQ(games[5]["boxart"], nullptr);

    // The games were matched before the document was built: the build only met the caches.
    EXPECT_EQ(index(kGb)->cache.size(), 3u);

    // Indexed repositories are never listed again in this run; a restart within 7 days reads
    // the caches.
    spawn_thumbnail_fetch(state_);
    EXPECT_EQ(retro_events().size(), 1u);
    std::vector<Game> library;
    {
        std::lock_guard guard(state_->lock);
        library = state_->library;
    }
    // A second state on the same data directory stands for a restart: it has the cache files but
    // none of the indexes in memory.
    auto again = load_state(rig_.data());
    again->now = fixed_now;
    again->hand_client(http::Client());
    {
        std::lock_guard guard(again->lock);
        again->library = library;
    }
    // The fetch wrote these files at the real clock's time, so they are dated to one minute before
    // kNow to count as fresh.
    for (const char* repository : {kGb, kGenesis, kSms})
        age_file(cache(repository), 60);
    fetch_thumbnails(again, {kGb, kGenesis, kSms});
    // Still the three requests of the first run, so the second state was served from the files.
    EXPECT_EQ(api_.requests(), 3);
    EXPECT_EQ(build_state(*again)["games"][0]["boxart"], games[0]["boxart"]);
}

TEST_F(RetroThumbnailFetch, ACacheIsFreshForUnderSevenDays) {
    set_library({game("1", "gb", "Tetris.gb")});
    struct Case {
        std::int64_t age;
        int requests;
    } cases[] = {{604'799, 0}, {604'800, 1}, {-10, 1}, {0, 0}};
    // Seven days are 604'800 seconds: one second less is fresh, exactly that age is stale. A file
    // dated in the future is stale too.
    for (const auto& c : cases) {
        // Written anew each round, because a successful listing replaces the cached names.
        spit(cache(kGb), R"j(["Tetris (Cached)"] )j");
        age_file(cache(kGb), c.age);
        // The fake counts requests over the whole test, so each round compares the difference.
        const int before = api_.requests(kGb);
        // Called directly, the fetch replaces an index that an earlier round left in the state.
        fetch_thumbnails(state_, {kGb});
        EXPECT_EQ(api_.requests(kGb) - before, c.requests) << c.age;
        const bool listed = c.requests == 1;
        EXPECT_EQ(index(kGb)->names.front(), listed ? "Tetris (World) (Rev 1)" : "Tetris (Cached)")
            << c.age;
    }
}

TEST_F(RetroThumbnailFetch, RefusalsFallBackToTheStaleCacheAndFailuresToNothing) {
    set_library({game("1", "gb", "Tetris.gb")});
    // 403 with a 30-day-old cache: the old list is used and the file stays as it was.
    spit(cache(kGb), R"j(["Tetris (Old)"])j");
    age_file(cache(kGb), 30 * 86'400);
    api_.fail_repository(kGb, 403);
    fetch_thumbnails(state_, {kGb});
    // Asserted, because the next lines dereference the index.
    ASSERT_TRUE(index(kGb));
    EXPECT_EQ(index(kGb)->names, std::vector<std::string>{"Tetris (Old)"});
    EXPECT_EQ(slurp(cache(kGb)), R"j(["Tetris (Old)"])j");
    // The old time must stay: renewing it would make the stale list pass as fresh for another
    // seven days.
    EXPECT_EQ(mtime(cache(kGb)), kNow / 1000 - 30 * 86'400);

    // A repository that answers but holds no box art: no index, no cache, asked again next time.
    api_.set_repository(kSms, {"Named_Snaps/Alex Kidd (USA).png", "Named_Boxarts/readme.txt"});
    fetch_thumbnails(state_, {kSms});
    EXPECT_FALSE(index(kSms));
    EXPECT_FALSE(fs::exists(cache(kSms)));
    // The background fetch picks its repositories from the library, so it needs a Master System
    // game to ask for this one again.
    set_library({game("5", "sms", "Alex Kidd.sms")});
    const auto posted = test::Capture::instance().posted().size();
    spawn_thumbnail_fetch(state_);
    ASSERT_TRUE(test::Capture::instance().wait_for(posted + 1, std::chrono::seconds(20)));
    // One request from the direct call and one from the background fetch; the first empty result
    // was not remembered.
    EXPECT_EQ(api_.requests(kSms), 2);

    // A refused connection: nothing, not even a stale cache.
    spit(cache(kGenesis), R"j(["Sonic (Old)"])j");
    age_file(cache(kGenesis), 30 * 86'400);
    ::setenv("VANTREL_ENDPOINT_THUMBNAILS_API", "http://127.0.0.1:1", 1);
    // The address was changed after the state was loaded and still applies. Unlike the 403 above,
    // a failed connection leaves the old file unused.
    fetch_thumbnails(state_, {kGenesis});
    EXPECT_FALSE(index(kGenesis));
}

} // namespace
} // namespace vt::retro
