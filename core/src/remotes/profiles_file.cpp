/*
 * Turns the map of device profiles into the text of the remotes file and back. Writing lays the
 * text out by hand in a fixed key order. Reading parses under strict rules, then takes each
 * profile apart field by field; the first error travels up as a message and rejects the whole
 * file, so a caller never gets part of the profiles. Reading also accepts a list in place of the
 * document object or of a profile, with values told apart by position, a form the writer doesn't
 * produce.
 */
#include "remotes/profiles_file.h"

#include "runtime/json.h"
#include "store/strict_json.h"

#include <array>
#include <limits>

namespace vt::remotes {
namespace {

using Rejected = tl::unexpected<std::string>;

// The order is part of the format: read_field switches on the index, and a profile given as a list
// is read by it. Moving a key here means moving its case there, and changes what such lists mean.
constexpr std::array<std::string_view, 7> kProfileKeys = {"name",   "vendor",   "product", "bus",
                                                          "remote", "mappings", "seen"};

// One test serves both checked levels, so the document's "devices" stands beside the profile keys.
bool known_key(std::string_view name) {
    if (name == "devices") return true;
    for (auto key : kProfileKeys)
        if (key == name) return true;
    return false;
}

// The document is level 1 (object or array), the devices object level 2, each profile level 3:
// a known key given twice at levels 1 and 3 rejects the file; device ids and codes may repeat.
const store::StrictRules& rules() {
    // Bit n of the mask stands for level n: 2 + 8 = 10 picks levels 1 and 3.
    static const store::StrictRules r{.max_depth = store::kStoreFileDepth,
                                      .duplicate_levels = (1u << 1) | (1u << 3),
                                      .refuse_duplicate = known_key};
    return r;
}

// Takes whole numbers held as unsigned or signed: 65535 passes, while 65536, -1 and 1.0 are
// refused. The range is checked before the narrowing cast, which would otherwise turn 65536 into
// 0.
tl::expected<std::uint16_t, std::string> id_number(const Json& v, std::string_view key) {
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= 0xFFFF)
        return std::uint16_t(v.get<std::uint64_t>());
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 0xFFFF)
        return std::uint16_t(v.get<std::int64_t>());
    return Rejected(std::string(key) + " is not a number from 0 to 65535");
}

// Fills field i (in the order of kProfileKeys) of p from v.
tl::expected<void, std::string> read_field(std::size_t i, const Json& v, Profile& p) {
    switch (i) {
    case 0:
        if (!v.is_string()) return Rejected("name is not a text");
        p.name = v.get<std::string>();
        return {};
    case 1:
    case 2: {
        auto n = id_number(v, kProfileKeys[i]);
        if (!n) return Rejected(n.error());
        (i == 1 ? p.vendor : p.product) = *n;
        return {};
    }
    case 3:
        if (!v.is_string()) return Rejected("bus is not a text");
        p.bus = v.get<std::string>();
        return {};
    case 4:
        // Null means the same as a missing key: no choice is stored. That keeps it apart from an
        // explicit false.
        if (v.is_null())
            p.remote.reset();
        else if (v.is_boolean())
            p.remote = v.get<bool>();
        else
            return Rejected("remote is not true, false or null");
        return {};
    case 5:
        if (!v.is_object()) return Rejected("mappings is not an object");
        for (const auto& [code, action] : v.items()) {
            if (!action.is_string()) return Rejected("a mapping is not a text");
            p.mappings[code] = action.get<std::string>();
        }
        return {};
    default:
        if (!v.is_array()) return Rejected("seen is not a list");
        for (const auto& code : v) {
            if (!code.is_string()) return Rejected("a seen code is not a text");
            p.seen.insert(code.get<std::string>());
        }
        return {};
    }
}

// Only the name is required. A shorter list leaves the later fields at their defaults, so ["Box",
// 5] sets name and vendor alone; an eighth value is refused.
tl::expected<Profile, std::string> read_profile(const Json& v) {
    Profile p;
    if (v.is_array()) {
        if (v.empty()) return Rejected("a profile has no name");
        if (v.size() > kProfileKeys.size()) return Rejected("a profile has too many values");
        for (std::size_t i = 0; i < v.size(); ++i)
            if (auto ok = read_field(i, v[i], p); !ok) return Rejected(ok.error());
        return p;
    }
    if (!v.is_object()) return Rejected("a profile is not an object");
    if (!v.contains("name")) return Rejected("a profile has no name");
    // Goes through the known keys rather than the object's own, so a key outside the table is
    // passed over here without an error.
    for (std::size_t i = 0; i < kProfileKeys.size(); ++i) {
        auto it = v.find(kProfileKeys[i]);
        if (it == v.end()) continue;
        if (auto ok = read_field(i, *it, p); !ok) return Rejected(ok.error());
    }
    return p;
}

} // namespace

// The pointers must not be null and must stay valid during the call. Devices come out in the map's
// id order.
std::string serialize_remotes_file(const std::map<std::string, const Profile*>& profiles) {
    // Written as text, laid out as nlohmann's dump(2) lays it out: a DOM built only to be dumped
    // was most of a save's cost. Texts read from devices are valid UTF-8 already; anything else
    // is replaced, not refused, so one odd name never stops the whole file from being written.
    std::string out;
    // Room for about 1 KB a profile, to spare regrowth; longer texts still fit.
    out.reserve(64 + profiles.size() * 1024);
    out += "{\n  \"devices\": {";
    // The separator starts as a bare line break and gains its comma after the first entry, so no
    // comma trails the last one. The lists inside a profile do the same.
    const char* device_comma = "\n";
    for (const auto& [id, p] : profiles) {
        out += device_comma;
        device_comma = ",\n";
        out += "    ";
        json::append_string(out, id);
        out += ": {\n      \"name\": ";
        json::append_string(out, p->name);
        out += ",\n      \"vendor\": ";
        out += std::to_string(p->vendor);
        out += ",\n      \"product\": ";
        out += std::to_string(p->product);
        out += ",\n      \"bus\": ";
        json::append_string(out, p->bus);
        // Left out when unset, which reads back as unset.
        if (p->remote) {
            out += ",\n      \"remote\": ";
            json::append_bool(out, *p->remote);
        }
        out += ",\n      \"mappings\": {";
        const char* comma = "\n";
        for (const auto& [code, action] : p->mappings) {
            out += comma;
            comma = ",\n";
            out += "        ";
            json::append_string(out, code);
            out += ": ";
            json::append_string(out, action);
        }
        // An empty object closes on the same line as "{}", as dump(2) writes it; a filled one
        // closes on its own line.
        out += p->mappings.empty() ? "}" : "\n      }";
        out += ",\n      \"seen\": [";
        comma = "\n";
        for (const auto& code : p->seen) {
            out += comma;
            comma = ",\n";
            out += "        ";
            json::append_string(out, code);
        }
        out += p->seen.empty() ? "]" : "\n      ]";
        out += "\n    }";
    }
    out += profiles.empty() ? "}" : "\n  }";
    out += "\n}";
    return out;
}

tl::expected<std::map<std::string, Profile>, std::string>
deserialize_remotes_file(std::string_view text) {
    auto parsed = store::parse_strict(text, rules());
    if (!parsed) return Rejected(parsed.error());
    // Stays null when the document has no devices, as with {} or []; that is a valid file without
    // profiles, not an error.
    const Json* devices = nullptr;
    if (parsed->is_object()) {
        if (auto it = parsed->find("devices"); it != parsed->end()) devices = &*it;
    } else if (parsed->is_array()) {
        if (parsed->size() > 1) return Rejected("the list holds more than the devices");
        if (!parsed->empty()) devices = &(*parsed)[0];
    } else {
        return Rejected("the file is neither an object nor a list");
    }
    std::map<std::string, Profile> out;
    if (!devices) return out;
    if (!devices->is_object()) return Rejected("devices is not an object");
    for (const auto& [id, value] : devices->items()) {
        auto profile = read_profile(value);
        // One bad profile ends the reading, and the profiles gathered so far are dropped with it.
        if (!profile) return Rejected(profile.error());
        out[id] = std::move(*profile);
    }
    return out;
}

} // namespace vt::remotes
