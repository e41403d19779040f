// The TLS link to one Cast receiver: TCP with a 5 s connect time-out, then TLS 1.2 or later
// through OpenSSL (server name indication with the IP text, the receiver's certificate not
// checked: Cast devices don't chain to the system's roots; no ALPN) with a 5 s handshake of its
// own. Writes go out whole within 5 s or the link is dropped; a wait reads once (at most 8192
// bytes) for at most the time given, and ends early when another thread wakes it.
//
// Owned and used by one thread (the session's); only wake() may be called from others.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace vt::cast {

inline constexpr auto kConnectTime = std::chrono::seconds(5);
inline constexpr auto kHandshakeTime = std::chrono::seconds(5);
inline constexpr auto kWriteTime = std::chrono::seconds(5);
inline constexpr std::size_t kReadChunk = 8192;
inline constexpr char kDropped[] = "The connection dropped";

// "10.0.0.5:8009" or "[fd00::5]:8009" as an IP address and a port; host names aren't taken.
struct Address {
    std::string ip; // without brackets: the server name the TLS handshake sends
    unsigned short port = 0;
};
std::optional<Address> parse_address(std::string_view text);

class Link {
  public:
    // Connects and shakes hands; the failure text of the Cast session: "Couldn't reach " and the
    // device, the TLS library's text when its client can't be made, the device and " refused
    // the connection" when the handshake fails.
    static tl::expected<std::unique_ptr<Link>, std::string>
    open(const Address& address, const std::string& device,
         std::chrono::milliseconds handshake = kHandshakeTime);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Writes one frame whole; kDropped when that fails or takes over 5 s (the link is then
    // dead: every later write fails at once).
    std::optional<std::string> write(std::string_view frame);

    enum class Wait {
        data,    // bytes were appended
        timeout, // the time passed without bytes
        woken,   // wake() was called (bytes may have been appended too)
        dropped, // the receiver closed the connection or the read failed
    };
    // One read of at most 8192 bytes, appended to out, waiting at most `limit`. A read left
    // unfinished by a time-out or a wake stays pending for the next wait, so no byte is lost.
    Wait wait(std::chrono::milliseconds limit, std::string& out);
    // Ends the current or the next wait early; safe from any thread.
    void wake();

    struct Impl;

  private:
    explicit Link(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace vt::cast
