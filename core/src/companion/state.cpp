/*
 * Builds the state object the interface shows, queues messages for connected phones and carries
 * out the interface's commands. The handlers that alter the hub change its fields under the lock
 * guarding them, release that lock, and only then save or publish, because build_state takes the
 * same locks itself. Text for phones passes through queue_text into a connection's outbox, with
 * the connections lock held throughout.
 */
#include "companion/state.h"

#include "companion/network.h"
#include "companion/saved.h"
#include "mdns/responder.h"
#include "names/companion.h"
#include "runtime/clock.h"

#include <fmt/format.h>

#include <chrono>

namespace vt::companion {
namespace {

constexpr auto kCodeLife = std::chrono::seconds(120);

std::string with_port(const std::string& address, std::uint16_t port) {
    return fmt::format("{}:{}", address, port);
}

} // namespace

// Copies the saved data first, so its lock is free before any other is taken. The connections lock
// is then held to the end, with the pending and server locks taken briefly inside it, so code
// holding either of those must not wait for the connections lock.
Json build_state(const CompanionHub& hub) {
    Saved saved;
    {
        std::lock_guard lock(hub.saved_lock);
        saved = hub.saved;
    }
    std::lock_guard connections(hub.connections_lock);
    int paired = 0;
    for (const auto& [n, conn] : hub.connections)
        if (conn.device) ++paired;
    Json pin = nullptr;
    Json pin_for = nullptr;
    {
        std::lock_guard pending(hub.pending_lock);
        if (hub.pending.code) {
            // The age hides only the code: at 119 s it is still shown, at 120 s pin is null while
            // pinFor can still name the phone.
            if (async::now() - hub.pending.created < kCodeLife) pin = *hub.pending.code;
            // The connection may have closed while its code was pending; pinFor then stays null.
            if (auto it = hub.connections.find(hub.pending.connection); it != hub.connections.end())
                pin_for = it->second.name;
        }
    }
    bool running = false;
    std::uint16_t port = hub.port;
    std::string failure;
    {
        std::lock_guard server(hub.server_lock);
        running = hub.server.has_value();
        // The running server's port replaces hub.port, which serves only while no server runs.
        if (hub.server) port = hub.server->port;
        // A failure counts only while the service is enabled, so one left from an earlier start
        // neither shows nor hides the address below.
        if (saved.enabled) failure = hub.start_failure;
    }
    Json devices = Json::array();
    for (const auto& d : saved.devices) {
        bool connected = false;
        // An unpaired connection has an empty device, which equals no id, so it never marks a
        // phone as connected.
        for (const auto& [n, conn] : hub.connections)
            if (conn.device == d.id) connected = true;
        devices.push_back(
            Json{{"id", d.id}, {"name", d.name}, {"added", d.added}, {"connected", connected}});
    }
    // No address while the service couldn't listen: a phone typing it would reach whatever
    // program holds the port.
    auto address = failure.empty() ? lan_address() : std::optional<std::string>();
    return Json{{"enabled", saved.enabled},
                {"running", running},
                {"failure", failure.empty() ? Json(nullptr) : Json(failure)},
                {"name", service_name()},
                {"address", address ? Json(with_port(*address, port)) : Json(nullptr)},
                {"connected", paired},
                {"pin", pin},
                {"pinFor", pin_for},
                {"devices", std::move(devices)}};
}

// Callers must have released the saved, connections, pending and server locks, since build_state
// takes all four.
void publish_state(const CompanionHub& hub) {
    // Built under the published state's lock, with its version.
    hub.published.change([&hub](Json& state) { state = build_state(hub); });
}

void queue_text(CompanionHub&, std::uint64_t, Conn& conn, std::string text) {
    // Read before the push, because the move in that call can empty text before a size taken there
    // is evaluated.
    const std::size_t size = text.size();
    // drop runs with the connections lock held, and from handle_screen in the middle of a loop
    // over the map, so it must neither take that lock nor erase the entry itself.
    if (conn.outbox.push(std::move(text), size) == async::Pushed::overflowed && conn.drop)
        conn.drop();
}

void send_to(CompanionHub& hub, std::uint64_t n, const Json& value) {
    // Held from the lookup through the queueing, so the connection can't be erased in between.
    std::lock_guard lock(hub.connections_lock);
    auto it = hub.connections.find(n);
    if (it == hub.connections.end()) return;
    queue_text(hub, n, it->second, json::dump(value));
}

bool same_json(const Json& a, const Json& b) {
    const bool a_int = a.is_number_integer(), b_int = b.is_number_integer();
    // Numbers come before the type test because signed and unsigned integers are different types:
    // a 5 stored as each must still be equal, while 1 and 1.0 are told apart by kind.
    if (a.is_number() && b.is_number()) {
        if (a_int != b_int) return false;
        return a == b;
    }
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        // Keys are looked up by name because == on ordered objects also compares their order. With
        // equal sizes and unique keys, finding each key of a in b is enough.
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !same_json(it.value(), *other)) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_json(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

Json screen_message(const Json& description) {
    Json out = description;
    out["t"] = "screen"; // an ordered object keeps an existing key's place
    return out;
}

void handle_screen(CompanionHub& hub, const Json& description) {
    // Only an object can be a description; anything else never becomes the last screen.
    if (!description.is_object()) return;
    std::string text;
    {
        std::lock_guard lock(hub.screen_lock);
        if (same_json(description, hub.last_screen)) return;
        // Kept without the added "t", so the next description is compared like with like.
        // Comparing and storing under one lock lets only one of two equal descriptions arriving
        // together go out.
        hub.last_screen = description;
        text = json::dump(screen_message(description));
    }
    std::lock_guard lock(hub.connections_lock);
    for (auto& [n, conn] : hub.connections)
        if (conn.device) queue_text(hub, n, conn, text);
}

void handle_cancel_pin(CompanionHub& hub) {
    {
        std::lock_guard lock(hub.pending_lock);
        // The rest of pending stays as it is; build_state ignores it once the code is gone.
        hub.pending.code.reset();
    }
    publish_state(hub);
}

void handle_forget(CompanionHub& hub, const std::string& id) {
    {
        std::lock_guard lock(hub.saved_lock);
        std::erase_if(hub.saved.devices, [&](const Device& d) { return d.id == id; });
    }
    save(hub);
    {
        std::lock_guard lock(hub.connections_lock);
        // Each connection of this phone goes, however many it has; unpaired ones have no device
        // and stay.
        std::erase_if(hub.connections, [&](const auto& e) { return e.second.device == id; });
    }
    publish_state(hub);
}

void handle_set_enabled(const HubPtr& hub, bool on) {
    {
        std::lock_guard lock(hub->saved_lock);
        hub->saved.enabled = on;
    }
    save(*hub);
    if (on) {
        // start posts the state in every case, so nothing is published here.
        start(hub);
        return;
    }
    std::optional<ServerSlot> slot;
    {
        std::lock_guard lock(hub->server_lock);
        // Taking the slot out under the lock lets the abort and the responder's shutdown run
        // without it. When no server was running the slot is empty and both are skipped, but
        // connections and code are still cleared and the state published.
        slot.swap(hub->server);
        hub->start_failure.clear();
    }
    if (slot) {
        slot->server.abort();
        // The goodbyes are sent before this returns (a few milliseconds, like the save above),
        // so a responder started by switching on again never hears the old one answer.
        if (slot->responder) slot->responder->shutdown();
    }
    {
        std::lock_guard lock(hub->connections_lock);
        hub->connections.clear();
    }
    {
        std::lock_guard lock(hub->pending_lock);
        hub->pending.code.reset();
    }
    publish_state(*hub);
}

} // namespace vt::companion
