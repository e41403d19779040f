/*
 * Gives a blocking interface, with a deadline on each step, over asynchronous Boost.Asio
 * operations. Link::open, write and wait start an operation and run the io_context on the calling
 * thread until its handler has set a flag or the time is up. Handlers run only inside those calls
 * and the destructor, so the state in Impl needs no lock; woken is atomic because wake() sets it
 * from other threads. A read may stay pending between calls, and once dead is set the link stays
 * unusable.
 */
#include "cast/link.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <array>
#include <atomic>
#include <charconv>

namespace vt::cast {
namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using asio::ip::tcp;
using error_code = boost::system::error_code;

std::optional<Address> parse_address(std::string_view text) {
    std::string_view host, port;
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars reports overflow and stops at the first character that isn't a digit, so "80x"
    // fails on end and "70000" on the range.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535)
        return std::nullopt;
    error_code bad;
    const auto ip = asio::ip::make_address(std::string(host), bad);
    // An IPv6 address must come in brackets and an IPv4 one without: "fd00::5:8009" splits at its
    // last colon into a valid host, and is refused here.
    if (bad || (text.starts_with('[') != ip.is_v6())) return std::nullopt;
    return Address{std::string(host), static_cast<unsigned short>(value)};
}

struct Link::Impl {
    // Declared first so that it is destroyed last: the stream refers to it.
    asio::io_context io;
    // Keeps the io from stopping when no handler is left; a stopped io would return from
    // run_one_until at once and make run_until spin.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    ssl::context tls{ssl::context::tls_client};
    std::optional<ssl::stream<tcp::socket>> stream;
    bool dead = false;

    // The read that may outlive a wait.
    std::array<char, kReadChunk> chunk{};
    // reading means the handler hasn't run yet; read_done means wait() hasn't taken its result. A
    // new read may start only when both are false, as it would overwrite chunk.
    bool reading = false;
    bool read_done = false;
    error_code read_error;
    std::size_t read_bytes = 0;
    std::atomic<bool> woken{false};

    // Runs the io until done() holds or the deadline passes; false at the deadline.
    template <class Done> bool run_until(Done done, std::chrono::steady_clock::time_point end) {
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            // One handler at a time, so done() is tested after each. It may be another
            // operation's: a pending read can finish while a write is waited for.
            io.run_one_until(end);
        }
        return true;
    }

    void start_read() {
        reading = true;
        read_done = false;
        stream->async_read_some(asio::buffer(chunk), [this](error_code ec, std::size_t n) {
            reading = false;
            read_done = true;
            read_error = ec;
            read_bytes = n;
        });
    }
};

Link::Link(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Link::~Link() {
    if (impl_->stream) {
        error_code ec;
        impl_->stream->lowest_layer().close(ec);
    }
    // Handlers still queued (a cancelled read) run against the closed socket and go.
    impl_->work.reset();
    impl_->io.restart();
    impl_->io.run_for(std::chrono::milliseconds(100));
}

tl::expected<std::unique_ptr<Link>, std::string>
Link::open(const Address& address, const std::string& device, std::chrono::milliseconds handshake) {
    auto impl = std::make_unique<Impl>();
    Impl& l = *impl;
    error_code ec;
    // The client: TLS 1.2 at least, no certificate check (Cast receivers carry certificates of
    // their own maker's roots, not the system's), no ALPN.
    l.tls.set_verify_mode(ssl::verify_none, ec);
    if (!ec && SSL_CTX_set_min_proto_version(l.tls.native_handle(), TLS1_2_VERSION) != 1)
        ec = error_code(static_cast<int>(ERR_get_error()), asio::error::get_ssl_category());
    if (ec) return tl::unexpected(ec.message());
    l.stream.emplace(l.io, l.tls);

    const tcp::endpoint to(asio::ip::make_address(address.ip), address.port);
    bool connected = false;
    error_code connect_error;
    l.stream->lowest_layer().async_connect(to, [&](error_code e) {
        connected = true;
        connect_error = e;
    });
    const auto now = [] { return std::chrono::steady_clock::now(); };
    if (!l.run_until([&] { return connected; }, now() + kConnectTime) || connect_error) {
        // The handler writes to this function's locals, so it must run before they go. Closing the
        // socket cancels the connect, and the short run delivers the handler.
        l.stream->lowest_layer().close(ec);
        l.run_until([&] { return connected; }, now() + std::chrono::seconds(1));
        return tl::unexpected("Couldn't reach " + device);
    }
    l.stream->lowest_layer().set_option(tcp::no_delay(true), ec);

    // The receiver's IP as the server name (no port, IPv6 without brackets).
    if (SSL_set_tlsext_host_name(l.stream->native_handle(), address.ip.c_str()) != 1) {
        const error_code tls_error(static_cast<int>(ERR_get_error()),
                                   asio::error::get_ssl_category());
        return tl::unexpected(tls_error.message());
    }
    bool shaken = false;
    error_code handshake_error;
    l.stream->async_handshake(ssl::stream_base::client, [&](error_code e) {
        shaken = true;
        handshake_error = e;
    });
    if (!l.run_until([&] { return shaken; }, now() + handshake) || handshake_error) {
        l.stream->lowest_layer().close(ec);
        l.run_until([&] { return shaken; }, now() + std::chrono::seconds(1));
        return tl::unexpected(device + " refused the connection");
    }
    // make_unique can't reach the private constructor. Impl keeps its address when its owner
    // moves, so the stream's reference to io stays good.
    return std::unique_ptr<Link>(new Link(std::move(impl)));
}

std::optional<std::string> Link::write(std::string_view frame) {
    Impl& l = *impl_;
    if (l.dead) return std::string(kDropped);
    bool done = false;
    error_code write_error;
    // The buffer only points at the caller's bytes, so frame must stay valid until the handler has
    // run.
    asio::async_write(*l.stream, asio::buffer(frame.data(), frame.size()),
                      [&](error_code e, std::size_t) {
                          done = true;
                          write_error = e;
                      });
    if (l.run_until([&] { return done; }, std::chrono::steady_clock::now() + kWriteTime) &&
        !write_error)
        return std::nullopt;
    // A write cut short leaves the TLS stream out of step: nothing more goes over this link.
    l.dead = true;
    error_code ec;
    l.stream->lowest_layer().close(ec);
    l.run_until([&] { return done; }, std::chrono::steady_clock::now() + std::chrono::seconds(1));
    return std::string(kDropped);
}

Link::Wait Link::wait(std::chrono::milliseconds limit, std::string& out) {
    Impl& l = *impl_;
    if (l.dead) return Wait::dropped;
    // A read that finished during a write is already in chunk, and is handed out below before
    // another starts.
    if (!l.reading && !l.read_done) l.start_read();
    const bool finished = l.run_until([&] { return l.read_done || l.woken.load(); },
                                      std::chrono::steady_clock::now() + limit);
    const bool was_woken = l.woken.exchange(false);
    if (l.read_done) {
        l.read_done = false;
        if (l.read_error) {
            l.dead = true;
            return Wait::dropped;
        }
        out.append(l.chunk.data(), l.read_bytes);
        if (l.read_bytes == 0) {
            l.dead = true;
            return Wait::dropped;
        }
        return was_woken ? Wait::woken : Wait::data;
    }
    (void)finished;
    return was_woken ? Wait::woken : Wait::timeout;
}

void Link::wake() {
    // The flag is set before the post: the posted empty handler makes run_one_until return, and
    // run_until then looks at the flag.
    impl_->woken = true;
    asio::post(impl_->io, [] {});
}

} // namespace vt::cast
