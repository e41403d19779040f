/*
 * Tests the torrent engine against a local seeder, from its first start to the removal of its
 * torrents. The tests work through a holder, which has no engine until a start needs one;
 * running() is null until then, and several tests rely on that to show that a call started
 * nothing. Coroutines are run to their end with block_on, or spawned when starts have to overlap.
 * The last tests reach the same functions through the command table, as the interface would.
 */
#include "torrent_rig.h"

#include "dispatch/command_table.h"
#include "support/scratch.h"
#include "torrent/commands.h"
#include "torrent/stream_start.h"
#include "torrent/urls.h"

#include <libtorrent/magnet_uri.hpp>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace vt::torrent {
namespace {

using test::seeder;
namespace fs = std::filesystem;

// Builds an add-on's stream whose only source is the seeder's tracker. The name has two lines so
// that a test can see that the title keeps just the first.
addons::Stream stream_of(std::string hash, std::optional<std::int32_t> file_index = {}) {
    addons::Stream s;
    s.name = "Movie 1080p\nSeeds 4";
    s.infoHash = std::move(hash);
    s.fileIdx = file_index;
    s.sources = std::vector<std::string>{"tracker:" + seeder().tracker};
    return s;
}

// Blocks until the start has its answer. The add-on name and the group are fixed here and come
// back in the answer, where PlaysTheSeedersMovie checks them.
streams::play::PlayStart open(std::shared_ptr<Holder> holder, addons::Stream stream,
                              std::optional<std::int32_t> season = {},
                              std::optional<std::int32_t> episode = {}) {
    return async::block_on(
        open_torrent(holder, std::move(stream), "Torrentio", season, episode, "group-1"));
}

// Reads the selection back from libtorrent's file priorities: 0, 4, 0 gives {1}. The hash must be
// a valid id of a torrent the session holds.
std::vector<int> selected(const TorrentEngine& engine, const std::string& hash) {
    std::vector<int> out;
    const auto priorities = engine.session->find(*hash_from_id(hash)).get_file_priorities();
    for (std::size_t i = 0; i < priorities.size(); ++i)
        if (priorities[i] != lt::dont_download) out.push_back(static_cast<int>(i));
    return out;
}

// A name that isn't in files gives files.size(), an index past the end, and not -1.
int index_of(const std::vector<std::string>& files, const std::string& name) {
    return static_cast<int>(std::find(files.begin(), files.end(), name) - files.begin());
}

// The holder is taken by value so that the coroutine's frame keeps it alive while the start is
// suspended.
awaitable<EngineResult> start_once(std::shared_ptr<Holder> holder) {
    co_return co_await ensure_engine(holder);
}

// Eight starts overlap on one holder. Their ports and passwords go into a set, so a second engine
// with a port or password of its own would make it larger than one.
TEST(TorrentEngine, ConcurrentStartsShareOneEngine) {
    auto holder = test::quiet_holder();
    std::vector<async::TaskHandle<EngineResult>> starts;
    for (int i = 0; i < 8; ++i)
        starts.push_back(async::spawn([holder](async::CancelToken) { return start_once(holder); }));
    std::set<std::pair<std::uint16_t, std::string>> seen;
    for (auto& s : starts) {
        auto joined = async::block_on(s.join());
        // There are layers to unwrap: whether the join gave a result, whether that result is an
        // engine, and then the engine itself.
        ASSERT_TRUE(joined && *joined);
        seen.insert({(**joined)->port, (**joined)->password});
        EXPECT_EQ((**joined)->authorization,
                  "Basic " + base64_encode("vantrel:" + (**joined)->password));
    }
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(test::mode_of(holder->config().folder), 0700u);
}

// A link stands where the session folder belongs, and the start refuses it. The failure must not
// stick to the holder: once the link is gone, the same holder has to start an engine.
TEST(TorrentEngine, AFailedStartIsTriedAgain) {
    auto holder = test::quiet_holder();
    const auto folder = holder->config().folder;
    fs::create_directories(folder.parent_path() / "elsewhere");
    fs::create_directory_symlink(folder.parent_path() / "elsewhere", folder);
    auto failed = async::block_on(ensure_engine(holder));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "The torrent engine didn't start: the session folder is not ours");
    // Statistics asked for between the two starts give no value rather than the start's error.
    EXPECT_EQ(async::block_on(stream_stats(holder, "http://127.0.0.1:1/torrents/" +
                                                       seeder().movie_hash + "/stream/0")),
              std::nullopt);
    EXPECT_EQ(holder->running(), nullptr);
    // This removes the link itself; the folder it points to stays.
    fs::remove(folder);
    EXPECT_TRUE(async::block_on(ensure_engine(holder)));
}

// Opening a holder clears what an earlier run left in the session folder. The link in it leads to
// a file outside, so the removal has to delete the link as an entry of its own and leave the
// target's text alone.
TEST(TorrentEngine, StartUpEmptiesTheFolderWithoutFollowingLinks) {
    test::ScratchDir scratch;
    const auto folder = scratch.path() / std::string(kSessionFolder);
    fs::create_directories(folder / "old");
    test::spit(folder / "old" / "piece", "x");
    test::spit(scratch / "outside", "keep");
    fs::create_symlink(scratch / "outside", folder / "link");
    auto holder = open_holder(scratch.path());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(test::slurp(scratch / "outside"), "keep");
    EXPECT_EQ(holder->running(), nullptr);
}

// Without an engine there is nothing to drop, whether the address is empty (keep nothing) or names
// a torrent. Neither call may start an engine just to clean it.
TEST(TorrentEngine, KeepOnlyBeforeAnyStartStartsNothing) {
    auto holder = test::quiet_holder();
    async::block_on(keep_only(holder, ""));
    async::block_on(keep_only(holder, "http://127.0.0.1:1/torrents/" + seeder().movie_hash));
    EXPECT_EQ(holder->running(), nullptr);
}

// The hash is an add-on's text and can be anything. It has to be turned down before the engine is
// asked for, so running() is still null after plain words, a path and an empty string.
TEST(TorrentEngine, AnAddOnHashThatIsNoTorrentNeverTouchesTheEngine) {
    auto holder = test::quiet_holder();
    for (const char* hash : {"not a hash", "../../etc", ""}) {
        const auto answer = open(holder, stream_of(hash));
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.message, kNoTorrent);
    }
    EXPECT_EQ(holder->running(), nullptr);
}

TEST(TorrentEngine, PlaysTheSeedersMovie) {
    auto holder = test::quiet_holder();
    std::string hash = seeder().movie_hash;
    std::string shouted = hash;
    for (auto& c : shouted)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The hash arrives in capitals with white space around it, and index -1 names no file. The
    // start has to normalise the first and choose a file for the second, here 0, or the address
    // below wouldn't match.
    const auto answer = open(holder, stream_of("  " + shouted + "\n", -1));
    ASSERT_TRUE(answer.ok) << answer.message;
    auto engine = holder->running();
    EXPECT_EQ(answer.url, stream_url(engine->port, hash, 0));
    EXPECT_EQ(answer.title, "Movie 1080p \u00b7 Torrent");
    EXPECT_EQ(answer.headers, (Headers{{"Authorization", engine->authorization}}));
    EXPECT_EQ(answer.bingeGroup, "group-1");
    EXPECT_TRUE(answer.torrent);
    ASSERT_TRUE(answer.source);
    EXPECT_EQ(answer.source->addon, "Torrentio");

    // curl with the answered header gets the exact bytes; without it, 401.
    test::ScratchDir scratch;
    const auto out = scratch / "movie.mkv";
    EXPECT_EQ(test::run_program({"curl", "-sf", "--max-time", "60", "-H",
                                 "Authorization: " + engine->authorization, "-o", out.string(),
                                 *answer.url}),
              0);
    EXPECT_EQ(test::read_file(out), test::read_file(seeder().movie_path()));
    // With -f curl exits nonzero on an HTTP error status, so the exit status is enough to tell a
    // refusal from a served file.
    EXPECT_NE(
        test::run_program({"curl", "-sf", "-o", "/dev/null", *answer.url}, test::Output::quiet), 0);

    // curl has read the whole film by now, so progress must have reached the total.
    const auto stats = async::block_on(stream_stats(holder, *answer.url));
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->total, static_cast<std::int64_t>(fs::file_size(seeder().movie_path())));
    EXPECT_EQ(stats->progress, stats->total);
    const auto written = write_stats(*stats);
    // Nine characters are exactly the opening brace, the quoted key and its colon, so this pins
    // peers as the first key written.
    EXPECT_EQ(json::dump(written).substr(0, 9), "{\"peers\":");
}

// One pack serves two episodes in turn. Each start may add its file to the selection but never
// take one away, since another episode may still be playing: {e05} becomes both, and stays both
// when e05 is opened again.
TEST(TorrentEngine, PackEpisodesGrowTheSelection) {
    auto holder = test::quiet_holder();
    const auto& s = seeder();
    const int e05 = index_of(s.pack_files, "Show/Show.S01E05.mkv");
    const int e06 = index_of(s.pack_files, "Show/Show.S01E06.mkv");

    const auto first = open(holder, stream_of(s.pack_hash), 1, 5);
    ASSERT_TRUE(first.ok) << first.message;
    auto engine = holder->running();
    EXPECT_EQ(first.url, stream_url(engine->port, s.pack_hash, e05));
    // The statistics count the pieces of the selected episode.
    const auto stats = async::block_on(stream_stats(holder, *first.url));
    ASSERT_TRUE(stats);
    const auto episode =
        static_cast<std::int64_t>(fs::file_size(s.data / "Show" / "Show.S01E05.mkv"));
    // Pieces count whole and can reach into neighbouring files, so the total may be above the
    // episode's size. An unknown total counts as 0 and fails.
    EXPECT_GE(stats->total.value_or(0), episode);
    EXPECT_TRUE(stats->peers && stats->mbps);
    EXPECT_EQ(selected(*engine, s.pack_hash), (std::vector<int>{e05}));

    // An index past the files is chosen anew, by the episode; the selection only grows.
    const auto second = open(holder, stream_of(s.pack_hash, 99), 1, 6);
    ASSERT_TRUE(second.ok) << second.message;
    EXPECT_EQ(second.url, stream_url(engine->port, s.pack_hash, e06));
    auto both = std::vector<int>{e05, e06};
    // selected() lists indices in rising order, but the pack need not hold episode 5 before
    // episode 6.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(selected(*engine, s.pack_hash), both);
    ASSERT_TRUE(open(holder, stream_of(s.pack_hash, e05)).ok);
    EXPECT_EQ(selected(*engine, s.pack_hash), both);
}

TEST(TorrentEngine, KeepOnlyStopAndTheirAddresses) {
    auto holder = test::quiet_holder();
    const auto& s = seeder();
    const auto movie = open(holder, stream_of(s.movie_hash));
    const auto pack = open(holder, stream_of(s.pack_hash), 1, 5);
    ASSERT_TRUE(movie.ok && pack.ok);
    auto engine = holder->running();
    test::add_lonely(*engine);
    ASSERT_EQ(test::hashes_in(*engine).size(), 3u);

    // Neither address is the engine's, though the first has /torrents/ in its path as a real one
    // does. Stopping them must leave all three torrents.
    async::block_on(stop_stream(holder, "https://example.com/torrents/nothing.mkv"));
    async::block_on(stop_stream(holder, "https://example.com/video.mkv"));
    EXPECT_EQ(test::hashes_in(*engine).size(), 3u);

    std::string shouted = s.movie_hash;
    for (auto& c : shouted)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The capitals must still match the session's lower-case id; otherwise the film would be
    // dropped along with the other two.
    async::block_on(keep_only(holder, stream_url(engine->port, shouted, 0)));
    EXPECT_EQ(test::hashes_in(*engine), (std::vector<std::string>{s.movie_hash}));

    async::block_on(keep_only(holder, ""));
    EXPECT_TRUE(test::hashes_in(*engine).empty());
    // The files go with their torrents, but the folder itself must remain: is_empty throws when
    // its path doesn't exist.
    EXPECT_TRUE(fs::is_empty(engine->session->config().folder));
}

TEST(TorrentEngine, StopDeletesTheTorrentAndItsFiles) {
    auto holder = test::quiet_holder();
    const auto movie = open(holder, stream_of(seeder().movie_hash));
    ASSERT_TRUE(movie.ok);
    auto engine = holder->running();
    async::block_on(stop_stream(holder, *movie.url));
    EXPECT_TRUE(test::hashes_in(*engine).empty());
    EXPECT_FALSE(fs::exists(engine->session->config().folder / "movie.mkv"));
    // The engine still runs, but the address names a torrent it no longer holds.
    EXPECT_EQ(async::block_on(stream_stats(holder, *movie.url)), std::nullopt);
}

// Forty hex digits, so it passes as an info hash, but the tests expect no peer to share it: a
// start can only end by its time limit or by a stop.
constexpr const char* kUnseeded = "00112233445566778899aabbccddeeff00112233";

TEST(TorrentEngine, AnUnseededTorrentTimesOutAndGoesOnlyWhenThisStartAddedIt) {
    auto holder = test::quiet_holder(std::chrono::milliseconds(1500));
    const auto answer = open(holder, stream_of(kUnseeded));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.message, kNobodySharing);
    auto engine = holder->running();
    EXPECT_TRUE(test::hashes_in(*engine).empty());

    // The torrent now goes into the session directly, past open_torrent. The next start finds it
    // there and times out like the first, but must leave it, because it didn't add it.
    auto params = lt::parse_magnet_uri(std::string("magnet:?xt=urn:btih:") + kUnseeded);
    params.save_path = engine->session->config().folder.string();
    engine->session->lt().add_torrent(std::move(params));
    EXPECT_EQ(open(holder, stream_of(kUnseeded)).message, kNobodySharing);
    EXPECT_EQ(test::hashes_in(*engine), (std::vector<std::string>{kUnseeded}));
}

// A start without season, episode or group, as a coroutine that async::spawn can run twice side by
// side.
awaitable<streams::play::PlayStart> open_task(std::shared_ptr<Holder> holder) {
    co_return co_await open_torrent(holder, stream_of(kUnseeded), "Torrentio", {}, {}, {});
}

// Only one of the two starts can be the one that added the torrent. Whichever it is, and whichever
// gives up first, the torrent must be gone once both have ended.
TEST(TorrentEngine, TwoStartsOfOneHashLeaveNothingBehind) {
    auto holder = test::quiet_holder(std::chrono::milliseconds(1000));
    auto a = async::spawn([holder](async::CancelToken) { return open_task(holder); });
    auto b = async::spawn([holder](async::CancelToken) { return open_task(holder); });
    for (auto* t : {&a, &b}) {
        const auto joined = async::block_on(t->join());
        ASSERT_TRUE(joined);
        EXPECT_EQ(joined->message, kNobodySharing);
    }
    EXPECT_TRUE(test::hashes_in(*holder->running()).empty());
}

// Two starts of a torrent nobody shares, the second waiting for the first: each stop ends its
// own start at once, the waiting one tells its peers while it waits, and nothing is left behind.
TEST(TorrentEngine, AStoppedStartEndsItsWaitAtOnce) {
    // The limit of 30 seconds is far above the 3 that ends_soon allows, so a start that ends in
    // time was ended by its stop and not by the limit.
    auto holder = test::quiet_holder(std::chrono::seconds(30));
    // The starts' callback fills found while the test reads it, so m guards both sides. The tasks
    // hold references to the two, which therefore have to outlive them.
    std::mutex m;
    std::vector<int> found;
    // The token that spawn hands to the task is ignored. The start listens to the stop passed in,
    // which lets the test end each start separately.
    auto start = [holder, &m, &found](async::CancelToken stop) {
        return async::spawn([holder, stop, &m, &found](async::CancelToken) {
            return open_torrent(holder, stream_of(kUnseeded), "Torrentio", {}, {}, {}, stop,
                                [&m, &found](int peers) {
                                    std::lock_guard lock(m);
                                    found.push_back(peers);
                                });
        });
    };
    // Any report counts, even one of 0 peers: it shows that the first start has reached its wait.
    const auto told = [&m, &found] {
        std::lock_guard lock(m);
        return !found.empty();
    };
    // The clock starts on entry and not at the cancel, so call this directly after cancel().
    const auto ends_soon = [](auto& task) {
        const auto asked = std::chrono::steady_clock::now();
        const auto joined = async::block_on(task.join());
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
        EXPECT_TRUE(joined && !joined->ok && joined->message == kStartStopped)
            << (joined ? joined->message : "no answer");
    };
    async::CancelToken first_stop, second_stop;
    auto first = start(first_stop);
    // 200 looks, 50 ms apart, allow about 10 seconds for the first report, well within the start's
    // own limit.
    for (int i = 0; i < 200 && !told(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(told()) << "the wait tells the peers found";
    auto second = start(second_stop);
    // Nothing reports that the second start has come to wait behind the first, so it gets 300 ms
    // to arrive there.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    second_stop.cancel();
    ends_soon(second);
    EXPECT_FALSE(first.done()) << "the first start still waits";
    first_stop.cancel();
    ends_soon(first);
    EXPECT_TRUE(test::hashes_in(*holder->running()).empty());
}

// The area's command rows over one holder.
struct Commands {
    std::shared_ptr<Holder> holder = test::quiet_holder();
    dispatch::CommandTable table;
    Commands() { register_commands(table, {holder}); }
    // Runs the handler found in the table directly and returns its outcome. The request id can be
    // 1 each time because no reply is matched by id here.
    Outcome operator()(const char* name, Json args) const {
        auto handler = table.find(name);
        EXPECT_TRUE(handler) << name;
        return async::block_on((**handler)(dispatch::Request{1, name, std::move(args), "default"}));
    }
};

// stop and stats need an address, and a blank one counts as missing, while keepOnly takes a
// missing one to mean that nothing is kept. An address of some other site is no error: both
// commands answer null.
TEST(TorrentCommands, AddressesAreRequiredWhereTheyMatter) {
    const Commands call;
    const auto& holder = call.holder;
    EXPECT_EQ(call("torrent.stop", Json::object()), tl::unexpected(std::string("missing url")));
    EXPECT_EQ(call("torrent.stats", {{"url", " "}}), tl::unexpected(std::string("missing url")));
    EXPECT_EQ(call("torrent.keepOnly", Json::object()), Outcome(Json(nullptr)));
    EXPECT_EQ(holder->running(), nullptr);
    EXPECT_EQ(call("torrent.stats", {{"url", "https://example.com/a.mkv"}}),
              Outcome(Json(nullptr)));
    EXPECT_EQ(call("torrent.stop", {{"url", "https://example.com/a.mkv"}}), Outcome(Json(nullptr)));
}

TEST(TorrentCommands, StatsCountTheSeederWhileTheTorrentDownloads) {
    const Commands call;
    const auto answer = open(call.holder, stream_of(seeder().slow_hash, 0));
    ASSERT_TRUE(answer.ok) << answer.message;
    // The seeder sends 64 KiB/s of 2 MiB: the stats are read long before the end.
    const Json url{{"url", *answer.url}};
    Outcome stats;
    // Early readings may still show no speed or progress, so up to 100 are taken, 100 ms apart.
    // That is about 10 seconds, while 2 MiB at 64 KiB/s take about 32, so the download is still
    // under way at the checks below.
    for (int i = 0; i < 100; ++i) {
        stats = call("torrent.stats", url);
        ASSERT_TRUE(stats && stats->is_object()) << json::dump(stats.value_or(Json()));
        if ((*stats)["mbps"].get<double>() > 0 && (*stats)["progress"].get<std::int64_t>() > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto& v = *stats;
    EXPECT_EQ(v["peers"], 1) << json::dump(v);
    EXPECT_GT(v["mbps"].get<double>(), 0) << json::dump(v);
    EXPECT_GT(v["progress"].get<std::int64_t>(), 0) << json::dump(v);
    EXPECT_LT(v["progress"].get<std::int64_t>(), v["total"].get<std::int64_t>()) << json::dump(v);
    // 2 << 20 is 2,097,152 bytes, the whole 2 MiB file, however little of it has arrived.
    EXPECT_EQ(v["total"], 2 << 20);
    // An empty address must also remove a torrent that is still downloading.
    EXPECT_EQ(call("torrent.keepOnly", {{"url", ""}}), Outcome(Json(nullptr)));
    EXPECT_TRUE(test::hashes_in(*call.holder->running()).empty());
}

} // namespace
} // namespace vt::torrent
