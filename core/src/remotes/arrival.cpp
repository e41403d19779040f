/*
 * Tracks devices as they come and go, and holds back a removal for a while so that a short
 * drop-out doesn't show. An arrival updates the saved profile and the live entry and cancels a
 * pending removal; a removal only notes a generation number and leaves the rest to a thread that
 * waits. The registry is shared between these threads and is touched under the lock, while the
 * state is posted after it is released.
 */
#include "remotes/arrival.h"

#include "dispatch/bridge.h"
#include "names/remotes.h"
#include "remotes/devices.h"

#include <fmt/format.h>

namespace vt::remotes {
namespace {

// {"a", "b"}: the codes in their order, quoted.
std::string code_set_text(const CodeSet& codes) {
    std::string out = "{";
    for (const auto& code : codes) {
        if (out.size() > 1) out += ", ";
        out += '"' + code + '"';
    }
    return out + "}";
}

// Ends the pending removal of this generation and the device's live entry, under the lock;
// true when the device was removed.
bool take_pending(Remotes& remotes, const std::string& id, std::uint64_t generation) {
    std::lock_guard guard(remotes.lock);
    auto& reg = remotes.registry;
    auto p = reg.pending_disconnects.find(id);
    // A device that came back has no pending entry, and one that came back and left again has a
    // newer number; in both cases this older check must not remove it.
    if (p == reg.pending_disconnects.end() || p->second != generation) return false;
    reg.pending_disconnects.erase(p);
    return reg.live.erase(id) > 0;
}

} // namespace

void on_device_connected(Remotes& remotes, LiveDevice device, bool announce) {
    {
        std::lock_guard guard(remotes.lock);
        auto& reg = remotes.registry;
        // Copied because device is moved from below while the id is still needed.
        const std::string id = device.id;
        reg.pending_disconnects.erase(id);

        Profile& profile = reg.saved[id];
        profile.name = device.name;
        profile.vendor = device.vendor;
        profile.product = device.product;
        profile.bus = device.usb ? "usb" : "bluetooth";

        LiveDevice entry = std::move(device);
        // An id that is already live is merged, not replaced: the earlier entry keeps its name,
        // the button sets are joined, one remote hint is enough, and readable holds only if both
        // entries have it.
        if (auto old = reg.live.extract(id)) {
            LiveDevice merged = std::move(old.mapped());
            merged.buttons.merge(entry.buttons);
            merged.remote_hint = merged.remote_hint || entry.remote_hint;
            merged.readable = merged.readable && entry.readable;
            entry = std::move(merged);
        }
        const bool remote = is_remote(entry, &profile);
        remotes.log(fmt::format("connected {} remote={} buttons={}", id, remote,
                                code_set_text(entry.buttons)));
        const std::string name = entry.name;
        reg.live[id] = std::move(entry);
        // The id is marked before announce is tested, so a device first seen as a remote with
        // announce false raises no event on later arrivals either.
        if (remote && reg.announced.insert(id).second && announce)
            bridge::emit(names::event::remoteConnected, Json{{"name", name}});
    }
    post_state(remotes);
}

void on_device_connected(LiveDevice device, bool announce) {
    on_device_connected(shared(), std::move(device), announce);
}

void on_device_removed(Remotes& remotes, const std::string& id) {
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(remotes.lock);
        auto& reg = remotes.registry;
        if (!reg.live.contains(id)) return;
        // If a removal gets 7, the device returns and its next removal gets 8, the thread still
        // waiting with 7 finds 8 and does nothing.
        generation = ++reg.disconnect_generation;
        reg.pending_disconnects[id] = generation;
    }
    remotes.log(fmt::format("disconnected {} (waiting to see if it comes back)", id));
    // The thread takes copies of id and generation but a reference to remotes, which must outlive
    // it.
    if (remotes.start_thread(
            [&remotes, id, generation] { confirm_disconnect(remotes, id, generation); }))
        return;
    // Without a check the device would stay listed as connected for the rest of the run: it
    // goes at once, unless it came back in the meantime.
    if (take_pending(remotes, id, generation)) {
        remotes.log(fmt::format("gone {}", id));
        post_state(remotes);
    }
}

void on_device_removed(const std::string& id) {
    on_device_removed(shared(), id);
}

void confirm_disconnect(Remotes& remotes, const std::string& id, std::uint64_t generation) {
    // Blocks the calling thread for the whole wait, so the lock must not be held here; an arrival
    // needs it to cancel the removal.
    async::block_on(async::sleep_for(remotes.disconnect_wait));
    if (!take_pending(remotes, id, generation)) return;
    remotes.log(fmt::format("gone {}", id));
    post_state(remotes);
}

} // namespace vt::remotes
