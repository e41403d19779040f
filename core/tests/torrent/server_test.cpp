#include "torrent_rig.h"

#include "torrent/stream_start.h"
#include "torrent/urls.h"

#include <gtest/gtest.h>

#include <thread>

namespace vt::torrent {
namespace {

using test::RawClient;
using test::seeder;

// One engine streaming the seeder's movie for every request of this file.
struct Streaming {
    std::shared_ptr<Holder> holder = test::quiet_holder();
    std::shared_ptr<const TorrentEngine> engine;
    std::string path; // "/torrents/{hash}/stream/0"
    std::string movie;
};

const Streaming& streaming() {
    static const Streaming* s = [] {
        auto* made = new Streaming();
        auto started = async::block_on(start_stream(made->holder, seeder().movie_hash, 0,
                                                    {"tracker:" + seeder().tracker}, {}, {}));
        if (!started) throw std::runtime_error(started.error());
        made->engine = made->holder->running();
        made->path = "/torrents/" + seeder().movie_hash + "/stream/0";
        made->movie = test::read_file(seeder().movie_path());
        return made;
    }();
    return *s;
}

test::RawReply ask(const std::string& text, bool head = false) {
    RawClient client(streaming().engine->port);
    client.send(text);
    return client.read(head);
}

TEST(TorrentServer, RequestTable) {
    const auto& s = streaming();
    const int port = s.engine->port;
    const auto& auth = s.engine->authorization;
    const auto size = s.movie.size();
    const auto wrong = "Basic " + base64_encode("vantrel:" + make_password());
    struct Case {
        const char* what;
        std::string request;
        int status;
        std::string body; // checked when the status is 200 or 206
        std::string content_range;
    };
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
            EXPECT_TRUE(reply.body == c.body) << c.what << ": " << reply.body.size() << " bytes";
            EXPECT_EQ(reply.headers.at("content-type"), "video/x-matroska") << c.what;
            EXPECT_EQ(reply.headers.at("accept-ranges"), "bytes") << c.what;
        }
        if (!c.content_range.empty())
            EXPECT_EQ(reply.headers["content-range"], c.content_range) << c.what;
        if (c.status == 401)
            EXPECT_EQ(reply.headers["www-authenticate"], "Basic realm=\"vantrel\"") << c.what;
        if (c.status == 405) EXPECT_EQ(reply.headers["allow"], "GET, HEAD") << c.what;
    }
}

TEST(TorrentServer, HeadAndKeepAlive) {
    const auto& s = streaming();
    RawClient client(s.engine->port);
    client.send(test::request("HEAD", s.path, s.engine->port, s.engine->authorization));
    const auto head = client.read(true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers.at("content-length"), std::to_string(s.movie.size()));
    // The same connection serves the next requests, the refused one included.
    client.send(test::request("GET", s.path, s.engine->port, ""));
    EXPECT_EQ(client.read().status, 401);
    client.send(test::request("GET", s.path, s.engine->port, s.engine->authorization,
                              "Range: bytes=0-9\r\n"));
    const auto range = client.read();
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.body, s.movie.substr(0, 10));
}

TEST(TorrentServer, ManyReadersAtOnce) {
    const auto& s = streaming();
    std::vector<std::thread> readers;
    std::atomic<int> exact{0};
    for (int i = 0; i < 32; ++i)
        readers.emplace_back([&, i] {
            const auto from = static_cast<std::size_t>(i) * 1000;
            const auto reply =
                ask(test::request("GET", s.path, s.engine->port, s.engine->authorization,
                                  "Range: bytes=" + std::to_string(from) + "-\r\n"));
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
    const auto head = client.read_head();
    EXPECT_EQ(head.status, 200);
    bool waiting = false; // no peer: the reader waits for its pieces
    for (int i = 0; i < 50 && !waiting; ++i) {
        waiting = !s.engine->session->wanted_pieces(hash).empty();
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(waiting);
    client.close();
    bool cleared = false;
    for (int i = 0; i < 50 && !cleared; ++i) {
        cleared = s.engine->session->wanted_pieces(hash).empty();
        if (!cleared) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(cleared);
    s.engine->session->lt().remove_torrent(handle);
}

} // namespace
} // namespace vt::torrent
