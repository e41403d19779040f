// A thread of the server's own (the door) accepts and holds the connections that have sent
// nothing yet; one coroutine per connection that has something to read reads requests and writes
// answers. A body is sent from the torrent's file only once libtorrent has verified its pieces,
// with deadlines on a window ahead of the reader so the pieces it needs next come first.
#include "torrent/server.h"

#include "torrent/passes.h"
#include "torrent/send_file.h"
#include "torrent/session.h"

#include "runtime/text.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace vt::torrent {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr int kMaxConnections = 64; // connections that gave the password
// Connections still to send their first request: past these the oldest is closed, so no one can
// hold the core's descriptors with connections that never speak.
constexpr std::size_t kMaxFirstRequests = 64;
// After a failed accept (out of descriptors, mostly): the pause before the next.
constexpr auto kAcceptPause = std::chrono::milliseconds(50);
constexpr auto kIdle = std::chrono::seconds(30);
// A connection's first request comes at once from a player; a connection that sends nothing
// is let go soon, so idle ones can't hold the port.
constexpr auto kFirstRequest = std::chrono::seconds(5);
constexpr auto kWriteLimit = std::chrono::seconds(60);
constexpr std::size_t kChunk = 1 << 20;
// How often a waiter looks again while a verified piece is still on its way to the disk.
constexpr auto kFlushLook = std::chrono::milliseconds(20);
constexpr std::uint64_t kWindowBytes = 16 << 20; // how far ahead of a reader pieces are wanted
constexpr std::int64_t kPaceBytesPerMs = (256 << 10) / 20; // 12.5 MiB/s

using SteadyClock = std::chrono::steady_clock;

struct Server {
    std::shared_ptr<Session> session;
    std::string authorization;
    std::shared_ptr<const Passes> passes;
    std::string host;                // "127.0.0.1:{port}"
    std::atomic<int> connections{0}; // those that gave the password

    // A connection still to send its first request: held by the door (its descriptor, with no
    // task yet), or read by its task (which then gave its close).
    struct Waiting {
        int fd = -1;
        std::function<void()> close;
        SteadyClock::time_point deadline; // of a held one
    };
    // The connections waiting for their first request, oldest first.
    std::mutex waiting_lock;
    std::map<std::uint64_t, Waiting> waiting; // guarded by waiting_lock
    std::uint64_t next_waiting = 0;           // guarded by waiting_lock

    // A held connection that turned out to have something to read: to be handed to its task.
    struct Ready {
        std::uint64_t number;
        int fd;
        SteadyClock::time_point deadline;
    };
    // Counts a connection the door took in as waiting, letting the oldest go past the cap: the
    // oldest silent one while there is one. A held one whose request has come meanwhile (the
    // door takes a flood in faster than it looks at the held ones' events) is not silent: it
    // goes to `ready`, to be handed to its task, so a flood can't push out a player whose request
    // is on its way. Its number. The door's thread only.
    std::uint64_t hold(int fd, SteadyClock::time_point deadline, std::vector<Ready>& ready) {
        Waiting oldest;
        std::uint64_t n = 0;
        {
            std::lock_guard lock(waiting_lock);
            auto out = waiting.end();
            for (auto it = waiting.begin(); waiting.size() >= kMaxFirstRequests; ++it) {
                if (it == waiting.end()) {
                    out = waiting.begin(); // none silent: the oldest of all
                    break;
                }
                if (it->second.fd < 0) continue;
                char byte;
                const auto got = ::recv(it->second.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
                if (got > 0) {
                    ready.push_back(
                        {it->first, std::exchange(it->second.fd, -1), it->second.deadline});
                    continue;
                }
                out = it; // silent, or already gone
                break;
            }
            if (out != waiting.end()) {
                oldest = std::move(out->second);
                waiting.erase(out);
            }
            n = ++next_waiting;
            waiting.emplace(n, Waiting{fd, {}, deadline});
        }
        // A held one is closed here, which also takes it out of the door's epoll; a task's on its
        // own strand. One being handed to its task has neither: the task finds it gone.
        if (oldest.fd >= 0) ::close(oldest.fd);
        if (oldest.close) oldest.close();
        return n;
    }
    // Held connection n, now to be read by a task: its descriptor and deadline; none when it is
    // gone.
    std::optional<std::pair<int, SteadyClock::time_point>> hand_over(std::uint64_t n) {
        std::lock_guard lock(waiting_lock);
        auto it = waiting.find(n);
        if (it == waiting.end() || it->second.fd < 0) return std::nullopt;
        return std::pair(std::exchange(it->second.fd, -1), it->second.deadline);
    }
    // The task of connection n gives its close; false when it was let go meanwhile.
    bool started(std::uint64_t n, std::function<void()> close) {
        std::lock_guard lock(waiting_lock);
        auto it = waiting.find(n);
        if (it == waiting.end()) return false;
        it->second.close = std::move(close);
        return true;
    }
    void requested(std::uint64_t n) {
        std::lock_guard lock(waiting_lock);
        waiting.erase(n);
    }
    // Closes the held connections past their deadline; the next deadline of a held one, if any.
    // The door's thread only.
    std::optional<SteadyClock::time_point> expire(SteadyClock::time_point now) {
        std::vector<int> late;
        std::optional<SteadyClock::time_point> next;
        {
            std::lock_guard lock(waiting_lock);
            for (auto it = waiting.begin(); it != waiting.end();) {
                if (it->second.fd >= 0 && it->second.deadline <= now) {
                    late.push_back(it->second.fd);
                    it = waiting.erase(it);
                    continue;
                }
                if (it->second.fd >= 0 && (!next || it->second.deadline < *next))
                    next = it->second.deadline;
                ++it;
            }
        }
        for (int fd : late)
            ::close(fd);
        return next;
    }
    // Closes held connection n, which left before it said anything. The door's thread only.
    void drop_held(std::uint64_t n) {
        if (const auto held = hand_over(n)) {
            ::close(held->first);
            requested(n);
        }
    }
};

bool same_secret(std::string_view given, std::string_view expected) {
    // Constant time over the expected text's length, whatever the given one is.
    unsigned char diff = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ (i < given.size() ? given[i] : 0));
    return diff == 0;
}

// The file a request names: its torrent and index, where it sits in the torrent's pieces.
struct Target {
    lt::torrent_handle handle;
    lt::sha1_hash hash;
    std::string path; // on disk
    std::uint64_t size = 0;
    std::int64_t offset = 0; // of the file in the torrent
    int piece_length = 0;
    int first_piece = 0;
    int last_piece = 0;
};

std::optional<std::pair<lt::sha1_hash, int>> read_target(std::string_view path) {
    const auto named = read_target_path(path);
    if (!named) return std::nullopt;
    auto hash = hash_from_id(named->hash);
    if (!hash) return std::nullopt;
    return std::pair(*hash, named->index);
}

// Only a torrent of the session and one of its files: never a path taken from the request.
std::optional<Target> find_target(Session& session, lt::sha1_hash hash, int index) {
    auto handle = session.find(hash);
    if (!handle.is_valid()) return std::nullopt;
    const auto info = handle.torrent_file();
    if (!info) return std::nullopt;
    const auto& files = info->files();
    if (index < 0 || index >= files.num_files()) return std::nullopt;
    const lt::file_index_t file(index);
    if (handle.file_priority(file) == lt::dont_download)
        handle.file_priority(file, lt::default_priority);
    Target t;
    t.handle = handle;
    t.hash = hash;
    t.path = files.file_path(file, handle.status(lt::torrent_handle::query_save_path).save_path);
    t.size = static_cast<std::uint64_t>(files.file_size(file));
    t.offset = files.file_offset(file);
    t.piece_length = files.piece_length();
    t.first_piece = static_cast<int>(t.offset / t.piece_length);
    const auto end = t.offset + std::max<std::int64_t>(files.file_size(file), 1) - 1;
    t.last_piece = static_cast<int>(end / t.piece_length);
    return t;
}

std::string_view view(beast::string_view v) {
    return {v.data(), v.size()};
}

template <class Body> void common_headers(http::response<Body>& res, bool keep_alive) {
    res.set(http::field::server, "vantrel");
    res.keep_alive(keep_alive);
}

using Fields = std::vector<std::pair<http::field, std::string>>;

awaitable<void> write_plain(beast::tcp_stream& stream, http::status status, bool keep_alive,
                            std::string body, Fields extra = {}) {
    http::response<http::string_body> res{status, 11};
    common_headers(res, keep_alive);
    for (auto& [field, value] : extra)
        res.set(field, value);
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.body() = std::move(body);
    res.prepare_payload();
    stream.expires_after(kWriteLimit);
    co_await http::async_write(stream, res, asio::use_awaitable);
}

// Whether the reader has gone: its end of the socket is closed.
bool departed(int fd) {
    char byte;
    const auto n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// The verified pieces of a reader's file, as far as the reader has asked, and those given a
// deadline. A verified piece stays verified, so only the others are looked at again; a deadline
// is set once, as the piece comes into the window, not again at every piece read.
class Verified {
  public:
    explicit Verified(const Target& t)
        : first_(t.first_piece), have_(count(t)), passed_(count(t)), asked_(count(t)) {}
    // Verified and on disk: its bytes can be read from the file.
    bool has(int piece) const { return have_[at(piece)]; }
    void mark(int piece) { have_[at(piece)] = true; }
    // Told verified by libtorrent's first answer; it may still be on its way to the disk.
    bool passed(int piece) const { return passed_[at(piece)]; }
    void mark_passed(int piece) { passed_[at(piece)] = true; }
    // Every piece of [from, to] verified.
    bool all(int from, int to) const {
        for (int p = from; p <= to; ++p)
            if (!has(p)) return false;
        return true;
    }
    // Whether libtorrent was asked once for the pieces verified before the reader came; the
    // ones verified since are known from its alerts.
    bool asked_libtorrent() const { return asked_libtorrent_; }
    void set_asked_libtorrent() { asked_libtorrent_ = true; }
    // Whether the piece's deadline is still to be set; true once, then false.
    bool first_ask(int piece) {
        if (asked_[at(piece)]) return false;
        asked_[at(piece)] = true;
        return true;
    }

  private:
    static std::size_t count(const Target& t) {
        return static_cast<std::size_t>(t.last_piece - t.first_piece + 1);
    }
    std::size_t at(int piece) const { return static_cast<std::size_t>(piece - first_); }
    int first_;
    std::vector<bool> have_;
    std::vector<bool> passed_;
    std::vector<bool> asked_;
    bool asked_libtorrent_ = false;
};

int window_end(const Target& t, int piece) {
    const int span = std::max<int>(4, static_cast<int>(kWindowBytes / t.piece_length));
    return std::min(t.last_piece, piece + span);
}

// Whether the reader at `piece` must ask libtorrent again: a piece of its window, or the file's
// first or last piece (where players look for the container's index), is not known verified.
bool must_look(const Target& t, const Verified& known, int piece) {
    return !known.has(t.first_piece) || !known.has(t.last_piece) ||
           !known.all(piece, window_end(t, piece));
}

// When the reader at `piece` will want piece p: the bytes between them at a stream's pace, so a
// window of big pieces is not all due at once.
int due_in_ms(const Target& t, int piece, int p) {
    if (p <= piece) return 0;
    return static_cast<int>(static_cast<std::int64_t>(p - piece) * t.piece_length /
                            kPaceBytesPerMs);
}

// Learns which pieces of the window are verified and written (libtorrent is asked for the
// verified ones only the first time, then its alerts tell), and sets deadlines on the missing ones
// not given one yet, nearest first. Blocking: call through run_blocking.
void look(Session& session, const Target& t, std::uint64_t reader, int piece, Verified& known) {
    if (!known.asked_libtorrent()) {
        const auto st = t.handle.status(lt::torrent_handle::query_pieces);
        for (int p = t.first_piece; p <= t.last_piece; ++p) {
            const lt::piece_index_t index(p);
            // A seeding torrent has every piece verified and written (libtorrent counts a piece
            // it has only once both are done), so a finished file is read with no further call
            // into libtorrent's thread, piece after piece.
            if (st.is_seeding)
                known.mark(p);
            else if (index < st.pieces.end_index() && st.pieces.get_bit(index))
                known.mark_passed(p);
        }
        known.set_asked_libtorrent();
    }
    std::set<int> window{t.first_piece, t.last_piece};
    for (int p = piece; p <= window_end(t, piece); ++p)
        window.insert(p);
    std::set<int> missing;
    for (int p : window) {
        if (known.has(p)) continue;
        // libtorrent's hash check can end before a piece's last block reaches the file, which
        // would read as zeros there: a verified piece is read once have_piece says it's written.
        if ((known.passed(p) || session.reported_verified(t.hash, p)) &&
            t.handle.have_piece(lt::piece_index_t(p))) {
            known.mark(p);
            continue;
        }
        if (known.first_ask(p))
            t.handle.set_piece_deadline(lt::piece_index_t(p), due_in_ms(t, piece, p));
        missing.insert(p);
    }
    session.set_window(t.hash, reader, std::move(missing));
}

// Waits until the socket takes more bytes; false when it didn't within kWriteLimit.
awaitable<bool> room_to_write(tcp::socket& socket) {
    asio::steady_timer limit(socket.get_executor(), kWriteLimit);
    auto waiting = std::make_shared<std::atomic<bool>>(true);
    limit.async_wait([&socket, waiting](const boost::system::error_code& ec) {
        if (!ec && waiting->exchange(false)) socket.cancel();
    });
    boost::system::error_code ec;
    co_await socket.async_wait(tcp::socket::wait_write,
                               asio::redirect_error(asio::use_awaitable, ec));
    const bool in_time = waiting->exchange(false);
    limit.cancel();
    co_return in_time && !ec;
}

// Writes bytes [first, last] of the file; false when the reader left or a piece didn't come.
// Only spans of verified pieces are sent, each straight from the page cache (sendfile), as many
// pieces at a time as fit in one chunk.
awaitable<bool> write_body(std::shared_ptr<Session> session, beast::tcp_stream& stream, Target t,
                           std::uint64_t first, std::uint64_t last, std::uint64_t reader) {
    auto& socket = stream.socket();
    socket.native_non_blocking(true);
    const int socket_fd = socket.native_handle();
    auto known = std::make_shared<Verified>(t);
    const auto piece_of = [&t](std::uint64_t at) {
        return static_cast<int>((t.offset + static_cast<std::int64_t>(at)) / t.piece_length);
    };
    int fd = -1;
    int looked_at = -1;
    std::uint64_t pos = first;
    bool ok = true;
    while (ok && pos <= last) {
        const int piece = piece_of(pos);
        if (piece != looked_at && must_look(t, *known, piece)) {
            auto s = session;
            auto work = [s, t, reader, piece, known] { look(*s, t, reader, piece, *known); };
            co_await async::run_blocking(work);
            looked_at = piece;
        }
        if (!known->has(piece)) {
            // Told by the alerts, with no call into libtorrent's thread while it downloads; a
            // piece whose alert was lost (a full queue) is still found, a second late. A
            // verified piece is sent once it is written too (see look).
            auto handle = t.handle;
            const auto began = std::chrono::steady_clock::now();
            auto work5 = [s = session, hash = t.hash, handle, piece, socket_fd, began, known] {
                if (departed(socket_fd)) return true;
                const bool verified = known->passed(piece) || s->reported_verified(hash, piece);
                return (verified ||
                        std::chrono::steady_clock::now() - began > std::chrono::seconds(1)) &&
                       handle.have_piece(lt::piece_index_t(piece));
            };
            const bool came = co_await session->wait_until_done(work5, session->config().piece_wait,
                                                                {}, kFlushLook);
            if (!came || departed(socket_fd)) {
                ok = false;
                break;
            }
            known->mark(piece);
        }
        std::uint64_t end = std::min(last, pos + kChunk - 1);
        for (int p = piece + 1; p <= piece_of(end); ++p)
            if (!known->has(p)) {
                end = static_cast<std::uint64_t>(static_cast<std::int64_t>(p) * t.piece_length -
                                                 t.offset - 1);
                break;
            }
        for (std::uint64_t left = end - pos + 1; left > 0;) {
            const auto path = t.path;
            auto work2 = [&fd, path, socket_fd, pos, left] {
                if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) return Sent{0, Sent::failed};
                return send_file_part(socket_fd, fd, pos, left);
            };
            auto sent = co_await async::run_blocking(work2);
            pos += sent.bytes;
            left -= sent.bytes;
            if (sent.stop == Sent::full) {
                const bool room = co_await room_to_write(socket);
                if (!room) sent.stop = Sent::failed;
            }
            if (sent.stop == Sent::failed) {
                ok = false;
                break;
            }
        }
    }
    if (fd >= 0) ::close(fd);
    co_return ok;
}

// Answers one GET or HEAD of a stream; false when the connection must close.
awaitable<bool> serve_stream(std::shared_ptr<Server> server, beast::tcp_stream& stream, bool head,
                             bool keep_alive, std::string range, lt::sha1_hash hash, int index) {
    auto session = server->session;
    auto work3 = [session, hash, index] { return find_target(*session, hash, index); };
    auto target = co_await async::run_blocking(work3);
    if (!target) {
        co_await write_plain(stream, http::status::not_found, false, "Not found\n");
        co_return false;
    }
    Use use(session, hash);
    const auto ask = read_range(range, target->size);
    if (ask.kind == RangeAsk::unsatisfiable) {
        Fields fields{{http::field::content_range, fmt::format("bytes */{}", target->size)},
                      {http::field::accept_ranges, "bytes"}};
        co_await write_plain(stream, http::status::range_not_satisfiable, keep_alive, "",
                             std::move(fields));
        co_return keep_alive;
    }
    const std::uint64_t first = ask.kind == RangeAsk::one ? ask.first : 0;
    const std::uint64_t last = ask.kind == RangeAsk::one ? ask.last : target->size - 1;
    const std::uint64_t length = target->size == 0 ? 0 : last - first + 1;

    http::response<http::empty_body> res{
        ask.kind == RangeAsk::one ? http::status::partial_content : http::status::ok, 11};
    common_headers(res, keep_alive);
    res.set(http::field::accept_ranges, "bytes");
    res.set(http::field::content_type, std::string(content_type(target->path)));
    if (ask.kind == RangeAsk::one)
        res.set(http::field::content_range,
                fmt::format("bytes {}-{}/{}", first, last, target->size));
    res.content_length(length);
    http::response_serializer<http::empty_body> serializer(res);
    stream.expires_after(kWriteLimit);
    co_await http::async_write_header(stream, serializer, asio::use_awaitable);
    if (head || length == 0) co_return keep_alive;

    const auto reader = session->new_reader();
    const bool whole = co_await write_body(session, stream, *target, first, last, reader);
    const auto dropped = session->drop_reader(hash, reader);
    auto handle = target->handle;
    auto work4 = [handle, dropped] {
        for (int p : dropped)
            handle.reset_piece_deadline(lt::piece_index_t(p));
    };
    co_await async::run_blocking(work4);
    co_return whole&& keep_alive;
}

// What a request may be served: the path it names behind its pass or the password, or none.
std::optional<std::string_view> allowed_path(const Server& server,
                                             const http::request<http::empty_body>& req) {
    const std::string_view target = view(req.target());
    if (const auto pass = read_pass_path(target))
        return server.passes && server.passes->holds(pass->token)
                   ? std::optional<std::string_view>(pass->rest)
                   : std::nullopt;
    if (!same_secret(view(req[http::field::authorization]), server.authorization))
        return std::nullopt;
    return target;
}

// Answers one request; false when the connection must close.
awaitable<bool> answer(std::shared_ptr<Server> server, beast::tcp_stream& stream,
                       const http::request<http::empty_body>& req) {
    const bool keep_alive = req.keep_alive();
    if (view(req[http::field::host]) != server->host) {
        co_await write_plain(stream, http::status::forbidden, false, "Wrong host\n");
        co_return false;
    }
    const auto path = allowed_path(*server, req);
    if (!path) {
        Fields fields{{http::field::www_authenticate, "Basic realm=\"vantrel\""}};
        co_await write_plain(stream, http::status::unauthorized, false, "Unauthorized\n",
                             std::move(fields));
        co_return false;
    }
    const bool head = req.method() == http::verb::head;
    if (!head && req.method() != http::verb::get) {
        // The request's body (if any) is not read: the connection ends with the answer.
        Fields fields{{http::field::allow, "GET, HEAD"}};
        co_await write_plain(stream, http::status::method_not_allowed, false,
                             "Method not allowed\n", std::move(fields));
        co_return false;
    }
    const auto target = read_target(*path);
    if (!target) {
        co_await write_plain(stream, http::status::not_found, false, "Not found\n");
        co_return false;
    }
    co_return co_await serve_stream(server, stream, head, keep_alive,
                                    std::string(view(req[http::field::range])), target->first,
                                    target->second);
}

// Whether the request may be served: the right host, and the password or a pass.
bool admitted(const Server& server, const http::request<http::empty_body>& req) {
    return view(req[http::field::host]) == server.host && allowed_path(server, req).has_value();
}

awaitable<void> run_connection(std::shared_ptr<Server> server, tcp::socket socket,
                               std::uint64_t number, SteadyClock::time_point deadline) {
    const auto strand = socket.get_executor();
    auto owned = std::make_shared<beast::tcp_stream>(std::move(socket));
    beast::tcp_stream& stream = *owned;
    // Closed on its own strand when newer connections push it out before it asked anything.
    std::optional<std::uint64_t> waiting = number;
    const bool kept =
        server->started(number, [strand, weak = std::weak_ptr<beast::tcp_stream>(owned)] {
            asio::post(strand, [weak] {
                if (auto s = weak.lock()) s->close();
            });
        });
    beast::flat_buffer buffer;
    bool counted = false; // it holds one of the kMaxConnections places
    try {
        for (bool again = kept; again;) {
            http::request_parser<http::empty_body> parser;
            parser.header_limit(16 * 1024);
            // The first request is due by the deadline set at the accept.
            if (waiting)
                stream.expires_at(deadline);
            else
                stream.expires_after(counted ? kIdle : kFirstRequest);
            // A connection that leaves or is let go ends here without an exception.
            boost::system::error_code read;
            co_await http::async_read_header(stream, buffer, parser,
                                             asio::redirect_error(asio::use_awaitable, read));
            if (read) break;
            if (waiting) server->requested(*std::exchange(waiting, std::nullopt));
            if (!counted && admitted(*server, parser.get())) {
                if (++server->connections > kMaxConnections) {
                    --server->connections;
                    co_await write_plain(stream, http::status::service_unavailable, false,
                                         "Busy\n");
                    break;
                }
                counted = true;
            }
            again = co_await answer(server, stream, parser.get());
        }
    } catch (const std::exception&) {
        // the reader left, timed out or sent something that isn't HTTP
    }
    if (waiting) server->requested(*waiting);
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    if (counted) --server->connections;
}

// Starts the task of a held connection that has something to read, on a strand of its own: its
// stream's time limit closes the socket from a handler, which must never run beside the
// connection's own steps on another runtime thread (two closes of one socket at once).
void start_connection(const std::shared_ptr<Server>& server, std::uint64_t number, int fd,
                      SteadyClock::time_point deadline) {
    tcp::socket socket(asio::make_strand(async::executor()));
    boost::system::error_code ec;
    socket.assign(tcp::v4(), fd, ec);
    if (ec) {
        ::close(fd);
        server->requested(number);
        return;
    }
    const auto strand = socket.get_executor();
    asio::co_spawn(strand, run_connection(server, std::move(socket), number, deadline),
                   asio::detached);
}

constexpr std::uint64_t kListener = 0; // the epoll mark of the listening socket
constexpr int kAcceptsAtOnce = 256;    // before the door looks at its held connections again

// The door: accepts every connection and holds it, with no task, strand or timer of the
// runtime's, until it has something to read (its request, or its end) or its first request is
// due; the oldest held is closed when the cap is reached. So a flood of connections that never
// speak costs an accept and a close each on this thread, and never wakes the runtime. Runs until
// the process ends.
void run_door(std::shared_ptr<Server> server, int listener, int epoll_fd) {
    std::optional<SteadyClock::time_point> next_deadline, paused_until;
    const auto watch = [epoll_fd](int fd, std::uint64_t mark) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.u64 = mark;
        return ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &ev) == 0;
    };
    epoll_event events[64];
    std::vector<Server::Ready> ready;
    for (;;) {
        int timeout = -1;
        const auto now = SteadyClock::now();
        for (const auto& at : {next_deadline, paused_until})
            if (at) {
                const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*at - now).count();
                const int wait = static_cast<int>(std::clamp<std::int64_t>(ms, 0, 60'000));
                timeout = timeout < 0 ? wait : std::min(timeout, wait);
            }
        const int n = ::epoll_wait(epoll_fd, events, 64, timeout);
        if (n < 0 && errno != EINTR) return;
        if (paused_until && SteadyClock::now() >= *paused_until) {
            paused_until.reset();
            watch(listener, kListener);
        }
        for (int i = 0; i < n; ++i) {
            const std::uint64_t mark = events[i].data.u64;
            if (mark != kListener) {
                if (events[i].events & EPOLLIN) {
                    const auto held = server->hand_over(mark);
                    if (!held) continue;
                    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, held->first, nullptr);
                    start_connection(server, mark, held->first, held->second);
                } else {
                    server->drop_held(mark); // it left without a word
                }
                continue;
            }
            for (int accepted = 0; accepted < kAcceptsAtOnce; ++accepted) {
                const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    if (errno != EAGAIN && errno != EWOULDBLOCK) {
                        // Out of descriptors and the like: a short pause instead of a busy loop.
                        ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, listener, nullptr);
                        paused_until = SteadyClock::now() + kAcceptPause;
                    }
                    break;
                }
                const std::uint64_t number =
                    server->hold(fd, SteadyClock::now() + kFirstRequest, ready);
                if (!watch(fd, number)) server->drop_held(number);
            }
            for (const auto& r : ready) {
                ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, r.fd, nullptr);
                start_connection(server, r.number, r.fd, r.deadline);
            }
            ready.clear();
        }
        next_deadline = server->expire(SteadyClock::now());
    }
}

} // namespace

tl::expected<std::uint16_t, std::string> start_server(std::shared_ptr<Session> session,
                                                      std::string authorization,
                                                      std::shared_ptr<const Passes> passes) {
    const auto failure = [](int listener) {
        const int error = errno;
        if (listener >= 0) ::close(listener);
        return tl::unexpected(std::system_category().message(error));
    };
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) return failure(listener);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, SOMAXCONN) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return failure(listener);
    const int epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd < 0) return failure(listener);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListener;
    if (::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, listener, &ev) != 0) {
        ::close(epoll_fd);
        return failure(listener);
    }
    const auto port = ntohs(address.sin_port);
    auto server = std::make_shared<Server>();
    server->session = std::move(session);
    server->authorization = std::move(authorization);
    server->passes = std::move(passes);
    server->host = fmt::format("127.0.0.1:{}", port);
    std::thread(run_door, std::move(server), listener, epoll_fd).detach();
    return port;
}

std::optional<TargetPath> read_target_path(std::string_view path) {
    constexpr std::string_view head = "/torrents/", middle = "/stream/";
    if (!path.starts_with(head)) return std::nullopt;
    path.remove_prefix(head.size());
    const auto slash = path.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto hash = path.substr(0, slash);
    path.remove_prefix(slash);
    if (!path.starts_with(middle)) return std::nullopt;
    path.remove_prefix(middle.size());
    int index = 0;
    if (path.empty() || path.size() > 9) return std::nullopt;
    const auto [end, ec] = std::from_chars(path.data(), path.data() + path.size(), index);
    if (ec != std::errc() || end != path.data() + path.size() || index < 0) return std::nullopt;
    return TargetPath{hash, index};
}

RangeAsk read_range(std::string_view header, std::uint64_t size) {
    constexpr std::string_view unit = "bytes=";
    if (!header.starts_with(unit)) return {};
    header.remove_prefix(unit.size());
    if (header.find(',') != std::string_view::npos) return {};
    const auto dash = header.find('-');
    if (dash == std::string_view::npos) return {};
    const auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
        std::uint64_t v = 0;
        if (text.empty()) return std::nullopt;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return v;
    };
    const auto a = header.substr(0, dash), b = header.substr(dash + 1);
    if (a.empty()) { // "-n": the last n bytes
        const auto n = number(b);
        if (!n) return {};
        if (*n == 0 || size == 0) return {RangeAsk::unsatisfiable};
        return {RangeAsk::one, size - std::min(*n, size), size - 1};
    }
    const auto first = number(a);
    if (!first) return {};
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!b.empty()) {
        const auto given = number(b);
        if (!given || *given < *first) return {};
        last = std::min(*given, last);
    }
    if (*first >= size) return {RangeAsk::unsatisfiable};
    return {RangeAsk::one, *first, last};
}

std::string_view content_type(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".mkv", "video/x-matroska"}, {".mp4", "video/mp4"},       {".m4v", "video/x-m4v"},
        {".webm", "video/webm"},      {".avi", "video/x-msvideo"}, {".mov", "video/quicktime"},
        {".ts", "video/mp2t"},        {".wmv", "video/x-ms-wmv"},  {".srt", "application/x-subrip"},
        {".txt", "text/plain"},
    };
    const std::string lower = text::ascii_lower(path.substr(path.size() > 8 ? path.size() - 8 : 0));
    for (const auto& [ending, type] : types)
        if (std::string_view(lower).ends_with(ending)) return type;
    return "application/octet-stream";
}

} // namespace vt::torrent
