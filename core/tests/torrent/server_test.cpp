/*
 * Sends hand-written requests to the streaming server's real port and compares status, headers and
 * body bytes with the files the torrents were made from. Most tests share the engine that
 * streaming() starts on first use, and add their own made torrents to it when they need known
 * piece edges. The test of missing pieces starts a separate engine, as it needs a short wait and a
 * torrent with holes. Because the engine and the process are shared, tests that add a torrent to
 * it, lower a limit or change a signal handler put that back at their end.
 */
#include "torrent_rig.h"

#include "store/prefs_store.h"
#include "support/line_program.h"
#include "support/scratch.h"
#include "torrent/stream_start.h"
#include "torrent/urls.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/torrent_status.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <thread>

namespace vt::torrent {
namespace {

using test::RawClient;
using test::seeder;
namespace fs = std::filesystem;

// One engine streaming the seeder's movie for every request of this file.
struct Streaming {
    std::shared_ptr<Holder> holder = test::quiet_holder();
    std::shared_ptr<const TorrentEngine> engine;
    std::string path; // "/torrents/{hash}/stream/0"
    std::string movie;
};

// Built once and never destroyed, so no engine is torn down among the static objects at exit. If
// the start throws, the static stays unset and the next test that calls this tries again.
const Streaming& streaming() {
    static const Streaming* s = [] {
        auto* made = new Streaming();
        auto started = async::block_on(start_stream(made->holder, seeder().movie_hash, 0,
                                                    {"tracker:" + seeder().tracker}, {}, {}));
        if (!started) throw std::runtime_error(started.error());
        made->engine = made->holder->running();
        made->path = "/torrents/" + seeder().movie_hash + "/stream/0";
        // The whole movie is held in memory, as the expected body that ranges are cut from.
        made->movie = test::read_file(seeder().movie_path());
        return made;
    }();
    return *s;
}

// A torrent made here: files of random bytes in folder/name, pieces of 16 KiB, so the sizes put
// file edges inside pieces.
struct Made {
    fs::path folder;
    std::shared_ptr<lt::torrent_info> info;
    // An offset in the torrent is an index here: piece n begins at n * 16384, whichever file that
    // falls in.
    std::string bytes; // every file, one after the other, as the pieces hold them
    std::vector<std::string> files;
    std::string hash;
    std::string path(int index) const {
        return "/torrents/" + hash + "/stream/" + std::to_string(index);
    }
};

// Writes the files, hashes them into a torrent and parses that back into a torrent_info. The
// random generator is seeded with the number of files, so a test sees the same bytes on every run.
Made make_torrent(const std::string& name, const std::vector<std::size_t>& sizes) {
    static std::atomic<int> next{0};
    Made m;
    // A new number per call keeps two torrents made in one program in separate folders.
    m.folder = test::scratch_root() / ("made-" + std::to_string(++next));
    fs::create_directories(m.folder / name);
    std::mt19937_64 random(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        std::string bytes(sizes[i], '\0');
        for (auto& c : bytes)
            c = static_cast<char>(random());
        std::ofstream(m.folder / name / ("f" + std::to_string(i) + ".mkv"), std::ios::binary)
            << bytes;
        m.bytes += bytes;
        m.files.push_back(std::move(bytes));
    }
    lt::file_storage files;
    // The paths and sizes must match the files written above, since the hashing below reads them
    // from disk by these names.
    for (std::size_t i = 0; i < sizes.size(); ++i)
        files.add_file(name + "/f" + std::to_string(i) + ".mkv",
                       static_cast<std::int64_t>(sizes[i]));
    // With v1 only, files are packed end to end without padding, so one piece can hold the end of
    // one file and the start of the next. The v1 hash is also the one used in the stream path.
    lt::create_torrent t(files, 16 * 1024, lt::create_torrent::v1_only);
    // Takes the folder above name, because name is already the first part of each path in the
    // torrent.
    lt::set_piece_hashes(t, m.folder.string());
    std::vector<char> encoded;
    lt::bencode(std::back_inserter(encoded), t.generate());
    m.info = std::make_shared<lt::torrent_info>(encoded, lt::from_span);
    m.hash = hex_of(m.info->info_hashes().v1);
    return m;
}

// Polls every 25 ms for about 5 s, then looks one last time so that a change during the final
// sleep still counts.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return done();
}

// The made torrent in the engine, checked against its own folder: every piece verified.
lt::torrent_handle add_seeded(const TorrentEngine& engine, const Made& m) {
    lt::add_torrent_params p;
    p.ti = m.info;
    // The files already lie under this folder, so the engine's own check finds every piece and
    // nothing has to be downloaded.
    p.save_path = m.folder.string();
    auto handle = engine.session->lt().add_torrent(std::move(p));
    if (!eventually([&] { return handle.status().is_seeding; }))
        throw std::runtime_error("the made torrent was not checked");
    return handle;
}

// Opens a new connection for each request and closes it on return, so one request can't disturb
// the next. Pass head as true for a HEAD request, or the read waits for a body that doesn't come.
test::RawReply ask(const std::string& text, bool head = false) {
    RawClient client(streaming().engine->port);
    client.send(text);
    return client.read(head);
}

// Each row is one request on its own connection. Body, type and range support are compared only
// for 200 and 206, and Content-Range only where the row gives one.
TEST(TorrentServer, RequestTable) {
    const auto& s = streaming();
    const int port = s.engine->port;
    const auto& auth = s.engine->authorization;
    const auto size = s.movie.size();
    // Well-formed Basic credentials with a freshly made password, unlike the row that sends no
    // header at all.
    const auto wrong = "Basic " + base64_encode("vantrel:" + make_password());
    struct Case {
        const char* what;
        std::string request;
        int status;
        std::string body; // checked when the status is 200 or 206
        std::string content_range;
    };
    // The row with another host carries the right Authorization, so its Host line alone brings the
    // 403. Both ends of a range count: 100-20099 is 20,000 bytes. The last valid offset is size -
    // 1, so a range from size gives 416, and a request for several ranges gets the whole file with
    // 200.
    const Case cases[] = {
        {"no header", test::request("GET", s.path, port, ""), 401, "", ""},
        {"wrong password", test::request("GET", s.path, port, wrong), 401, "", ""},
        {"another host",
         "GET " + s.path + " HTTP/1.1\r\nHost: attacker.example:" + std::to_string(port) +
             "\r\nAuthorization: " + auth + "\r\n\r\n",
         403, "", ""},
        {"POST", test::request("POST", s.path, port, auth, "Content-Length: 0\r\n"), 405, "", ""},
        {"another path", test::request("GET", "/etc/passwd", port, auth), 404, "", ""},
        {"a path inside the folder", test::request("GET", "/movie.mkv", port, auth), 404, "", ""},
        {"unknown hash",
         test::request("GET", "/torrents/" + std::string(40, 'a') + "/stream/0", port, auth), 404,
         "", ""},
        {"bad index",
         test::request("GET", "/torrents/" + seeder().movie_hash + "/stream/1", port, auth), 404,
         "", ""},
        {"index text",
         test::request("GET", "/torrents/" + seeder().movie_hash + "/stream/..", port, auth), 404,
         "", ""},
        {"whole", test::request("GET", s.path, port, auth), 200, s.movie, ""},
        {"a-b", test::request("GET", s.path, port, auth, "Range: bytes=100-20099\r\n"), 206,
         s.movie.substr(100, 20000), "bytes 100-20099/" + std::to_string(size)},
        {"a-", test::request("GET", s.path, port, auth, "Range: bytes=50000-\r\n"), 206,
         s.movie.substr(50000),
         "bytes 50000-" + std::to_string(size - 1) + "/" + std::to_string(size)},
        {"-n", test::request("GET", s.path, port, auth, "Range: bytes=-1000\r\n"), 206,
         s.movie.substr(size - 1000),
         "bytes " + std::to_string(size - 1000) + "-" + std::to_string(size - 1) + "/" +
             std::to_string(size)},
        {"past the end",
         test::request("GET", s.path, port, auth, "Range: bytes=" + std::to_string(size) + "-\r\n"),
         416, "", "bytes */" + std::to_string(size)},
        {"several ranges", test::request("GET", s.path, port, auth, "Range: bytes=0-1,5-9\r\n"),
         200, s.movie, ""},
    };
    for (const auto& c : cases) {
        auto reply = ask(c.request);
        EXPECT_EQ(reply.status, c.status) << c.what;
        if (c.status == 200 || c.status == 206) {
            // Stops at the end of the shorter body, so a reply that is right but cut after 500
            // bytes is reported as first wrong at 500.
            const auto differ =
                std::mismatch(reply.body.begin(), reply.body.end(), c.body.begin(), c.body.end());
            // Compared inside EXPECT_TRUE so that a failure prints the sizes and the offset, not
            // the whole movie.
            EXPECT_TRUE(reply.body == c.body)
                << c.what << ": " << reply.body.size() << " bytes of " << c.body.size()
                << ", the first wrong at " << (differ.first - reply.body.begin());
            EXPECT_EQ(reply.headers.at("content-type"), "video/x-matroska") << c.what;
            EXPECT_EQ(reply.headers.at("accept-ranges"), "bytes") << c.what;
        }
        if (!c.content_range.empty()) {
            // Indexing gives an empty string for a missing header, so the row fails by comparison
            // and the remaining rows still run.
            EXPECT_EQ(reply.headers["content-range"], c.content_range) << c.what;
        }
        if (c.status == 401) {
            EXPECT_EQ(reply.headers["www-authenticate"], "Basic realm=\"vantrel\"") << c.what;
        }
        if (c.status == 405) {
            EXPECT_EQ(reply.headers["allow"], "GET, HEAD") << c.what;
        }
    }
}

TEST(TorrentServer, HeadAndKeepAlive) {
    const auto& s = streaming();
    RawClient client(s.engine->port);
    client.send(test::request("HEAD", s.path, s.engine->port, s.engine->authorization));
    // Reads only the head. Had the server sent body bytes after it, they would stand before the
    // next reply's status line and spoil the read below.
    const auto head = client.read(true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers.at("content-length"), std::to_string(s.movie.size()));
    // The same connection serves the next request; a refused one ends it.
    client.send(test::request("GET", s.path, s.engine->port, s.engine->authorization,
                              "Range: bytes=0-9\r\n"));
    const auto range = client.read();
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.body, s.movie.substr(0, 10));
    for (const std::string& refused :
         {test::request("GET", s.path, s.engine->port, ""),
          test::request("GET", "/etc/passwd", s.engine->port, s.engine->authorization)}) {
        RawClient once(s.engine->port);
        once.send(refused);
        const auto reply = once.read();
        EXPECT_TRUE(reply.status == 401 || reply.status == 404) << reply.status;
        // The first read reports the end only when the reply said "connection: close"; otherwise
        // the second read must find the connection ended, with no further reply.
        EXPECT_TRUE(reply.closed || once.read().closed) << reply.status;
    }
}

// A pass stands in for the password under its own path, only while its holder lives.
TEST(TorrentServer, APassOpensTheStreamOnlyWhileItIsHeld) {
    const auto& s = streaming();
    const std::string origin = "http://127.0.0.1:" + std::to_string(s.engine->port);
    auto pass = stream_pass(*s.holder, origin + s.path);
    ASSERT_TRUE(pass);
    ASSERT_TRUE(pass->url.starts_with(origin + "/pass/")) << pass->url;
    // Cuts off scheme, host and port; what is left starts with /pass/ and goes into the request
    // line.
    const std::string path = pass->url.substr(origin.size());
    // Sends no Authorization header, so the path is the only thing that can open the stream.
    const auto get = [&](const std::string& p) {
        return ask(test::request("GET", p, s.engine->port, "", "Range: bytes=0-9\r\n"));
    };
    const auto reply = get(path);
    EXPECT_EQ(reply.status, 206);
    EXPECT_EQ(reply.body, s.movie.substr(0, 10));
    EXPECT_EQ(get("/pass/not-a-pass" + s.path).status, 401);
    // Keeps the valid pass and swaps what follows it. The answer is 404, not the 401 of an unknown
    // pass: the pass was accepted, but it leads to no such stream.
    EXPECT_EQ(get(path.substr(0, path.find("/torrents/")) + "/torrents/x/stream/0").status, 404)
        << "a pass opens only the engine's own streams";
    EXPECT_FALSE(stream_pass(*s.holder, "http://127.0.0.1:1/torrents/a/stream/0"))
        << "another server's address";
    // Dropping the hold ends the pass: the same path that gave 206 above now gives 401.
    pass->hold.reset();
    EXPECT_EQ(get(path).status, 401);
}

// Idle connections that never give the password hold no place: with more of them open than the
// server serves at once, the player's request is answered, and each idle one is let go soon. The
// same for connections that sent the start of a request and stalled (read by a task, not held by
// the door), and for a mix of both: the cap counts them together.
TEST(TorrentServer, IdleStrangersCannotHoldThePort) {
    const auto& s = streaming();
    // Three rounds: all connections silent, all stalled after "GET /tor", and silent ones
    // alternating with ones that sent a single "G".
    const std::vector<std::string> starts[] = {{""}, {"GET /tor"}, {"", "G"}};
    for (const auto& start : starts) {
        std::vector<std::unique_ptr<RawClient>> idle;
        for (std::size_t i = 0; i < 70; ++i) {
            // RawClient can't be copied or moved, so the list holds pointers; they also keep every
            // connection open on this side until the round ends.
            idle.push_back(std::make_unique<RawClient>(s.engine->port));
            if (const auto& bytes = start[i % start.size()]; !bytes.empty())
                idle.back()->send(bytes);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // all of them accepted
        // Sent as the 71st connection while the others are still open on this side.
        const auto reply = ask(test::request("GET", s.path, s.engine->port, s.engine->authorization,
                                             "Range: bytes=0-9\r\n"));
        EXPECT_EQ(reply.status, 206) << start.back();
        EXPECT_EQ(reply.body, s.movie.substr(0, 10));
        const auto started = std::chrono::steady_clock::now();
        // These reads have no time limit of their own: they return when the server ends the
        // connection. A server that never let go would hang the test here rather than fail the
        // time check below.
        EXPECT_TRUE(idle.front()->read().closed) << "the oldest was pushed out";
        EXPECT_TRUE(idle.back()->read().closed) << "the newest, at its deadline";
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    }
}

// The descriptors this process holds now; 1,024 when none is left to look.
int open_descriptors() {
    // Listing the folder takes a descriptor itself, so the count includes that one. When none is
    // left the listing fails, and 1024 makes the caller's limit check fail too.
    std::error_code ec;
    fs::directory_iterator it("/proc/self/fd", ec);
    if (ec) return 1024;
    return static_cast<int>(std::distance(it, fs::directory_iterator()));
}

// User and system time of the whole process, all threads together, with microseconds turned into a
// fraction: 1 s and 500,000 µs give 1.5.
double cpu_seconds() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// 2,000 connections that never speak, opened again as they are closed, from another process,
// while this one may hold 1,024 descriptors: the server keeps few of them and doesn't spin, a
// store still saves, and a player's request is answered.
TEST(TorrentServer, AFloodOfIdleConnectionsLeavesRoomForSavesAndPlayers) {
    const auto& s = streaming();
    test::ScratchDir dir;
    auto prefs = store::load_prefs(dir / "prefs.json");
    // Made before the limit drops, because a child process inherits the limit in force when it
    // starts, and this one has 2,000 connections to open.
    test::LineProgram flooder(
        {"python3", (test::source_tree() / "core/tests/torrent/flooder.py").string()});
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // Only the soft limit is lowered. The hard one stays as it was, so the old value can be set
    // again at the end without special rights.
    const rlimit tight{1024, before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    ASSERT_EQ(flooder.cmd({{"op", "flood"}, {"port", s.engine->port}, {"n", 2000}}),
              Json({{"ok", true}}));
    // One second lets the flood build up, then processor time is taken over the next two. A single
    // thread spinning through them would use about 2 s, twice the bound.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpu_before = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpu = cpu_seconds() - cpu_before;
    // Well under the 1,024 this process may hold, which leaves descriptors for files and players.
    EXPECT_LT(open_descriptors(), 400);
    EXPECT_LT(cpu, 1.0) << "in 2 s: no accept loop spins";

    // Saving has to open a file while the flood goes on; the text is read back from disk to show
    // that the value got there.
    store::update_prefs(*prefs, [](store::PrefsData& d) { d.ambient_timeout = 17; });
    EXPECT_NE(test::slurp(dir / "prefs.json").find("17"), std::string::npos);
    const auto reply = ask(test::request("GET", s.path, s.engine->port, s.engine->authorization,
                                         "Range: bytes=0-9\r\n"));
    EXPECT_EQ(reply.status, 206);
    EXPECT_EQ(reply.body, s.movie.substr(0, 10));
    const Json stats = flooder.cmd({{"op", "stats"}});
    // A missing count is taken as 0, so it fails here as well. More than 1,000 shows that
    // connections are let go over and over, not merely refused once the port is full.
    EXPECT_GT(stats.value("closed", 0), 1000) << stats.dump() << ": the idle ones are let go";
    flooder.cmd({{"op", "stop"}});
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
}

TEST(TorrentServer, ManyReadersAtOnce) {
    const auto& s = streaming();
    std::vector<std::thread> readers;
    std::atomic<int> exact{0};
    // Starts 32 readers, each on its own connection, from offsets 0, 1000, and so on to 31000, all
    // running to the end of the movie, so their ranges overlap and the same pieces are read at
    // once.
    for (int i = 0; i < 32; ++i)
        readers.emplace_back([&, i] {
            const auto from = static_cast<std::size_t>(i) * 1000;
            const auto reply =
                ask(test::request("GET", s.path, s.engine->port, s.engine->authorization,
                                  "Range: bytes=" + std::to_string(from) + "-\r\n"));
            // The threads only count exact replies; the check itself is made after the join, on
            // the test's own thread.
            if (reply.status == 206 && reply.body == s.movie.substr(from)) ++exact;
        });
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(exact.load(), 32);
}

TEST(TorrentServer, AReaderThatLeavesClearsItsDeadlines) {
    const auto& s = streaming();
    const auto handle = test::add_lonely(*s.engine);
    const auto hash = *hash_from_id(seeder().lonely_hash);
    RawClient client(s.engine->port);
    client.send(test::request("GET", "/torrents/" + seeder().lonely_hash + "/stream/0",
                              s.engine->port, s.engine->authorization));
    // The status and headers come before any piece is there. A full read() would wait for a body
    // that nobody seeds.
    const auto head = client.read_head();
    EXPECT_EQ(head.status, 200);
    bool waiting = false; // no peer: the reader waits for its pieces
    // Allows up to 1 s for the reader to ask for pieces. Without seeing this first, an empty list
    // after the close would prove nothing.
    for (int i = 0; i < 50 && !waiting; ++i) {
        waiting = !s.engine->session->wanted_pieces(hash).empty();
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(waiting);
    client.close();
    bool cleared = false;
    // Allows up to 5 s, as the server has to notice the closed connection while it has no bytes to
    // send.
    for (int i = 0; i < 50 && !cleared; ++i) {
        cleared = s.engine->session->wanted_pieces(hash).empty();
        if (!cleared) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(cleared);
    // Takes the torrent out of the shared engine, so later tests don't meet it.
    s.engine->session->lt().remove_torrent(handle);
}

TEST(TorrentServer, SpansAcrossPieceAndFileEdgesAreExact) {
    const auto& engine = *streaming().engine;
    // Offsets 0, 40000, 89153, 89160: every file starts and ends inside a piece.
    const auto m = make_torrent("edges", {40000, 3 * 16384 + 1, 7, 50001});
    const auto handle = add_seeded(engine, m);
    struct Case {
        int file;
        std::string range; // "" for the whole file
        std::size_t from, length;
    };
    // The last row covers three pieces: 16000-16383 lie in piece 0, 16384-32767 are all of piece
    // 1, and 32768-33000 lie in piece 2. The "-1" row is the torrent's byte 89152, in the same
    // piece as the whole of file 2.
    const Case cases[] = {
        {1, "", 0, m.files[1].size()},
        {1, "0-0", 0, 1},
        {1, "9150-9153", 9150, 4}, // 49150-49153 of the torrent: a piece edge
        {1, "-1", m.files[1].size() - 1, 1},
        {2, "", 0, 7}, // shares its piece with both neighbours
        {3, "100-", 100, m.files[3].size() - 100},
        {0, "16000-33000", 16000, 17001},
    };
    for (const auto& c : cases) {
        const auto extra = c.range.empty() ? "" : "Range: bytes=" + c.range + "\r\n";
        const auto reply =
            ask(test::request("GET", m.path(c.file), engine.port, engine.authorization, extra));
        EXPECT_EQ(reply.status, c.range.empty() ? 200 : 206) << c.file << " " << c.range;
        EXPECT_TRUE(reply.body ==
                    m.files[static_cast<std::size_t>(c.file)].substr(c.from, c.length))
            << c.file << " " << c.range << ": " << reply.body.size() << " bytes";
    }
    engine.session->lt().remove_torrent(handle);
}

// The engine is given a torrent with some pieces missing. A reply must hold exactly the bytes
// before the first missing piece and then end, rather than be filled up with anything else.
TEST(TorrentServer, NeverSendsAByteOfAPieceNotVerified) {
    Config config;
    config.folder = test::engine_folder();
    config.quiet = true;
    // A short wait for a missing piece, so the rows that run into a hole end soon.
    config.piece_wait = std::chrono::milliseconds(300);
    const auto engine = test::started(std::make_shared<Holder>(config));
    // 140000 bytes in pieces 0-8; file 1 starts at 40000, inside piece 2.
    const auto m = make_torrent("holes", {40000, 100000});
    lt::add_torrent_params p;
    p.ti = m.info;
    // This folder holds none of the files, so the torrent begins without a single piece and has
    // only what is handed in below.
    p.save_path = (m.folder / "empty").string();
    auto handle = engine->session->lt().add_torrent(std::move(p));
    // Pieces are handed in only after the engine's first look at the folder is over.
    ASSERT_TRUE(eventually([&] {
        const auto state = handle.status().state;
        return state != lt::torrent_status::checking_files &&
               state != lt::torrent_status::checking_resume_data;
    }));
    const std::vector<int> given{0, 1, 2, 3, 5, 8}; // 4, 6 and 7 never come
    for (int piece : given) {
        const auto from = static_cast<std::size_t>(piece) * 16384;
        // Piece 8 is the short last one: it begins at 131072 and the torrent ends at 140000, so
        // substr gives 8,928 bytes.
        const auto bytes = m.bytes.substr(from, 16384);
        handle.add_piece(lt::piece_index_t(piece), bytes.data());
    }
    // Handing in a piece doesn't finish its hash check and writing at once, so the requests wait
    // until every given piece counts as had.
    ASSERT_TRUE(eventually([&] {
        return std::all_of(given.begin(), given.end(),
                           [&](int piece) { return handle.have_piece(lt::piece_index_t(piece)); });
    }));
    struct Case {
        int file;
        std::string range;
        std::size_t from, length; // what comes before the connection ends
        bool whole;
    };
    // To place a row, add 40000 to an offset in file 1. 41920 becomes 81920, the start of piece 5,
    // and piece 6 is missing, so 16,384 bytes come. 25000 becomes 65000, and piece 4 would begin
    // at 65536, so 536 come.
    const Case cases[] = {
        {0, "", 0, 40000, true},               // pieces 0-2, the last shared with file 1
        {1, "", 0, 65536 - 40000, false},      // pieces 2 and 3, then 4 is missing
        {1, "41920-", 41920, 16384, false},    // piece 5 alone
        {1, "-100", 100000 - 100, 100, true},  // in piece 8
        {1, "25000-25999", 25000, 536, false}, // from piece 3 into 4
    };
    for (const auto& c : cases) {
        const auto extra = c.range.empty() ? "" : "Range: bytes=" + c.range + "\r\n";
        RawClient client(engine->port);
        client.send(
            test::request("GET", m.path(c.file), engine->port, engine->authorization, extra));
        const auto reply = client.read();
        // The headers promise the full length, so a connection that ends early is how the client
        // learns of the hole. A complete reply leaves the connection open.
        EXPECT_EQ(reply.closed, !c.whole) << c.file << " " << c.range;
        EXPECT_TRUE(reply.body ==
                    m.files[static_cast<std::size_t>(c.file)].substr(c.from, c.length))
            << c.file << " " << c.range << ": " << reply.body.size() << " bytes";
    }
}

TEST(TorrentServer, AReaderThatHangsUpMidBodyDoesNotEndTheProgram) {
    // As in any program linking the core but the host: a write to a closed socket would kill it.
    const auto before = std::signal(SIGPIPE, SIG_DFL);
    const auto& engine = *streaming().engine;
    // 32 MiB, so the server is still in the middle of sending when the client goes.
    const auto m = make_torrent("big", {32 << 20}); // far more than the sockets buffer
    const auto handle = add_seeded(engine, m);
    for (int round = 0; round < 3; ++round) {
        RawClient client(engine.port);
        client.send(test::request("GET", m.path(0), engine.port, engine.authorization));
        // Leaves the body unread on purpose: closing a socket with unread bytes is what sends the
        // reset.
        EXPECT_EQ(client.read_head().status, 200);
        // A FIN, then the reset of a close with bytes unread: the server's next sends fail with
        // EPIPE, which raises SIGPIPE.
        client.stop_sending();
        // Time for the server to see the end of sending and go on writing before the close.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        client.close();
    }
    // Gives the last failing writes time to happen; a SIGPIPE with its default action would end
    // the whole test program here.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The proof is that the process is still running and the server still answers with the right
    // bytes.
    const auto reply = ask(test::request("GET", m.path(0), engine.port, engine.authorization,
                                         "Range: bytes=1000-1999\r\n"));
    EXPECT_EQ(reply.status, 206);
    EXPECT_TRUE(reply.body == m.files[0].substr(1000, 1000));
    engine.session->lt().remove_torrent(handle);
    std::signal(SIGPIPE, before);
}

} // namespace
} // namespace vt::torrent
