// Reading an outside player's state: VLC's status answers as a table, and mpv's IPC against a
// scripted socket that mixes event lines into its answers, answers out of order, or breaks.
#include "external/status.h"

#include "support/scratch.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

namespace vt {
namespace {
using external::Reading;

// The smallest answer that passes as a success: a 200 status line, one header, and the blank line
// that separates the head from the body.
std::string answer(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n" + body;
}

TEST(ExternalStatus, VlcsAnswers) {
    // An empty `expected` means that no reading can be made at all, which differs from `Reading{0,
    // 0, false}`, a valid reading without usable values.
    struct Case {
        const char* name;
        std::string answer;
        std::optional<Reading> expected;
    };
    // In the first case 0.25 of 100 s gives 25, although `time` says 24. With a length of 0 the
    // fraction has nothing to be a fraction of, so 3 comes from `time`. Values of the wrong type
    // count as 0 or not playing, whereas a missing end of the head, a refusal or cut-off JSON
    // gives no reading.
    const Case cases[] = {
        {"the fraction wins over time",
         answer(R"({"length":100,"position":0.25,"time":24,"state":"playing"})"),
         Reading{25, 100, true}},
        {"time without a fraction", answer(R"({"length":100,"time":24,"state":"paused"})"),
         Reading{24, 100, false}},
        {"nothing opened yet", answer(R"({"length":0,"position":0.5,"time":3,"state":"stopped"})"),
         Reading{3, 0, false}},
        {"not numbers", answer(R"({"length":"100","position":"x","state":1})"),
         Reading{0, 0, false}},
        {"bytes that are no UTF-8",
         answer("{\"information\":{\"title\":\"\xff\xfe\"},\"length\":10,\"time\":4,"
                "\"state\":\"playing\"}"),
         Reading{4, 10, true}},
        {"no end of the head", "HTTP/1.0 200 OK\r\n", std::nullopt},
        {"refused", "HTTP/1.0 401 Unauthorized\r\n\r\n<html>no</html>", std::nullopt},
        {"cut short", answer(R"({"length":100,"pos)"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = external::vlc_reading(c.answer);
        ASSERT_EQ(r.has_value(), c.expected.has_value());
        // Both sides are known to be equally empty here, so there is nothing to compare, and
        // reading through the empty optionals would be undefined.
        if (!r) continue;
        EXPECT_DOUBLE_EQ(r->position, c.expected->position);
        EXPECT_DOUBLE_EQ(r->duration, c.expected->duration);
        EXPECT_EQ(r->playing, c.expected->playing);
    }
}

TEST(ExternalStatus, ReportsInWholeMilliseconds) {
    // Fractions are cut towards zero: 1.9999 s is 1999.9 ms and gives 1999, and -1.5 ms gives -1
    // where rounding down would give -2.
    EXPECT_EQ(external::millis(1.9999), 1999);
    EXPECT_EQ(external::millis(-0.0015), -1);
    // Converting NaN or a value out of range to an integer is undefined in C++, so these need
    // results of their own: 0 for NaN and the nearest limit for the others.
    EXPECT_EQ(external::millis(std::nan("")), 0);
    EXPECT_EQ(external::millis(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(external::millis(-1e300), std::numeric_limits<std::int64_t>::min());
    // The reading passed in says it is playing, but `running` is false, and that wins in the
    // report.
    EXPECT_EQ(
        external::report(4, {12.5, 60, true}, true, false).dump(),
        R"({"token":4,"positionMs":12500,"durationMs":60000,"playing":false,"tracks":true,"running":false})")
        << "the last report never plays";
}

// A Unix socket that answers each line it reads with the script's lines for it.
class FakeMpv {
  public:
    using Script = std::function<std::vector<std::string>(const Json& request)>;
    // The socket is listening before the constructor returns, so a client can connect at once. The
    // thread starts in the body because `thread_` is declared before `connections_` and `script_`,
    // which `serve` uses and which must exist by then.
    explicit FakeMpv(Script script) : script_(std::move(script)) {
        path_ = (dir_ / "mpv.sock").string();
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path_.data(), path_.size());
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeMpv() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        // The shutdown wakes a blocked `accept`, but not a `recv` on an open connection, which
        // lasts until the client closes. Tests therefore declare their connection after this
        // object, so that it is destroyed first and the join can finish.
        thread_.join();
    }
    const std::string& path() const { return path_; }
    int connections() const { return connections_; }

  private:
    // Serves one client at a time: the next is accepted only once the current connection has
    // closed.
    void serve() {
        for (;;) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            ++connections_;
            std::string buffer;
            char buf[4096];
            bool open = true;
            while (open) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                buffer.append(buf, static_cast<std::size_t>(n));
                // A read may bring part of a request or several at once. Each complete line is
                // answered in turn, and an unfinished rest stays in the buffer for the next read.
                for (auto nl = buffer.find('\n'); nl != std::string::npos; nl = buffer.find('\n')) {
                    const Json request = Json::parse(buffer.substr(0, nl));
                    buffer.erase(0, nl + 1);
                    for (const auto& line : script_(request)) {
                        // "CLOSE" is an order to this server and isn't sent. The lines before it
                        // have gone out already; requests still in the buffer get no answer.
                        if (line == "CLOSE") {
                            open = false;
                            break;
                        }
                        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
                    }
                    if (!open) break;
                }
            }
            ::close(fd);
        }
    }

    test::ScratchDir dir_;
    std::string path_;
    int listener_ = -1;
    std::thread thread_;
    std::atomic<int> connections_{0};
    Script script_;
};

// Repeats the request's number, by which a client matches answers to requests. `data` is raw JSON
// text: for request 7 and "60" the line is {"request_id":7,"data":60,"error":"success"}, and an
// empty text leaves the key out.
std::string answer_line(const Json& request, const std::string& data) {
    return R"({"request_id":)" + request["request_id"].dump() +
           (data.empty() ? std::string() : R"(,"data":)" + data) + R"(,"error":"success"})" + "\n";
}

TEST(ExternalStatus, MpvsAnswersAmongItsEvents) {
    FakeMpv mpv([](const Json& request) -> std::vector<std::string> {
        // The command is an array with the verb first and the property's name second.
        const std::string name = request["command"][1];
        // Three lines to be skipped come before each answer: an event, a line that isn't JSON, and
        // an answer to a number that wasn't asked, whose 5 must not end up as a value.
        std::vector<std::string> lines{R"({"event":"playback-restart"})"
                                       "\n",
                                       "not json\n",
                                       R"({"request_id":-1,"data":5})"
                                       "\n"};
        if (name == "time-pos") lines.push_back(answer_line(request, "12.25"));
        if (name == "duration") lines.push_back(answer_line(request, "1800"));
        if (name == "pause") lines.push_back(answer_line(request, "true"));
        return lines;
    });
    auto connection = external::MpvConnection::open(mpv.path());
    ASSERT_TRUE(connection);
    for (int round = 0; round < 2; ++round) { // the request numbers go on
        const auto r = external::read_mpv(*connection);
        ASSERT_TRUE(r);
        EXPECT_DOUBLE_EQ(r->position, 12.25);
        EXPECT_DOUBLE_EQ(r->duration, 1800);
        EXPECT_FALSE(r->playing) << "paused";
    }
    // No socket exists at this path, so opening gives nothing.
    EXPECT_FALSE(external::MpvConnection::open(mpv.path() + ".none"));
}

TEST(ExternalStatus, MpvsMissingValues) {
    struct Case {
        const char* name;
        std::string time_pos, duration, pause; // "" for an answer without data; "-" none
        std::optional<Reading> expected;
    };
    // An answer without data and a missing answer differ: the first gives position 0, while the
    // second leaves no reading for time-pos. Pause is more lenient, and anything but a clear
    // `true` counts as playing.
    const Case cases[] = {
        {"time-pos unknown while the length is known", "", "60", "false", Reading{0, 60, true}},
        {"pause not a bool: playing", "3", "60", "\"no\"", Reading{3, 60, true}},
        {"pause without an answer line", "3", "60", "-", Reading{3, 60, true}},
        {"duration not a number", "3", "null", "false", Reading{3, 0, true}},
        {"time-pos never answered", "-", "60", "false", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs on the server's thread and refers to `c`; the server is destroyed at the end of
        // each round, while the table is still there.
        FakeMpv mpv([&](const Json& request) -> std::vector<std::string> {
            const std::string name = request["command"][1];
            const std::string& data = name == "time-pos"   ? c.time_pos
                                      : name == "duration" ? c.duration
                                                           : c.pause;
            if (data == "-") {
                // No answer to it, ever: fifty events and then the socket closes.
                std::vector<std::string> lines(50, R"({"event":"idle"})"
                                                   "\n");
                // The close ends the wait for an answer that won't come, since events alone would
                // leave the client listening.
                lines.push_back("CLOSE");
                return lines;
            }
            return {answer_line(request, data)};
        });
        auto connection = external::MpvConnection::open(mpv.path());
        ASSERT_TRUE(connection);
        const auto r = external::read_mpv(*connection);
        ASSERT_EQ(r.has_value(), c.expected.has_value());
        if (!r) continue;
        EXPECT_DOUBLE_EQ(r->position, c.expected->position);
        EXPECT_DOUBLE_EQ(r->duration, c.expected->duration);
        EXPECT_EQ(r->playing, c.expected->playing);
    }
}

TEST(ExternalStatus, ABrokenSocketFailsTheRequestAtOnce) {
    // The connection is accepted normally and drops only at the first request, so opening succeeds
    // and the request is what fails.
    FakeMpv mpv([](const Json&) -> std::vector<std::string> { return {"CLOSE"}; });
    auto connection = external::MpvConnection::open(mpv.path());
    ASSERT_TRUE(connection);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection->get_property("time-pos"));
    // The closed socket itself has to end the request; waiting out a longer timeout would fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

} // namespace
} // namespace vt
