/*
 * Turns the host readers' JSON about device handles into entries of the raw layer's table and into
 * connect and remove calls. An arrival is classified, named and given a device id, then entered
 * and reported; one that is ruled out as a remote is entered without an id, so its input is
 * dropped. handle_counts tracks how many entries share an id, and only the last one's removal is
 * reported. The layer's lock covers just the table and the counts, and is released before those
 * calls.
 */
#include "remotes/registration.h"

#include "remotes/arrival.h"
#include "remotes/codes.h"
#include "remotes/devices.h"
#include "runtime/lenient.h"
#include "runtime/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace vt::remotes {
namespace {

std::optional<std::uint64_t> handle_of(const Json& description) {
    const Json* handle = lenient::member(description, "handle");
    if (!handle || !handle->is_number_integer()) return std::nullopt;
    // is_number_integer() holds for unsigned numbers too, so those are read first: a handle above
    // INT64_MAX keeps its value, and a negative one gives none.
    if (handle->is_number_unsigned()) return handle->get<std::uint64_t>();
    const auto signed_handle = handle->get<std::int64_t>();
    if (signed_handle < 0) return std::nullopt;
    return static_cast<std::uint64_t>(signed_handle);
}

// An unsigned 16-bit number, or none.
std::optional<std::uint16_t> u16(const Json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    // Read wide and then checked, so 70000 gives none instead of wrapping to 4464.
    const auto n = value.get<std::int64_t>();
    if (n < 0 || n > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(n);
}

std::optional<std::int32_t> i32(const Json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    const auto n = value.get<std::int64_t>();
    if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(n);
}

std::optional<RawKind> kind_of(const Json& description) {
    const Json* kind = lenient::member(description, "kind");
    if (!kind || !kind->is_number_integer()) return std::nullopt;
    const auto n = kind->get<std::int64_t>();
    // The cast below relies on RawKind's values running from 0 to 4 without a gap; a new kind must
    // raise this bound.
    if (n < 0 || n > 4) return std::nullopt;
    return static_cast<RawKind>(n);
}

// The declared buttons of a HID collection, read into its entry and its live device.
void read_capabilities(const Json& description, RawDevice& entry, LiveDevice& live) {
    std::map<std::uint16_t, std::vector<std::uint16_t>> usages; // per page, in order
    if (const Json* list = lenient::member(description, "usages"); list && list->is_array()) {
        for (const Json& pair : *list) {
            if (!pair.is_array() || pair.size() != 2) continue;
            const auto page = u16(pair[0]), usage = u16(pair[1]);
            if (!page || !usage) continue;
            if (std::find(entry.pages.begin(), entry.pages.end(), *page) == entry.pages.end())
                entry.pages.push_back(*page);
            // Repeats are dropped here, so the limit of 32 below counts distinct usages.
            auto& declared = usages[*page];
            if (std::find(declared.begin(), declared.end(), *usage) == declared.end())
                declared.push_back(*usage);
            // The menu pick and menu up, down, left and right buttons of a consumer page.
            if (*page == 0x0C && *usage >= 0x41 && *usage <= 0x45) live.remote_hint = true;
        }
    }
    // A page that declares everything (a consumer page of 0x000-0x3FF) lists none of it.
    for (const auto& [page, declared] : usages) {
        // A page with 32 distinct usages still adds its buttons, one with 33 adds none; it stays
        // in entry.pages, and a hint found above stands.
        if (declared.size() > 32) continue;
        for (auto usage : declared)
            if (auto code = hid_usage_code(page, usage)) live.buttons.insert(std::move(*code));
    }
    // One nonzero id is enough. decode_vendor then takes a report's first byte as its id; with [0]
    // or no list that byte is data.
    if (const Json* ids = lenient::member(description, "reportIds"); ids && ids->is_array())
        entry.report_ids = std::any_of(ids->begin(), ids->end(),
                                       [](const Json& id) { return u16(id).value_or(0) != 0; });
    if (const Json* hat = lenient::member(description, "hat");
        hat && hat->is_array() && hat->size() == 2) {
        // Both limits must be valid, or entry.hat stays empty and decode_hat gives nothing.
        // Diagonals need no code of their own: hat_codes gives two of these four.
        const auto min = i32((*hat)[0]), max = i32((*hat)[1]);
        if (min && max) {
            entry.hat = HatRange{*min, *max};
            for (const char* code : {"hat:up", "hat:down", "hat:left", "hat:right"})
                live.buttons.insert(code);
        }
    }
}

// The name a device goes by when it gives none.
std::string fallback_name(Bus bus, std::uint16_t vendor, std::uint16_t product) {
    if (const KnownRemote* known = known_remote_for_device(vendor, ""))
        return std::string(known->name);
    if (bus == Bus::Usb) return fmt::format("USB device {:04X}:{:04X}", vendor, product);
    return "Bluetooth remote";
}

// Checks the table, reads the description without the lock, then takes it again to insert. The
// mutex isn't recursive, so it must not be held where ignore() is called.
void register_device(RawLayer& layer, std::uint64_t handle, const Json& description) {
    {
        std::lock_guard guard(layer.lock);
        if (layer.devices.contains(handle)) return; // a handle is registered once
    }
    RawDevice entry;
    LiveDevice live;
    // An entry without an id marks the handle as seen: later arrivals of it return at once, and
    // its removal neither counts nor reports.
    const auto ignore = [&] {
        std::lock_guard guard(layer.lock);
        layer.devices.try_emplace(handle, RawDevice{});
    };
    const std::string bus_word = lenient::string_member(description, "bus");
    const auto kind = kind_of(description);
    if ((bus_word != "usb" && bus_word != "bluetooth") || !kind) return ignore();
    const Bus bus = bus_word == "usb" ? Bus::Usb : Bus::Bluetooth;
    entry.kind = *kind;
    const Json* vendor_value = lenient::member(description, "vendor");
    const Json* product_value = lenient::member(description, "product");
    // A missing or malformed vendor or product counts as 0 and doesn't reject the device.
    live.vendor = vendor_value ? u16(*vendor_value).value_or(0) : 0;
    live.product = product_value ? u16(*product_value).value_or(0) : 0;
    live.usb = bus == Bus::Usb;
    live.name = std::string(text::trim(lenient::string_member(description, "name")));
    if (live.name.empty()) live.name = fallback_name(bus, live.vendor, live.product);
    live.id = device_key(bus, live.vendor, live.product, live.name);

    switch (entry.kind) {
    case RawKind::Keyboard:
        break;
    case RawKind::Mouse:
        if (name_is_other_device(live.name)) return ignore();
        break;
    default:
        // Must come before the game pad check, which reads remote_hint. In this branch only a game
        // pad has to look like a remote, by hint, name or known model; consumer and vendor
        // collections pass.
        read_capabilities(description, entry, live);
        if (entry.kind == RawKind::GamePad && !live.remote_hint &&
            !name_suggests_remote(live.name) && !known_remote_for_device(live.vendor, live.name))
            return ignore();
    }
    const std::string path = lenient::string_member(description, "path");
    layer.remotes.log(fmt::format("collection {} kind={} vendor={:04x} product={:04x} name={}",
                                  path, static_cast<int>(entry.kind), live.vendor, live.product,
                                  live.name));
    entry.id = live.id;
    {
        std::lock_guard guard(layer.lock);
        // Another arrival of the handle may have got in since the first check. Its entry stays and
        // this one returns uncounted, so the count matches the entries with that id.
        if (!layer.devices.try_emplace(handle, std::move(entry)).second) return;
        ++layer.handle_counts[live.id];
    }
    // Only a literal true for "startup" keeps the device from being announced; a missing or
    // non-boolean value announces it.
    const Json* startup = lenient::member(description, "startup");
    const bool announce = !(startup && startup->is_boolean() && startup->get<bool>());
    on_device_connected(layer.remotes, std::move(live), announce);
}

void unregister_device(RawLayer& layer, std::uint64_t handle) {
    std::string id;
    {
        std::lock_guard guard(layer.lock);
        auto it = layer.devices.find(handle);
        if (it == layer.devices.end()) return;
        std::optional<std::string> registered = std::move(it->second.id);
        layer.devices.erase(it); // what it held is dropped without releases
        if (!registered) return;
        id = std::move(*registered);
        if (auto count = layer.handle_counts.find(id); count != layer.handle_counts.end()) {
            // With two handles the first removal leaves 1 and returns; the second finds 1, leaves
            // 0 and goes on to the report.
            const std::uint64_t was = count->second;
            count->second = was > 0 ? was - 1 : 0;
            if (was >= 2) return; // another handle of the device is still there
        }
    }
    on_device_removed(layer.remotes, id);
}

} // namespace

void on_device_change(RawLayer& layer, std::string_view description, bool arrived) {
    const auto parsed = json::parse_outside(description);
    if (!parsed || !parsed->is_object()) return;
    const auto handle = handle_of(*parsed);
    if (!handle) return;
    if (arrived)
        register_device(layer, *handle, *parsed);
    else
        unregister_device(layer, *handle);
}

} // namespace vt::remotes
