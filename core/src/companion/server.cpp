#include "companion/server.h"

#include "companion/advertise.h"
#include "companion/input.h"
#include "companion/library_feed.h"
#include "companion/pairing.h"
#include "companion/state.h"
#include "platform/descriptors.h"
#include "runtime/log.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

namespace vt::companion {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Ws = websocket::stream<tcp::socket>;
using boost::system::error_code;

auto with(error_code& ec) {
    return asio::redirect_error(asio::use_awaitable, ec);
}

// Closes the connection from any thread, on its strand.
void drop_socket(const std::shared_ptr<Ws>& ws) {
    asio::post(ws->get_executor(), [ws] {
        error_code ignored;
        beast::get_lowest_layer(*ws).shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(*ws).close(ignored);
    });
}

// A connection that has not said hello, or not paired, in time is closed.
awaitable<void> close_after(std::chrono::seconds limit, std::weak_ptr<Ws> ws,
                            async::CancelToken done) {
    if (!co_await async::sleep_for(limit, done)) co_return;
    if (auto w = ws.lock()) drop_socket(w);
}

void close_in(std::chrono::seconds limit, const std::shared_ptr<Ws>& ws, async::CancelToken done) {
    async::spawn([limit, weak = std::weak_ptr<Ws>(ws), done](async::CancelToken) {
        return close_after(limit, weak, done);
    });
}

awaitable<void> run_writer(std::shared_ptr<Ws> ws, async::QueueReceiver<std::string> rx) {
    error_code ec;
    for (;;) {
        auto text = co_await rx.next();
        if (!text) break;
        ws->text(true);
        co_await ws->async_write(asio::buffer(*text), with(ec));
        if (ec) {
            drop_socket(ws);
            co_return;
        }
    }
    if (rx.overflowed()) {
        drop_socket(ws);
        co_return;
    }
    co_await ws->async_close(websocket::close_reason{}, with(ec));
}

std::string type_of(const Json& message) {
    if (!message.is_object()) return {};
    auto it = message.find("t");
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The connection's entry: missing (the session ends), or whether it is paired.
std::optional<bool> entry_paired(CompanionHub& hub, std::uint64_t n) {
    std::lock_guard lock(hub.connections_lock);
    auto it = hub.connections.find(n);
    if (it == hub.connections.end()) return std::nullopt;
    return it->second.device.has_value();
}

// Where a connection is on its way to pairing; each stage holds its place in hub.unpaired.
enum class Stage { greeting, waiting, paired };

struct Session {
    HubPtr hub;
    std::uint64_t n = 0;
    std::string address; // the peer's, for the count of those waiting for a code
    Outbox own;
    std::function<void()> drop;
    std::shared_ptr<Ws> ws;
    Remainders remainders = {};
    Stage stage = Stage::greeting;
    async::CancelToken greeted{};  // ends the hello deadline
    async::CancelToken finished{}; // ends the pairing deadline

    // Gives up the place the stage holds.
    void leave_stage() {
        auto& u = hub->unpaired;
        std::lock_guard lock(u.lock);
        if (stage == Stage::greeting) {
            u.greeting.erase(n);
        } else if (stage == Stage::waiting) {
            --u.waiting;
            if (--u.waiting_by_address[address] <= 0) u.waiting_by_address.erase(address);
        }
    }

    void count_paired() {
        if (stage == Stage::paired || !entry_paired(*hub, n).value_or(false)) return;
        leave_stage();
        stage = Stage::paired;
        greeted.cancel();
        finished.cancel();
    }

    // A hello without a paired phone's token: whether this connection may wait for a code.
    bool may_wait() {
        if (stage != Stage::greeting) return true;
        {
            auto& u = hub->unpaired;
            std::lock_guard lock(u.lock);
            auto& from_here = u.waiting_by_address[address];
            if (u.waiting >= kMaxUnpaired || from_here >= kMaxUnpairedPerAddress) {
                if (from_here == 0) u.waiting_by_address.erase(address);
                return false;
            }
            ++u.waiting;
            ++from_here;
            u.greeting.erase(n);
        }
        stage = Stage::waiting;
        greeted.cancel();
        close_in(std::chrono::duration_cast<std::chrono::seconds>(kCodeLife), ws, finished);
        return true;
    }

    void end() {
        leave_stage();
        greeted.cancel();
        finished.cancel();
    }

    // False: leave the loop.
    bool route(const Json& message, bool paired) {
        const std::string type = type_of(message);
        CompanionHub& h = *hub;
        // A paired connection's deadlines end before its welcome goes out: a phone that has
        // read it may act at once, and a deadline passing in between would close it.
        if (type == "pair") return handle_pair(h, n, message, [this] { count_paired(); });
        if (type == "hello") {
            const Hello said = handle_hello(
                h, n, message, [this] { return may_wait(); }, [this] { count_paired(); });
            return said != Hello::refused;
        } else if (!paired) {
            // A phone that keeps asking without reading overflows its own queue too.
            if (own.push(R"({"t":"pin"})", 9) == async::Pushed::overflowed) drop();
        } else if (type == "library") {
            send_to(h, n, library_message(h.library));
        } else if (type == "librarySync") {
            auto ids = apply_library_ops(h.library, message.value("ops", Json()));
            send_to(h, n, Json{{"t", "librarySynced"}, {"ids", Json(std::move(ids))}});
            send_to(h, n, library_message(h.library));
        } else {
            handle_input(h.input, type, message, remainders);
        }
        return true;
    }
};

awaitable<void> read_loop(std::shared_ptr<Ws> ws, Session& s) {
    beast::flat_buffer buffer;
    error_code ec;
    for (;;) {
        buffer.clear();
        co_await ws->async_read(buffer, with(ec));
        if (ec) co_return;
        if (!ws->got_text()) continue;
        auto message = json::parse_outside(beast::buffers_to_string(buffer.data()));
        if (!message) continue;
        auto paired = entry_paired(*s.hub, s.n);
        if (!paired) co_return;
        bool go_on = true;
        try {
            go_on = s.route(*message, *paired);
        } catch (const std::exception&) {
            // A message the handlers could not take ends this phone's session only.
            go_on = false;
        }
        if (!go_on) co_return;
    }
}

void end_session(Session& s) {
    CompanionHub& hub = *s.hub;
    {
        std::lock_guard lock(hub.connections_lock);
        hub.connections.erase(s.n);
    }
    {
        std::lock_guard lock(hub.pending_lock);
        if (hub.pending.code && hub.pending.connection == s.n) hub.pending.code.reset();
    }
    s.end();
    publish_state(hub);
}

// The connection of greeting to close for a new one from address: that address's oldest once
// it holds its share, else past the cap the oldest of the address holding the most; none while
// there is room. The map is at most kMaxGreeting long.
std::optional<std::uint64_t>
to_close(const std::map<std::uint64_t, CompanionHub::Unpaired::Greeting>& greeting,
         const std::string& address) {
    std::map<std::string_view, std::pair<std::size_t, std::uint64_t>> by_address; // count, oldest
    for (const auto& [n, g] : greeting) {
        ++by_address.try_emplace(g.address, 0, n).first->second.first;
    }
    if (auto own = by_address.find(address);
        own != by_address.end() && own->second.first >= kMaxGreetingPerAddress)
        return own->second.second;
    if (greeting.size() < kMaxGreeting) return std::nullopt;
    auto most = by_address.begin();
    for (auto it = by_address.begin(); it != by_address.end(); ++it)
        if (it->second.first > most->second.first ||
            (it->second.first == most->second.first && it->second.second < most->second.second))
            most = it;
    return most->second.second;
}

// Counts a new connection among those still to say hello, closing another past a bound.
void greet(CompanionHub& hub, std::uint64_t n, const std::string& address,
           std::function<void()> drop) {
    std::function<void()> closed;
    {
        std::lock_guard lock(hub.unpaired.lock);
        auto& greeting = hub.unpaired.greeting;
        if (auto oldest = to_close(greeting, address)) {
            auto it = greeting.find(*oldest);
            closed = std::move(it->second.drop);
            greeting.erase(it);
        }
        greeting.emplace(n, CompanionHub::Unpaired::Greeting{address, std::move(drop)});
    }
    if (closed) closed();
}

awaitable<void> run_session(HubPtr hub, tcp::socket socket) {
    error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    const auto peer = socket.remote_endpoint(ec);
    const std::string address = ec ? std::string() : peer.address().to_string();
    auto ws = std::make_shared<Ws>(std::move(socket));
    ws->read_message_max(kMaxMessage);
    // Bounds the closing handshake (a phone that never answers our close); paired connections
    // may stay idle, the others have their own deadlines.
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = kHandshakeTime;
    limits.idle_timeout = websocket::stream_base::none();
    limits.keep_alive_pings = false;
    ws->set_option(limits);
    auto queue = async::make_queue<std::string>(kOutboxLimits);
    Session s{.hub = hub,
              .n = hub->next_connection.fetch_add(1),
              .address = address,
              .own = queue.sender,
              .drop = [ws] { drop_socket(ws); },
              .ws = ws};
    greet(*hub, s.n, address, s.drop);
    // The handshake and the hello within the same 10 s.
    close_in(kHandshakeTime, ws, s.greeted);
    co_await ws->async_accept(with(ec));
    if (ec) {
        s.end();
        co_return;
    }
    {
        std::lock_guard lock(hub->connections_lock);
        hub->connections.emplace(s.n,
                                 Conn{{}, std::nullopt, queue.sender, [ws] { drop_socket(ws); }});
    }
    asio::co_spawn(ws->get_executor(), run_writer(ws, std::move(queue.receiver)), asio::detached);
    co_await read_loop(ws, s);
    end_session(s);
    // The session's own sender goes with s; the entry's went with the entry, so the queue
    // closes once the writer has sent what it holds.
}

awaitable<void> accept_loop(HubPtr hub, std::shared_ptr<tcp::acceptor> acceptor,
                            async::CancelToken token) {
    error_code ec;
    while (!token.cancelled() && acceptor->is_open()) {
        tcp::socket socket =
            co_await acceptor->async_accept(asio::make_strand(async::executor()), with(ec));
        if (token.cancelled()) break;
        if (ec) {
            // Out of descriptors and the like: a short pause instead of a busy loop.
            co_await async::sleep_for(std::chrono::milliseconds(50), token);
            continue;
        }
        platform::close_on_exec(socket.native_handle());
        auto ex = socket.get_executor();
        asio::co_spawn(ex, run_session(hub, std::move(socket)), asio::detached);
    }
}

// The server task: the accepting loop on the listener's strand; aborting the task closes the
// listener there, which ends the loop. Open connections keep their sessions.
awaitable<void> serve(HubPtr hub, std::shared_ptr<tcp::acceptor> acceptor,
                      async::CancelToken token) {
    const auto id = token.on_cancel([acceptor] {
        asio::post(acceptor->get_executor(), [acceptor] {
            error_code ignored;
            acceptor->close(ignored);
        });
    });
    co_await asio::co_spawn(acceptor->get_executor(), accept_loop(hub, acceptor, token),
                            asio::use_awaitable);
    token.forget(id);
}

// The listener on 0.0.0.0 only (IPv4), or why it could not be opened.
std::shared_ptr<tcp::acceptor> open_listener(std::uint16_t port, error_code& ec) {
    auto acceptor = std::make_shared<tcp::acceptor>(asio::make_strand(async::executor()));
    acceptor->open(tcp::v4(), ec);
    // A store tool's daemon, meant to outlive the program, must not keep the port.
    if (!ec) platform::close_on_exec(acceptor->native_handle());
    if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor->bind(tcp::endpoint(asio::ip::address_v4::any(), port), ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return nullptr;
    return acceptor;
}

// What the Remotes page says of a port the service couldn't listen on, and the way on.
std::string start_failure_text(std::uint16_t port, const error_code& ec) {
    const std::string again = " Switch the phone app off and on again to try again.";
    if (ec == boost::asio::error::address_in_use)
        return fmt::format("The phone app couldn't start: port {} is in use by another "
                           "program.{}",
                           port, again);
    return fmt::format("The phone app couldn't start: port {} couldn't be opened.{}", port, again);
}

} // namespace

void start(const HubPtr& hub) {
    bool enabled = false;
    {
        std::lock_guard lock(hub->saved_lock);
        enabled = hub->saved.enabled;
    }
    if (enabled) {
        std::lock_guard lock(hub->server_lock);
        if (!hub->server) {
            error_code ec;
            if (auto acceptor = open_listener(hub->port, ec)) {
                const auto bound = acceptor->local_endpoint(ec).port();
                auto task = async::spawn([hub, acceptor](async::CancelToken token) {
                    return serve(hub, acceptor, token);
                });
                // Advertised only once the port is ours: never a port nobody listens on.
                hub->server =
                    ServerSlot{std::move(task), bound, hub->advertise ? advertise(bound) : nullptr};
                hub->start_failure.clear();
            } else {
                // The slot stays empty, so switching the companion on again tries again.
                log::line("Phone app",
                          fmt::format("couldn't open port {}: {}", hub->port, ec.message()));
                hub->start_failure = start_failure_text(hub->port, ec);
            }
        }
    }
    publish_state(*hub);
}

} // namespace vt::companion
