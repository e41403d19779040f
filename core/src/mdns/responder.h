// A multicast DNS responder for one service (RFC 6762/6763, the part a single advertised service
// needs). It runs on a thread of its own with its own socket on UDP port 5353 (shared with any
// other responder on the machine through SO_REUSEADDR and SO_REUSEPORT), joined to 224.0.0.251
// on the interface that holds the service's address.
//
// Registering a service probes its two names three times, 250 ms apart; a name another host
// answers for is given up for the next one (" (2)" after the instance, "-2" after the host
// label) and probed again. Then the service is announced twice, a second apart, and questions
// for PTR, SRV, TXT and A records are answered: multicast, or straight to the asker for a QU
// question, and as a legacy unicast answer (the query's id, its questions, TTLs of at most 10 s)
// to a query from another port than 5353; a record is multicast at most once a second (the
// answer to a probe for one of its unique names once in 250 ms), so one host's stream of queries
// isn't repeated to every device on the network. TTLs: 120 s for the address and SRV records,
// 4500 s for PTR and TXT. Shutting down sends the goodbyes (TTL 0) and ends the thread.
//
// Every public function may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vt::mdns {

struct Service {
    std::string type;     // "_vantrel._tcp.local."
    std::string instance; // the instance label: "Vantrel on LIVING-ROOM PC"
    std::string host;     // "vantrel-living-room-pc.local."
    std::string address;  // IPv4, dotted
    std::uint16_t port = 0;
    std::vector<std::pair<std::string, std::string>> txt; // in order
};

class Responder {
  public:
    // Opens the socket and starts the thread; nothing when the socket can't be had.
    static std::unique_ptr<Responder> create();
    ~Responder(); // shuts down, then joins the thread
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    // Checks the description (names that fit DNS, an IPv4 address of this machine's) and starts
    // advertising it; false, with nothing advertised, when it is rejected. One service a
    // responder: a second call is rejected.
    bool add(Service service);
    // The goodbyes, then the thread ends. Later calls do nothing.
    void shutdown();

    // The names in use now (they change after a conflict).
    std::string instance() const;
    std::string host() const;
    // Probing and the announcements are done.
    bool announced() const;

    struct Impl;

  private:
    explicit Responder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The next name to try after a conflict: "Name" → "Name (2)" → "Name (3)"; a host
// "label.local." → "label-2.local." → "label-3.local.".
std::string next_instance(const std::string& instance);
std::string next_host(const std::string& host);

} // namespace vt::mdns
