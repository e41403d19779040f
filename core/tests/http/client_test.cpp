// The client itself: redirects, compression, TLS with an added CA, time-outs, cancellation,
// the answer cap, header checks, connection reuse and streaming to a sink.
#include "http/client.h"
#include "support/fake_web.h"

#include <httplib.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace vt::http {
namespace {

using test::FakeServer;
using Ms = std::chrono::milliseconds;

std::string gzip(const std::string& data) {
    z_stream z{};
    // Window bits of 31 are 15 plus 16: the largest window, in a gzip wrapper instead of zlib's
    // own, to match the Content-Encoding the route declares.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // compressBound is reckoned for the zlib wrapper; the 32 bytes more leave room for gzip's
    // longer header and trailer, so the single deflate call below can finish.
    std::string out(compressBound(data.size()) + 32, '\0');
    // The cast is needed because zlib's field isn't const by default; deflate just reads from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Sends `pieces` chunks of "x" every `gap`.
void trickle(httplib::Response& res, int pieces, Ms gap) {
    // Not a text type, so the server does not compress (and buffer) it.
    res.set_chunked_content_provider("application/octet-stream",
                                     [pieces, gap](std::size_t offset, httplib::DataSink& sink) {
                                         // The offset counts the bytes sent so far, and a piece is
                                         // one byte, so it is also the number of pieces.
                                         if (static_cast<int>(offset) >= pieces) {
                                             sink.done();
                                             return true;
                                         }
                                         // The pause comes before the write, so the first byte is
                                         // late too: eight pieces 100 ms apart take 800 ms.
                                         std::this_thread::sleep_for(gap);
                                         return sink.write("x", 1);
                                     });
}

// One server for the whole suite, so hits_ and ports_ carry over from test to test. A test that
// uses them compares with an earlier count or clears the set first.
class HttpClient : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new FakeServer;
        auto& r = server_->routes();
        // /hop/n redirects n times before it answers: /hop/2 goes to /hop/1, then to /hop/0, which
        // lands.
        r.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1]);
            if (n == 0) return res.set_content(R"({"landed":true})", "application/json");
            res.set_redirect("/hop/" + std::to_string(n - 1));
        });
        r.Get("/gzip", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            // Packed here by hand and sent under a type the server doesn't compress, so the body
            // isn't packed twice.
            res.set_content(gzip(R"({"packed":")" + std::string(5000, 'a') + "\"}"),
                            "application/octet-stream");
            res.set_header("X-Asked", req.get_header_value("Accept-Encoding"));
        });
        r.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            // Longer than the limits the tests measure against, so a request that ends sooner was
            // ended by the client and not by this answer.
            std::this_thread::sleep_for(Ms(1500));
            res.set_content("late", "text/plain");
        });
        r.Get("/trickle",
              [](const httplib::Request&, httplib::Response& res) { trickle(res, 8, Ms(100)); });
        r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(4000, 'b'), "text/plain");
        });
        r.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            // Declares 100 bytes and sends 5, so the client has a good head and can tell that the
            // body is incomplete.
            res.set_content_provider(100, "application/json",
                                     [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         sink.write("{\"a\":", 5);
                                         return false; // closes the connection mid-body
                                     });
        });
        r.Get("/count", [](const httplib::Request& req, httplib::Response& res) {
            ++hits_;
            std::lock_guard lock(ports_mutex_);
            // The client's port stands for its connection: requests over the same connection come
            // from the same port. The mutex is needed as requests are handled on several threads.
            ports_.insert(req.remote_port);
            res.set_content("{}", "application/json");
        });
        r.Get("/chunks", [](const httplib::Request&, httplib::Response& res) {
            // 1 MiB in sixteen pieces of 64 KiB, each of one letter from 'a' to 'p', so the order
            // of arrival can be read off the bytes.
            res.set_content_provider(1 << 20, "application/octet-stream",
                                     [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         std::string piece(
                                             65536, static_cast<char>('a' + offset / 65536 % 26));
                                         return sink.write(piece.data(), piece.size());
                                     });
        });
        server_->start();
    }
    static void TearDownTestSuite() { delete server_; }
    static std::string url(const std::string& path) { return server_->base() + path; }

    static FakeServer* server_;
    static std::atomic<int> hits_;
    static std::mutex ports_mutex_;
    static std::set<int> ports_;
};
FakeServer* HttpClient::server_ = nullptr;
std::atomic<int> HttpClient::hits_{0};
std::mutex HttpClient::ports_mutex_;
std::set<int> HttpClient::ports_;

// Both sides of the limit: /hop/10 needs ten redirects and lands, /hop/11 needs one more and is a
// network failure, not the last redirect handed over as an answer.
TEST_F(HttpClient, FollowsTenRedirectsButNotEleven) {
    const Client client;
    const auto ten = async::block_on(get_json(client, url("/hop/10"), {}));
    ASSERT_TRUE(ten.has_value()) << ten.error().text;
    EXPECT_EQ((*ten)["landed"], true);
    const auto eleven = async::block_on(get_json(client, url("/hop/11"), {}));
    ASSERT_FALSE(eleven.has_value());
    EXPECT_EQ(eleven.error().kind, HttpError::Kind::Network);
}

TEST_F(HttpClient, DecodesCompressedAnswers) {
    const auto r = async::block_on(send(Client().get(url("/gzip"))));
    ASSERT_TRUE(r.has_value()) << r.error().text;
    // The JSON is recognised although the answer is declared as octet-stream: send tries the
    // decoded text itself.
    ASSERT_TRUE(r->json.has_value()) << r->text.substr(0, 40);
    EXPECT_EQ((*r->json)["packed"].get<std::string>().size(), 5000u);
}

TEST_F(HttpClient, HttpsTrustsTheAddedCaOnly) {
    FakeServer tls(FakeServer::Scheme::Https);
    tls.routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"secure":true})", "application/json");
    });
    tls.start();

    // Default settings name no CA, so the test server's certificate must be refused. This shows
    // that the later success is due to the added CA.
    Settings without;
    const auto refused = async::block_on(get_json(Client(without), tls.base() + "/hello", {}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, HttpError::Kind::Network);

    // Set around the one build_client call that has to see it and removed before the checks, so a
    // failed check can't leave it behind for other tests.
    setenv("VANTREL_CA_FILE", test::test_certificates().ca_file.c_str(), 1);
    const auto trusted = async::block_on(get_json(build_client(), tls.base() + "/hello", {}));
    unsetenv("VANTREL_CA_FILE");
    ASSERT_TRUE(trusted.has_value()) << trusted.error().text;
    EXPECT_EQ((*trusted)["secure"], true);
}

TEST_F(HttpClient, ReadTimeOutBoundsEachWaitNotTheWhole) {
    Settings s;
    s.read = Ms(400);
    const Client client(s);
    auto began = async::Clock::now();
    const auto slow = async::block_on(send(client.get(url("/slow"))));
    ASSERT_FALSE(slow.has_value());
    EXPECT_EQ(slow.error().kind, HttpError::Kind::Network);
    // The answer would take 1500 ms, so an end before 1200 ms can only come from the 400 ms limit.
    EXPECT_LT(async::Clock::now() - began, Ms(1200));

    // 800 ms in all, but never more than 100 ms without data.
    const auto steady = async::block_on(send_json(client.get(url("/trickle"))));
    ASSERT_FALSE(steady.has_value());
    EXPECT_EQ(steady.error().kind, HttpError::Kind::Message)
        << steady.error().text; // "xxxxxxxx" is no JSON
}

TEST_F(HttpClient, TotalTimeOutEndsASteadyAnswer) {
    Settings s;
    // The reverse of the read limit: bytes keep coming every 100 ms, and the transfer is still
    // ended after 300 ms of the 800.
    s.total = Ms(300);
    const auto began = async::Clock::now();
    const auto r = async::block_on(send_json(Client(s).get(url("/trickle"))));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, HttpError::Kind::Network);
    EXPECT_LT(async::Clock::now() - began, Ms(700));
    // A body still coming when the time ran out is no answer, status or not.
    const auto plain = async::block_on(send(Client(s).get(url("/trickle"))));
    ASSERT_FALSE(plain.has_value()) << plain->status;
    EXPECT_EQ(plain.error().kind, HttpError::Kind::Network);
}

TEST_F(HttpClient, CancellingRemovesTheTransferAtOnce) {
    async::CancelToken token;
    // The thread gets its own copy of the token; cancelling the copy cancels the request, so
    // copies share one state.
    std::thread canceller([token]() mutable {
        std::this_thread::sleep_for(Ms(100));
        token.cancel();
    });
    const auto began = async::Clock::now();
    const auto r = async::block_on(send(Client().get(url("/slow")).cancel_with(token)));
    // Joined before the first check that can leave the test, since destroying a thread that is
    // still joinable ends the process.
    canceller.join();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, "The request was cancelled.");
    EXPECT_LT(async::Clock::now() - began, Ms(1000));

    // Cancelled before it starts: never sent.
    async::CancelToken early;
    early.cancel();
    // The count is compared with its value from before, as other tests raise it too. An unchanged
    // count shows that the request never reached the server.
    const int before = hits_;
    EXPECT_FALSE(async::block_on(send(Client().get(url("/count")).cancel_with(early))).has_value());
    EXPECT_EQ(hits_, before);
}

TEST_F(HttpClient, AnswersInMemoryAreCapped) {
    // /big sends 4000 bytes, four times this cap.
    Settings s;
    s.max_answer = 1000;
    const Client client(s);
    for (const bool json : {false, true}) {
        auto req = client.get(url("/big"));
        // The request is moved in either branch, which is fine as one of them runs. Both ways of
        // reading an answer must give the same sentence.
        const auto text = json ? async::block_on(send_json(std::move(req))).error().text
                               : async::block_on(send(std::move(req))).error().text;
        EXPECT_EQ(text, "The answer was too large.");
    }
    // A stream to a sink is not capped.
    std::size_t got = 0;
    // The chunk callback returns true to go on. The sink has no head callback, which is allowed.
    Sink sink{.chunk = [&got](std::string_view c) { return got += c.size(), true; }};
    EXPECT_TRUE(async::block_on(stream(client.get(url("/big")), sink)).has_value());
    EXPECT_EQ(got, 4000u);
}

TEST_F(HttpClient, BodyCutOffAfterTheHead) {
    const auto sent = async::block_on(send(Client().get(url("/cut"))));
    // For send, a head that arrived is an answer: the status is kept, while the five bytes of the
    // broken body are dropped and not passed on as if complete.
    ASSERT_TRUE(sent.has_value()) << sent.error().text;
    EXPECT_EQ(sent->status, 200);
    EXPECT_EQ(sent->text, "");
    EXPECT_FALSE(sent->json.has_value());

    const auto judged = async::block_on(send_json(Client().get(url("/cut"))));
    ASSERT_FALSE(judged.has_value());
    // send_json needs the whole body, so the same cut is a failure here, and of kind Network: the
    // text isn't judged as bad JSON when the connection was at fault.
    EXPECT_EQ(judged.error().kind, HttpError::Kind::Network);
}

TEST_F(HttpClient, HeadersThatWouldInjectLinesAreRefused) {
    // Four bad names, with a line break, a space, nothing and a colon, then three bad values, with
    // CR LF, a lone LF and a zero byte. The last literal is split because "\02" would be read as
    // one octal character, and its length is given because the zero would end it.
    const Header bad[] = {
        {"X-A\r\nX-Evil", "1"},
        {"X A", "1"},
        {"", "1"},
        {"X-A:", "1"},
        {"X-A", "1\r\nX-Evil: 2"},
        {"X-A", "1\n"},
        {"X-A", std::string("1\0"
                            "2",
                            3)},
    };
    const int before = hits_;
    for (const auto& h : bad) {
        auto r = Client().get(url("/count"));
        r.header(h.first, h.second);
        const auto sent = async::block_on(send(std::move(r)));
        ASSERT_FALSE(sent.has_value()) << h.first;
        EXPECT_EQ(sent.error().kind, HttpError::Kind::Network);
        // The sentence may reach the screen, so it must not repeat the refused header.
        EXPECT_EQ(sent.error().text.find("Evil"), std::string::npos);
    }
    // Refused before anything is sent: the server has counted no request.
    EXPECT_EQ(hits_, before);
}

TEST_F(HttpClient, ConnectionsAreReusedAcrossClients) {
    {
        std::lock_guard lock(ports_mutex_);
        ports_.clear();
    }
    for (int i = 0; i < 6; ++i) {
        const Client client; // a fresh clone each time: the cache is the process's
        // One request ends before the next begins, so a single connection can serve all six.
        ASSERT_TRUE(async::block_on(get_json(client, url("/count"), {})).has_value());
    }
    std::lock_guard lock(ports_mutex_);
    EXPECT_EQ(ports_.size(), 1u);
}

// Between one burst of requests and the next only a few run; the connections the first burst
// opened must still be there for the second.
TEST_F(HttpClient, ConnectionsOutlastALullBetweenBursts) {
    constexpr int kBurst = 8;
    {
        std::lock_guard lock(ports_mutex_);
        ports_.clear();
    }
    const Client client;
    auto burst = [&client](int n) {
        // The client and the number are passed as parameters, which are copied into the
        // coroutine's frame, so the coroutine doesn't depend on the lambda object that started it.
        return async::block_on([](Client c, int n) -> awaitable<int> {
            std::vector<async::TaskHandle<bool>> tasks;
            for (int i = 0; i < n; ++i)
                tasks.push_back(async::spawn([c](async::CancelToken) -> awaitable<bool> {
                    co_return (co_await get_json(c, url("/count"), {})).has_value();
                }));
            // Joined after all have been spawned, so the requests overlap. A task that ended
            // without a value counts as failed.
            int ok = 0;
            for (auto& t : tasks)
                ok += (co_await t.join()).value_or(false) ? 1 : 0;
            co_return ok;
        }(client, n));
    };
    ASSERT_EQ(burst(kBurst), kBurst);
    // The lull: one request needs one connection, and the other idle ones must not be closed for
    // that.
    ASSERT_EQ(burst(1), 1);
    ASSERT_EQ(burst(kBurst), kBurst);
    std::lock_guard lock(ports_mutex_);
    // If the lull had closed the idle connections, the second burst would have opened new ones and
    // gone past eight ports. Fewer than eight is fine, as a quick answer frees its connection for
    // another request of the same burst.
    EXPECT_LE(ports_.size(), static_cast<std::size_t>(kBurst));
}

TEST_F(HttpClient, StreamsToASinkInArrivalOrder) {
    std::uint16_t status = 0;
    std::int64_t length = 0;
    std::string seen;
    std::size_t total = 0;
    Sink sink{.head = [&](std::uint16_t s, std::int64_t l) { return status = s, length = l, true; },
              .chunk =
                  [&](std::string_view c) {
                      // Looks at one byte in 4096 and notes a letter when it differs from the last
                      // one noted. Each 64 KiB piece thus shrinks to one letter however the chunks
                      // are cut, and a piece out of order would break the alphabet.
                      for (std::size_t i = 0; i < c.size(); i += 4096)
                          if (seen.empty() || seen.back() != c[i]) seen += c[i];
                      total += c.size();
                      return true;
                  }};
    const auto r = async::block_on(stream(build_transfer_client().get(url("/chunks")), sink));
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(*r, 200);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(length, 1 << 20);
    EXPECT_EQ(total, 1u << 20);
    EXPECT_EQ(seen, "abcdefghijklmnop");

    // A sink that refuses the head stops the transfer.
    Sink refuse{.head = [](std::uint16_t, std::int64_t) { return false; }};
    EXPECT_FALSE(async::block_on(stream(Client().get(url("/chunks")), refuse)).has_value());
}

TEST_F(HttpClient, UnreachableServerIsANetworkFailureWithoutSecrets) {
    FakeServer gone;
    gone.start();
    // The address is taken while the server runs; after the stop nothing answers at that port.
    const std::string base = gone.base();
    gone.stop();
    const auto r = async::block_on(
        get_json(Client(), base + "/x?api_key=S3CRET", {{"Authorization", "Bearer T0KEN"}}));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, HttpError::Kind::Network);
    EXPECT_FALSE(r.error().text.empty());
    // One secret is in the address and the other in a header; neither may turn up in the error's
    // text.
    EXPECT_EQ(r.error().text.find("S3CRET"), std::string::npos);
    EXPECT_EQ(r.error().text.find("T0KEN"), std::string::npos);
}

// A failed transfer reads as a sentence a viewer can act on, never curl's own words with ports
// and milliseconds, which reach the screen inside texts such as "Couldn't download …: <reason>".
TEST_F(HttpClient, TransportFailuresAreToldInPlainWords) {
    FakeServer gone;
    gone.start();
    const std::string closed = gone.base();
    gone.stop();
    const std::pair<std::string, std::string> cases[] = {
        {closed + "/x", "The server couldn't be reached. Check the network connection."},
        {url("/hop/11"), "The server sent too many redirects."},
    };
    // The whole sentence is compared, so a port, a time or one of curl's own phrases added to it
    // would fail the test.
    for (const auto& [address, text] : cases) {
        const auto r = async::block_on(get_json(Client(), address, {}));
        ASSERT_FALSE(r.has_value()) << address;
        EXPECT_EQ(r.error().kind, HttpError::Kind::Network) << address;
        EXPECT_EQ(r.error().text, text) << address;
    }
}

} // namespace
} // namespace vt::http
