/*
 * Decides whether a phone's connection counts as paired, by a token from an earlier pairing or by
 * a typed code. handle_hello compares the token's digest with the saved devices and, failing that,
 * puts a fresh code in hub.pending; handle_pair checks the typed code against it and issues a new
 * token. The hub holds one pending code at a time, tied to one connection, while the count of
 * wrong codes spans them all. Messages and publish_state go out after the locks taken here are
 * released.
 */
#include "companion/pairing.h"

#include "companion/network.h"
#include "companion/saved.h"
#include "companion/secrets.h"
#include "companion/state.h"
#include "runtime/clock.h"
#include "runtime/text.h"
#include "runtime/utf8.h"
#include "runtime/wall_clock.h"

#include <chrono>

namespace vt::companion {
namespace {

constexpr auto kLockoutTime = std::chrono::seconds(300);
constexpr std::uint32_t kTriesPerCode = 5;
constexpr std::uint32_t kTriesInTotal = 10;

// A missing key and a value that is not text both give empty text, so a malformed token takes the
// same path as none.
std::string text_of(const Json& message, const char* key) {
    auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void deny(CompanionHub& hub, std::uint64_t n, std::string_view why) {
    send_to(hub, n, Json{{"t", "denied"}, {"message", why}});
}

// Under the lock-out lock: whether the program is locked out now; an end that has passed is
// cleared.
bool locked_out(CompanionHub& hub) {
    std::lock_guard lock(hub.lockout_lock);
    if (!hub.lockout.until) return false;
    if (async::now() < *hub.lockout.until) return true;
    hub.lockout.until.reset();
    return false;
}

} // namespace

std::string phone_name(const Json& value) {
    if (!value.is_string()) return "Phone";
    const auto& text = value.get_ref<const std::string&>();
    return std::string(utf8::first_chars(text, 60));
}

void mark_paired(CompanionHub& hub, std::uint64_t n, const std::string& device) {
    std::lock_guard lock(hub.connections_lock);
    auto it = hub.connections.find(n);
    if (it == hub.connections.end()) return;
    it->second.device = device;
}

void send_welcome(CompanionHub& hub, std::uint64_t n) {
    std::string version;
    {
        std::lock_guard lock(hub.version_lock);
        version = hub.version;
    }
    send_to(
        hub, n,
        Json{{"t", "welcome"}, {"name", service_name()}, {"app", "desktop"}, {"version", version}});
    Json screen;
    {
        std::lock_guard lock(hub.screen_lock);
        screen = hub.last_screen;
    }
    send_to(hub, n, screen_message(screen));
    publish_state(hub);
}

Hello handle_hello(CompanionHub& hub, std::uint64_t n, const Json& message,
                   const std::function<bool()>& may_wait, const std::function<void()>& paired) {
    const std::string token = text_of(message, "token");
    const std::string name = phone_name(message.value("name", Json()));
    std::optional<std::string> device;
    if (!token.empty()) {
        const std::string digest = token_digest(token);
        std::lock_guard lock(hub.saved_lock);
        for (auto& d : hub.saved.devices)
            if (digests_equal(d.token, digest)) {
                d.name = name;
                device = d.id;
                break;
            }
    }
    // Asked before a code is made, so a refused connection leaves hub.pending as it was.
    if (!device && !may_wait()) return Hello::refused;
    {
        std::lock_guard lock(hub.connections_lock);
        if (auto it = hub.connections.find(n); it != hub.connections.end()) it->second.name = name;
    }
    if (device) {
        // Must come before paired(): the session's callback looks for the device on the
        // connection's entry and does nothing without one.
        mark_paired(hub, n, *device);
        paired();
        save(hub);
        send_welcome(hub, n);
        return Hello::welcomed;
    }
    if (locked_out(hub)) {
        deny(hub, n, kLockedOut);
        return Hello::waiting;
    }
    std::string code = make_code();
    {
        // Replaces whatever code was pending; the connection that had it gets kExpired when it
        // next sends a code. Tries start at 0 again, but lockout.wrong_total carries over, so a
        // new hello doesn't reset the count towards the lock-out.
        std::lock_guard lock(hub.pending_lock);
        hub.pending = PendingCode{std::move(code), async::now(), n, 0};
    }
    send_to(hub, n, Json{{"t", "pin"}});
    publish_state(hub);
    return Hello::waiting;
}

bool handle_pair(CompanionHub& hub, std::uint64_t n, const Json& message,
                 const std::function<void()>& paired) {
    const std::string typed{text::trim(text_of(message, "pin"))};
    std::unique_lock pending(hub.pending_lock);
    auto& p = hub.pending;
    if (!p.code || p.connection != n || async::now() - p.created >= kCodeLife) {
        pending.unlock();
        deny(hub, n, kExpired);
        return true;
    }
    // A hello checks the lock-out before it stores its code, so a lock-out may have begun in
    // between.
    if (locked_out(hub)) {
        p.code.reset();
        pending.unlock();
        deny(hub, n, kLockedOut);
        publish_state(hub);
        return false;
    }
    if (typed == *p.code) {
        // Cleared before the lock is released, so one code pairs one phone.
        p.code.reset();
        pending.unlock();
        {
            std::lock_guard lock(hub.lockout_lock);
            hub.lockout = Lockout{};
        }
        const std::string name = phone_name(message.value("name", Json()));
        std::string id = text_of(message, "id");
        if (id.empty()) id = make_secret();
        std::string token = make_secret();
        {
            std::lock_guard lock(hub.saved_lock);
            // A phone pairing again under the same id replaces its entry, and its earlier token no
            // longer matches.
            std::erase_if(hub.saved.devices, [&](const Device& d) { return d.id == id; });
            hub.saved.devices.push_back(Device{id, name, token_digest(token), wall_ms()});
        }
        save(hub);
        mark_paired(hub, n, id);
        paired();
        send_to(hub, n, Json{{"t", "paired"}, {"token", token}});
        send_welcome(hub, n);
        return true;
    }
    ++p.tries;
    std::uint32_t total = 0;
    {
        std::lock_guard lock(hub.lockout_lock);
        total = ++hub.lockout.wrong_total;
        if (total >= kTriesInTotal) {
            hub.lockout.until = async::now() + kLockoutTime;
            hub.lockout.wrong_total = 0;
        }
    }
    // Five wrong tries on a first code make p.tries 5 and the total 5: the code is dropped and the
    // session ends. Five more on a second code bring the total to 10, which starts the 300-second
    // lock-out and sets the shared count back to 0; the local total still reads 10 here.
    const bool stays = total < kTriesInTotal && p.tries < kTriesPerCode;
    if (!stays) p.code.reset();
    pending.unlock();
    deny(hub, n, stays ? kWrongCode : kTooManyWrong);
    publish_state(hub);
    return stays;
}

} // namespace vt::companion
