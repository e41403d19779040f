/*
 * Turns the hub's saved state into JSON text and back, and reads and writes the file that holds
 * it. load_saved passes the bytes to deserialize_saved, which checks each device through
 * read_device and stops at the first error; that error goes to the log and the file is to be
 * renamed aside. save goes the other way, from the in-memory state through serialize_saved to the
 * disk. Callers must not hold saved_lock when they call save, since it takes that lock itself.
 */
#include "companion/saved.h"

#include "companion/secrets.h"
#include "runtime/log.h"
#include "store/save.h"
#include "store/strict_json.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <system_error>

namespace vt::companion {
namespace {

constexpr save::Variant kVariant{save::TempName::Tmp, false};

using Read = tl::expected<Json, std::string>;

// The members of an object in key order, or the array of exactly those values.
tl::expected<std::vector<Json>, std::string>
fields(const Json& v, std::initializer_list<const char*> keys, std::string_view what) {
    // Callers index the result by the key's position. For "enabled" and "devices", both
    // {"devices":[],"enabled":true} and [true,[]] give true at 0 and the empty list at 1. Extra
    // members of an object are ignored, while an array must match in length.
    std::vector<Json> out;
    if (v.is_array()) {
        if (v.size() != keys.size())
            return tl::unexpected(fmt::format("{} has the wrong size", what));
        for (const auto& e : v)
            out.push_back(e);
        return out;
    }
    if (!v.is_object()) return tl::unexpected(fmt::format("{} is not an object", what));
    for (const char* key : keys) {
        auto it = v.find(key);
        if (it == v.end()) return tl::unexpected(fmt::format("{} has no \"{}\"", what, key));
        out.push_back(*it);
    }
    return out;
}

// A stored digest has 64 digits, so it fails the length test and is not hashed a second time on a
// later load.
bool clear_token(std::string_view t) {
    return t.size() == 48 &&
           std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

tl::expected<Device, std::string> read_device(const Json& v) {
    auto f = fields(v, {"id", "name", "token", "added"}, "a device");
    if (!f) return tl::unexpected(f.error());
    const auto& id = (*f)[0];
    const auto& name = (*f)[1];
    const auto& token = (*f)[2];
    const auto& added = (*f)[3];
    if (!id.is_string() || !name.is_string() || !token.is_string())
        return tl::unexpected(std::string("a device has a value that is not text"));
    std::int64_t when = 0;
    // The JSON library counts unsigned numbers as integers too, so the signed case has to rule
    // them out. An unsigned 9223372036854775807 still fits; one more is refused rather than
    // wrapping to a negative time.
    if (added.is_number_integer() && !added.is_number_unsigned())
        when = added.get<std::int64_t>();
    else if (added.is_number_unsigned() &&
             added.get<std::uint64_t>() <=
                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        when = static_cast<std::int64_t>(added.get<std::uint64_t>());
    else
        return tl::unexpected(std::string("a device's \"added\" is not a 64-bit integer"));
    Device d{id.get<std::string>(), name.get<std::string>(), token.get<std::string>(), when};
    if (clear_token(d.token)) d.token = token_digest(d.token);
    return d;
}

} // namespace

tl::expected<Saved, std::string> deserialize_saved(std::string_view text) {
    store::StrictRules rules;
    rules.duplicate_levels = ~std::uint32_t{0};
    auto parsed = store::parse_strict(text, rules);
    if (!parsed) return tl::unexpected(std::string("it is not JSON or names a key twice"));
    auto f = fields(*parsed, {"enabled", "devices"}, "the file");
    if (!f) return tl::unexpected(f.error());
    if (!(*f)[0].is_boolean()) return tl::unexpected(std::string("\"enabled\" is not a boolean"));
    if (!(*f)[1].is_array()) return tl::unexpected(std::string("\"devices\" is not a list"));
    Saved saved;
    saved.enabled = (*f)[0].get<bool>();
    for (const auto& d : (*f)[1]) {
        auto device = read_device(d);
        // One bad device fails the whole text, so load_saved treats the complete file as unusable
        // instead of silently dropping a phone.
        if (!device) return tl::unexpected(device.error());
        saved.devices.push_back(std::move(*device));
    }
    return saved;
}

Json write_device(const Device& device) {
    return Json{
        {"id", device.id}, {"name", device.name}, {"token", device.token}, {"added", device.added}};
}

std::string serialize_saved(const Saved& saved) {
    Json devices = Json::array();
    for (const auto& d : saved.devices)
        devices.push_back(write_device(d));
    Json root{{"enabled", saved.enabled}, {"devices", std::move(devices)}};
    // Invalid UTF-8 in a string becomes the replacement character; the library's default handler
    // would throw instead.
    return root.dump(2, ' ', false, Json::error_handler_t::replace);
}

Loaded load_saved(const std::filesystem::path& file) {
    auto bytes = save::read_file(file);
    // No file at all is an ordinary start: the default state, with unusable left false.
    if (!bytes) {
        std::error_code ec;
        // A file that is there but can't be read is as unusable as one that doesn't parse.
        if (!std::filesystem::exists(file, ec)) return {};
    }
    auto saved = bytes ? deserialize_saved(*bytes)
                       : tl::expected<Saved, std::string>(tl::unexpect, "it can't be read");
    if (saved) return {std::move(*saved), false};
    std::filesystem::path bad = file;
    bad += ".bad";
    std::error_code ec;
    std::filesystem::rename(file, bad, ec);
    log::line("Phone app", fmt::format("companion.json is unusable ({}); kept as {} and "
                                       "the phone app starts switched off",
                                       saved.error(), bad.filename().string()));
    // Starts from a default Saved, so devices read before the error are not kept.
    Loaded out;
    out.saved.enabled = false;
    out.unusable = true;
    return out;
}

bool save(const CompanionHub& hub) {
    // Held through the write, so two saves of this hub can't overlap and leave the older state in
    // the file.
    std::lock_guard lock(hub.saved_lock);
    const bool ok = save::write_file(hub.file, serialize_saved(hub.saved), kVariant);
    if (!ok) log::line("Phone app", "couldn't save companion.json");
    return ok;
}

} // namespace vt::companion
