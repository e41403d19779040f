// A one-shot multicast DNS browser (RFC 6762 §5.1): from an ephemeral port it asks for a service
// type's PTR records at 0, 1 and 3 s, with the SRV, TXT, A and AAAA records an answer left out
// (those of an instance just heard of are asked once, when no packet has come for 10 ms), and
// turns the answers (sent straight back to it) into one resolution per service instance. A
// browse keeps at most 32 instances and 8 addresses of a host; a host no SRV names yet is kept
// only while it knows fewer than 64; every query fits one 1,472-byte packet. IPv4 queries go out
// on every interface that is up and multicast-capable, IPv6 ones to ff02::fb on each such
// interface that has an IPv6 address, 10 ms after their IPv4 copy. The first question goes out
// over IPv4 before start() returns; the browse then runs on a thread of its own until shut down;
// resolutions wait in a queue for next().
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::mdns {

struct Resolved {
    std::string
        name; // the instance label, a dot, then the type: "Kitchen TV._googlecast._tcp.local."
    // The host's addresses as text, in the order they were learnt: IPv4 dotted, IPv6 without
    // brackets.
    std::vector<std::string> ipv4;
    std::vector<std::string> ipv6;
    std::uint16_t port = 0;
    // Each TXT string split at its first "=": the key and, when there was one, the value's bytes.
    std::vector<std::pair<std::string, std::optional<std::string>>> txt;
};

class Browser {
  public:
    // Starts browsing for the type ("_googlecast._tcp.local."); nothing when no socket opens or
    // multicast DNS is switched off (VANTREL_MDNS=off).
    static std::unique_ptr<Browser> start(const std::string& type);
    ~Browser(); // shuts down and joins the thread
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // The next service resolved, waiting at most until the deadline; nothing when none came in
    // time or the browse was shut down.
    std::optional<Resolved> next(std::chrono::steady_clock::time_point deadline);
    // Ends the browse; the thread ends without being waited for.
    void shutdown();

    struct Impl;

  private:
    explicit Browser(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

} // namespace vt::mdns
