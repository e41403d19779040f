// The phone companion's shared state: one CompanionHub a process, made by companion::init and
// kept in a set-once cell; shared by reference with the server task, every phone session,
// every command handler and the start task.
//
// There is no lock over the whole: each field group has its own lock, seven in all (saved,
// connections, pending, lock-out, screen, version, server). Lock order where two are held:
// connections, then pending; connections, then server; pending, then lock-out. No other two
// are held together, no lock is held across a wait, and "companionState" is built under the
// published state's own lock, taken before any of the seven, and posted after they are all
// released. The saved lock is held across the whole of a save.
#pragma once

#include "dispatch/published_state.h"
#include "media/records.h"
#include "names/companion.h"
#include "runtime/async.h"
#include "runtime/async_queue.h"
#include "runtime/json.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vt::mdns {
class Responder;
}

namespace vt::companion {

inline constexpr std::uint16_t kDefaultPort = 47610;

// One paired phone as "companion.json" keeps it.
struct Device {
    std::string id;
    std::string name;  // at most 60 Unicode scalar values
    std::string token; // the SHA-256 digest of the phone's token, 64 lower-case hex digits
    std::int64_t added = 0;
};

// The root of "companion.json".
struct Saved {
    bool enabled = true;
    std::vector<Device> devices; // in the order paired
};

// A queued message for a phone: one compact JSON text.
using Outbox = async::QueueSender<std::string>;

// A phone connected now.
struct Conn {
    std::string name;                  // empty until its first hello
    std::optional<std::string> device; // the paired device's id; set: the connection is paired
    Outbox outbox;
    // Closes the connection at once (a phone whose queue overflowed); safe from any thread.
    std::function<void()> drop;
};

// The one code waiting to be typed, for the whole program.
struct PendingCode {
    std::optional<std::string> code;
    async::TimePoint created{};
    std::uint64_t connection = 0;
    std::uint32_t tries = 0;
};

// Wrong codes over every code and phone.
struct Lockout {
    std::uint32_t wrong_total = 0;
    std::optional<async::TimePoint> until;
};

// The running phone service: the accepting task (aborting it closes the listener) and the
// responder that advertises it, none when the advertisement couldn't be set up.
struct ServerSlot {
    async::TaskHandle<void> server;
    std::uint16_t port = 0; // the port actually bound
    std::shared_ptr<mdns::Responder> responder;
};

// How the companion reaches the current profile's library; every member may be empty (no
// library yet: "library" answers no items and "librarySync" applies nothing).
struct Library {
    std::function<std::vector<media::MetaPreview>()> titles;
    std::function<void(const media::MetaPreview&)> add;
    std::function<void(const std::string& id)> remove;
    // The watchlist push of an applied operation (type, id, add); not awaited.
    std::function<void(std::string type, std::string id, bool add)> push_watchlist;
};

// What the phone's input messages reach (X through platform/, or a test's recorder).
struct InputSink {
    std::function<void(std::uint32_t keysym)> key;
    std::function<void(std::u32string text)> text; // LF stands for Return
    std::function<void(int dx, int dy)> move;
    std::function<void(int button)> click;                        // 1 left, 2 middle, 3 right
    std::function<void(int notches)> wheel;                       // positive: down
    std::function<void(std::string_view name, Json value)> event; // posted every time
};

struct Config {
    std::filesystem::path file;        // "companion.json" in the data folder
    std::string version;               // the program version, sent in every welcome
    std::uint16_t port = kDefaultPort; // 0: any free port (tests)
    Library library;
    InputSink input;
    // Whether the running service is advertised by multicast DNS. The program's init turns it on
    // (unless VANTREL_MDNS is "off"); a hub a test makes stays off its network unless it asks.
    bool advertise = false;
};

struct CompanionHub {
    explicit CompanionHub(Config c);

    const std::filesystem::path file;
    const std::uint16_t port;
    const bool advertise;
    const Library library;
    const InputSink input;

    mutable std::mutex saved_lock;
    Saved saved; // guarded by saved_lock

    mutable std::mutex connections_lock;
    std::map<std::uint64_t, Conn> connections; // guarded by connections_lock

    mutable std::mutex pending_lock;
    PendingCode pending; // guarded by pending_lock

    mutable std::mutex lockout_lock;
    Lockout lockout; // guarded by lockout_lock

    mutable std::mutex screen_lock;
    Json last_screen; // guarded by screen_lock; always an object

    mutable std::mutex version_lock;
    std::string version; // guarded by version_lock

    std::atomic<std::uint64_t> next_connection{1};

    // Connections that have not paired, in two groups: those still to say hello, bounded per
    // source address and in all (past a bound the oldest of that address goes), and those
    // waiting for their code, counted by source address. Its lock is never held with another.
    struct Unpaired {
        struct Greeting {
            std::string address;
            std::function<void()> drop;
        };
        std::mutex lock;
        std::map<std::uint64_t, Greeting> greeting; // by connection, so the oldest first
        std::map<std::string, int> waiting_by_address;
        int waiting = 0;
    };
    Unpaired unpaired;

    mutable std::mutex server_lock;
    std::optional<ServerSlot> server; // guarded by server_lock; none: stopped
    // Why the last start couldn't listen, a sentence for the Remotes page; empty when it
    // could, or once switched off. Guarded by server_lock.
    std::string start_failure;

    // "companionState" in change order: each session's strand and the commands publish, and a
    // snapshot built before another's change can't be posted after it.
    mutable dispatch::PublishedState<Json> published{names::event::companionState,
                                                     [](const Json& state) { return state; }};
};

using HubPtr = std::shared_ptr<CompanionHub>;

// The limits of one phone's outgoing queue: past them the connection is dropped.
inline constexpr async::QueueLimits kOutboxLimits{1000, 4u << 20};

// Reads "companion.json" (an unusable one is kept as "companion.json.bad" and the companion
// starts switched off) and builds the hub. Tests make their own hubs with make_hub.
HubPtr make_hub(Config config);

// The process's hub: the first init sets it, a later one changes nothing.
void init(const std::filesystem::path& data_dir, std::string version, Library library);
HubPtr current();

// The port to listen on: VANTREL_COMPANION_PORT when it holds one, else 47610.
std::uint16_t configured_port();

} // namespace vt::companion
