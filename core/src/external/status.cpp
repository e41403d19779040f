/*
 * Asks a running player where it is in its film and turns the answers into reports until the
 * program ends. poll_status is the loop: it checks the process, takes a Reading through read_vlc
 * or read_mpv when the player is of that kind, posts it and waits. VLC gets a new TCP connection
 * for a reading, while an MpvConnection stays open between polls and is dropped when a reading
 * fails. A failed reading doesn't end the session; only the program's end does, and the poller
 * then gives up its table entry, its files and the pass before it posts the last report.
 */
#include "external/status.h"

#include "external/sessions.h"
#include "runtime/utf8.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace vt::external {
namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kConnectWait = 800ms;
constexpr auto kReadWait = 1500ms;
constexpr auto kAnswerWait = 3000ms;
constexpr std::size_t kMaxAnswer = 1 << 20;
constexpr int kMaxLines = 50;
constexpr auto kPollEvery = 2000ms;

// Owns one descriptor and closes it on destruction, which is what lets read_vlc return early at
// any step without a leak. Copying is deleted because two owners would close the same number
// twice.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// A send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// player that has gone away into a plain false; without it the write could raise SIGPIPE and end
// the whole process.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Connects fd to addr within the wait; leaves it blocking.
bool connect_within(int fd, const sockaddr* addr, socklen_t len, std::chrono::milliseconds wait) {
    // The descriptor is non-blocking only while it connects, so that poll can bound the wait.
    // After a false the old flags may not be back, so the caller has to give the descriptor up, as
    // read_vlc does.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, addr, len);
    if (rc != 0 && errno != EINPROGRESS) return false;
    if (rc != 0) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return false;
        // A refused connection makes the socket writable too, so poll's answer alone proves
        // nothing; SO_ERROR tells whether the connect succeeded.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
    }
    ::fcntl(fd, F_SETFL, flags);
    return true;
}

bool set_read_wait(int fd, std::chrono::milliseconds wait) {
    timeval tv{};
    // timeval wants whole seconds and the remainder in microseconds: 1500 ms becomes 1 s and
    // 500000 us.
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

// Standard Base64 (RFC 4648) with "=" padding.
std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    auto at = [&](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
    };
    // Three bytes make 24 bits, written as four 6-bit indexes: ":ab" (3A 61 62) gives 14, 38, 5,
    // 34, which is "OmFi".
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        for (int shift : {18, 12, 6, 0})
            out.push_back(alphabet[(n >> shift) & 63]);
    }
    // One or two bytes left over are filled up with zero bits and padded to four characters: ":"
    // alone gives the indexes 14 and 32, so "Og==".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const std::uint32_t n = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out.push_back(alphabet[(n >> 18) & 63]);
        out.push_back(alphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? alphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<double> number(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

} // namespace

std::int64_t millis(double seconds) {
    // NaN would pass both comparisons below and reach the cast, where converting it is undefined.
    if (std::isnan(seconds)) return 0;
    const double ms = std::trunc(seconds * 1000.0);
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    if (ms <= static_cast<double>(lo)) return lo;
    // The largest 64-bit integer has no exact double and rounds up to 2^63, one past the range.
    // Hence ">=": a value equal to it must be clamped as well, not cast.
    if (ms >= static_cast<double>(hi)) return hi;
    return static_cast<std::int64_t>(ms);
}

Json report(std::int64_t token, const Reading& values, bool tracks, bool running) {
    Json v;
    v["token"] = token;
    v["positionMs"] = millis(values.position);
    v["durationMs"] = millis(values.duration);
    // A stopped program never counts as playing, even though the last report still carries the
    // values of the last good reading.
    v["playing"] = running && values.playing;
    v["tracks"] = tracks;
    v["running"] = running;
    return v;
}

std::optional<Reading> vlc_reading(std::string_view answer) {
    const auto head_end = answer.find("\r\n\r\n");
    if (head_end == std::string_view::npos) return std::nullopt;
    const auto body = json::parse_outside(utf8::lossy(answer.substr(head_end + 4)));
    if (!body || !body->is_object()) return std::nullopt;
    Reading r;
    r.duration = number(*body, "length").value_or(0);
    const auto fraction = number(*body, "position");
    // The fraction needs a known length: 0.25 of 200 s gives 50 s. With a length of 0 the product
    // would be 0 whatever the fraction, so "time" is used then.
    if (fraction && r.duration > 0)
        r.position = r.duration * *fraction;
    else
        r.position = number(*body, "time").value_or(0);
    auto state = body->find("state");
    r.playing = state != body->end() && state->is_string() && *state == "playing";
    return r;
}

std::optional<Reading> read_vlc(std::uint16_t port, const std::string& password) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return std::nullopt;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!connect_within(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr,
                        kConnectWait))
        return std::nullopt;
    if (!set_read_wait(fd.get(), kReadWait)) return std::nullopt;
    // HTTP/1.0 lets the server mark the end of its answer by closing the connection, so the loop
    // below can read to the end without looking at a length. The user name is empty, hence the
    // colon straight before the password.
    const std::string request = "GET /requests/status.json HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                                "Authorization: Basic " +
                                base64(":" + password) + "\r\n\r\n";
    if (!send_all(fd.get(), request)) return std::nullopt;
    std::string answer;
    const auto deadline = Clock::now() + kAnswerWait;
    char buf[16384];
    // Two limits work together: the read wait ends a silent connection, and the deadline, looked
    // at between reads, ends one that keeps sending a few bytes at a time.
    while (answer.size() < kMaxAnswer && Clock::now() < deadline) {
        const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the end, an error or the read wait: what came is used
        // The last piece is cut to the room left, so the answer never grows past kMaxAnswer.
        answer.append(buf, static_cast<std::size_t>(std::min<ssize_t>(
                               n, static_cast<ssize_t>(kMaxAnswer - answer.size()))));
    }
    return vlc_reading(answer);
}

std::optional<MpvConnection> MpvConnection::open(const std::string& socket_path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path as long as the field is refused too: the zeroed address must keep at least one NUL
    // after the copied path.
    if (socket_path.size() >= sizeof addr.sun_path) return std::nullopt;
    std::memcpy(addr.sun_path, socket_path.data(), socket_path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // mpv answers at once; one that stopped answering fails the request instead of holding
    // the poller for good.
    set_read_wait(fd, kAnswerWait);
    return MpvConnection(fd);
}

// The source is left with -1, so its destructor closes nothing. open() depends on this: the
// temporary it returns is moved into the optional and then destroyed.
MpvConnection::MpvConnection(MpvConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), next_id_(other.next_id_),
      buffer_(std::move(other.buffer_)) {}

MpvConnection& MpvConnection::operator=(MpvConnection&& other) noexcept {
    // Assigning to itself would otherwise close the socket and keep the dead number. The buffer
    // and the next id move along because they belong to that socket's stream.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        next_id_ = other.next_id_;
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

MpvConnection::~MpvConnection() {
    if (fd_ >= 0) ::close(fd_);
}

// Hands out one line without its newline and keeps whatever came after it for the next call: from
// "A\nB" it returns "A" and leaves "B". An unfinished line that outgrows kMaxAnswer fails instead
// of filling memory.
bool MpvConnection::read_line(std::string& line) {
    for (;;) {
        if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
            line.assign(buffer_, 0, nl);
            buffer_.erase(0, nl + 1);
            return true;
        }
        if (buffer_.size() > kMaxAnswer) return false;
        char buf[8192];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer_.append(buf, static_cast<std::size_t>(n));
    }
}

std::vector<std::optional<Json>>
MpvConnection::get_properties(const std::vector<std::string>& names) {
    std::vector<std::optional<Json>> answers(names.size());
    if (fd_ < 0 || names.empty()) return answers;
    // Ids go on rising over the connection's life, so a late answer to an earlier batch lies below
    // first and can't be taken for one of this batch. With first at 4 and three names the ids are
    // 4, 5 and 6, and an answer with id 5 fills slot 1.
    const std::uint64_t first = next_id_;
    std::string lines;
    for (const auto& name : names) {
        Json request;
        request["command"] = Json::array({"get_property", name});
        request["request_id"] = next_id_++;
        lines += json::dump(request);
        lines += '\n';
    }
    if (!send_all(fd_, lines)) return answers;
    std::size_t open = names.size();
    std::string line;
    for (std::size_t read = 0; open > 0 && read < kMaxLines * names.size(); ++read) {
        if (!read_line(line)) break;
        auto value = json::parse_outside(line);
        if (!value || !value->is_object()) continue;
        auto id = value->find("request_id");
        if (id == value->end() || !id->is_number_unsigned()) continue;
        const auto n = id->get<std::uint64_t>();
        // The range check must come before the index. A second answer to a filled slot is skipped,
        // or open would be counted down twice and another request given up too soon.
        if (n < first || n >= first + names.size() || answers[n - first]) continue;
        auto data = value->find("data");
        // An answer without "data" still fills its slot, as null. So a "time-pos" that has no
        // value yet reads as 0 in read_mpv and doesn't cost the connection.
        answers[n - first] = data == value->end() ? Json(nullptr) : *data;
        --open;
    }
    return answers;
}

std::optional<Json> MpvConnection::get_property(const std::string& name) {
    return get_properties({name}).front();
}

std::optional<Reading> read_mpv(MpvConnection& connection) {
    const auto answers = connection.get_properties({"time-pos", "duration", "pause"});
    if (!answers[0]) return std::nullopt;
    Reading r;
    r.position = answers[0]->is_number() ? answers[0]->get<double>() : 0;
    r.duration = answers[1] && answers[1]->is_number() ? answers[1]->get<double>() : 0;
    r.playing = !(answers[2] && answers[2]->is_boolean()) || !answers[2]->get<bool>();
    return r;
}

void poll_status(PollerArgs a) {
    const bool tracks = a.kind == PlayerKind::vlc || a.kind == PlayerKind::mpv;
    // Until a reading with a duration arrives, the reports show the requested start as the
    // position, not playing.
    Reading values{a.start, 0, false};
    std::optional<MpvConnection> mpv;
    for (;;) {
        {
            std::lock_guard guard(a.session->lock);
            if (a.session->process->ended()) break;
        }
        std::optional<Reading> reading;
        if (a.kind == PlayerKind::vlc) {
            reading = read_vlc(a.channel.vlc_port, a.channel.vlc_password);
        } else if (a.kind == PlayerKind::mpv) {
            // The socket may not be there yet when the program has just started; the poll then
            // goes on without a reading and the next one tries again.
            if (!mpv) mpv = MpvConnection::open(a.channel.mpv_socket);
            if (mpv) {
                reading = read_mpv(*mpv);
                if (!reading) mpv.reset(); // a new connection at the next poll
            }
        }
        // A reading without a duration is ignored, so the last good position survives while the
        // player loads or shuts down, and is what the final report says.
        if (reading && reading->duration > 0) values = *reading;
        a.post(report(a.token, values, tracks, true));
        if (a.sleep) {
            a.sleep(kPollEvery);
            continue;
        }
        // A close wakes the poller, which then follows the program's end closely.
        std::unique_lock guard(a.session->lock);
        // The wait releases the session's lock while it sleeps, so a close can set the flag; the
        // predicate keeps a spurious wake from ending the wait early.
        if (!a.session->closing)
            a.session->wake.wait_for(guard, kPollEvery, [&] { return a.session->closing; });
        if (a.session->closing) {
            // Looks up to 40 times, 50 ms apart, so for about 2 s, and lets go of the lock during
            // each sleep so that others can use the session. If the program is still running, the
            // outer loop polls and reports once more before it looks again.
            for (int i = 0; i < 40 && !a.session->process->ended(); ++i) {
                guard.unlock();
                std::this_thread::sleep_for(50ms);
                guard.lock();
            }
        }
    }
    // Called with the session's lock free, since the table's lock has to come first wherever both
    // are held.
    a.sessions->drop(a.token, a.session.get());
    // The channel's files and the address's pass go before the end is reported: whoever hears
    // it finds them gone.
    {
        std::lock_guard guard(a.session->lock);
        a.session->hold.reset();
    }
    mpv.reset();
    // The error code keeps remove from throwing on this thread, where an exception would lose the
    // last report.
    std::error_code ec;
    if (!a.channel.vlc_config.empty()) std::filesystem::remove(a.channel.vlc_config, ec);
    if (!a.channel.mpv_socket.empty()) std::filesystem::remove(a.channel.mpv_socket, ec);
    a.post(report(a.token, values, tracks, false));
}

} // namespace vt::external
