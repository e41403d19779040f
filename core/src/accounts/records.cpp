/*
 * Writes the account states, device codes and credentials as JSON, and reads device codes and
 * credentials back. Two tables tie each JSON name to a member of the struct, and the same table
 * serves writing and reading, so the two cannot drift apart. The order of a table counts too,
 * because a list is read by position. Text first passes a strict parse that refuses repeated
 * fields, then goes through the same reader as a value already parsed. The first problem ends a
 * read and comes back as a message, never as a half-filled record.
 */
#include "accounts/records.h"

#include "store/strict_json.h"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <type_traits>
#include <variant>

namespace vt::accounts {
namespace {

using Failure = tl::unexpected<std::string>;
using OptText = std::optional<std::string>;

// How the reader names a value it did not expect.
std::string found(const Json& v) {
    // The message shows the value itself for booleans, numbers and strings, but only the kind for
    // lists and objects, which could be long.
    switch (v.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return fmt::format("integer `{}`", v.dump());
    case Json::value_t::number_float:
        return fmt::format("floating point `{}`", v.dump());
    case Json::value_t::string:
        return "string " + v.dump();
    case Json::value_t::array:
        return "sequence";
    default:
        return "map";
    }
}

// A null read into a bool gives "invalid type: null, expected a boolean".
Failure wrong(const Json& v, std::string_view expected) {
    return Failure(fmt::format("invalid type: {}, expected {}", found(v), expected));
}

// Reads one value into a field of the record, by the field's type.
template <class T> tl::expected<void, std::string> read_value(T& field, const Json& v) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) return wrong(v, "a string");
        field = v.get<std::string>();
    } else if constexpr (std::is_same_v<T, OptText>) {
        // Optional text is the one type that accepts null, which empties the field; for the other
        // types null is a wrong type.
        if (v.is_null())
            field.reset();
        else if (v.is_string())
            field = v.get<std::string>();
        else
            return wrong(v, "a string");
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean()) return wrong(v, "a boolean");
        field = v.get<bool>();
    } else {
        // Unsigned has to be tested first, because is_number_integer is true for unsigned values
        // too. Without this branch 9223372036854775808, one past the largest i64, would be
        // converted without a range check.
        if (v.is_number_unsigned()) {
            auto n = v.get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Failure(fmt::format("invalid value: integer `{}`, expected i64", n));
            field = static_cast<std::int64_t>(n);
        } else if (v.is_number_integer()) {
            // What is left here is negative and already held as a signed 64-bit value, so it needs
            // no range check.
            field = v.get<std::int64_t>();
        } else {
            // Floating point numbers end up here as well: 5.0 is refused, not rounded.
            return wrong(v, "i64");
        }
    }
    return {};
}

// These are the four types read_value can fill. A member of another type needs a branch there and
// an entry here.
template <class R>
using Member = std::variant<std::string R::*, OptText R::*, bool R::*, std::int64_t R::*>;

// required matters only when an object is read; for a list the length test in read_fields decides.
template <class R> struct Field {
    const char* name;
    Member<R> member;
    bool required;
};

// The position in this table is the position in a list, so moving an entry changes how lists are
// read. The size 8 is also fixed in the signatures, the seen array and the length message below.
const std::array<Field<DeviceCode>, 8> kDeviceCode{{
    {"provider", &DeviceCode::provider, true},
    {"userCode", &DeviceCode::userCode, true},
    {"verifyUrl", &DeviceCode::verifyUrl, true},
    {"qrUrl", &DeviceCode::qrUrl, true},
    {"deviceCode", &DeviceCode::deviceCode, true},
    {"check", &DeviceCode::check, false},
    {"intervalSeconds", &DeviceCode::intervalSeconds, true},
    {"expiresAt", &DeviceCode::expiresAt, true},
}};

// Nothing is required, so both {} and [] read as a credential with its default values.
const std::array<Field<Credential>, 8> kCredential{{
    {"token", &Credential::token, false},
    {"clientId", &Credential::clientId, false},
    {"clientSecret", &Credential::clientSecret, false},
    {"refreshToken", &Credential::refreshToken, false},
    {"expiresAt", &Credential::expiresAt, false},
    {"username", &Credential::username, false},
    {"premium", &Credential::premium, false},
    {"premiumUntil", &Credential::premiumUntil, false},
}};

template <class R>
tl::expected<void, std::string> read_field(R& r, const Field<R>& f, const Json& v) {
    // The table holds pointers to members of different types; the visit brings back the real type,
    // by which read_value picks its branch.
    return std::visit([&](auto member) { return read_value(r.*member, v); }, f.member);
}

// Every name in the table is written: an empty optional text becomes null instead of being left
// out, so a required one is still found when the object is read back.
template <class R> Json write_fields(const R& r, const std::array<Field<R>, 8>& fields) {
    Json o = Json::object();
    for (auto& f : fields)
        std::visit(
            [&](auto member) {
                const auto& v = r.*member;
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, OptText>)
                    o[f.name] = json::or_null(v);
                else
                    o[f.name] = v;
            },
            f.member);
    return o;
}

// Reads an object by key or a list by position; `exact` lists must hold all eight values.
template <class R>
tl::expected<R, std::string> read_fields(const Json& value, const std::array<Field<R>, 8>& fields,
                                         std::string_view what, bool exact) {
    R r{};
    if (value.is_array()) {
        // With exact, seven or nine values both fail. Without it a shorter list is accepted and
        // the rest keep their defaults: two values fill the first two entries of the table. Nine
        // always fail, which also keeps fields[i] within bounds.
        bool fits = exact ? value.size() == fields.size() : value.size() <= fields.size();
        if (!fits)
            return Failure(
                fmt::format("invalid length {}, expected {} with 8 elements", value.size(), what));
        for (std::size_t i = 0; i < value.size(); ++i)
            if (auto ok = read_field(r, fields[i], value[i]); !ok) return Failure(ok.error());
        return r;
    }
    if (!value.is_object()) return wrong(value, what);
    std::array<bool, 8> seen{};
    // A name that is not in the table is passed over without an error, so extra members do no
    // harm.
    for (auto& [name, v] : value.items())
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (name == fields[i].name) {
                if (auto ok = read_field(r, fields[i], v); !ok) return Failure(ok.error());
                // This records that the name was there, not that it had a value: a null in an
                // optional text counts as present.
                seen[i] = true;
            }
    // This runs after all values were read, so a wrong value is reported before a missing field.
    // Of several missing fields the first in table order is named.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].required && !seen[i])
            return Failure(fmt::format("missing field `{}`", fields[i].name));
    return r;
}

template <class R>
tl::expected<Json, std::string> parse_record_text(std::string_view text,
                                                  const std::array<Field<R>, 8>& fields) {
    store::StrictRules rules;
    rules.duplicate_levels = 1u << 1;
    // A parsed object keeps one value for each name, so read_fields could not notice a repeat; it
    // has to be refused during the parse. Names outside the table may repeat, since their values
    // are not used.
    rules.refuse_duplicate = [&fields](std::string_view name) {
        for (auto& f : fields)
            if (name == f.name) return true;
        return false;
    };
    return store::parse_strict(text, rules);
}

} // namespace

Json write_link_state(const std::optional<LinkState>& s) {
    // No link is written as null, so the "link" key stays in the state and a reader can tell that
    // the link is gone.
    if (!s) return nullptr;
    Json o = Json::object();
    o["userCode"] = s->userCode;
    o["url"] = s->url;
    o["expiresAt"] = s->expiresAt;
    o["error"] = json::or_null(s->error);
    return o;
}

// PlenwickSync hands this function to its published state as the writer, so these names are what
// the "plenwick" event carries. Each key is written every time, with null for an absent text.
Json write_plenwick_state(const PlenwickState& s) {
    Json o = Json::object();
    o["signedIn"] = s.signedIn;
    o["name"] = json::or_null(s.name);
    o["email"] = json::or_null(s.email);
    o["lastSync"] = s.lastSync;
    o["syncing"] = s.syncing;
    o["error"] = json::or_null(s.error);
    o["link"] = write_link_state(s.link);
    return o;
}

Json write_stremio_state(const StremioState& s) {
    Json o = Json::object();
    o["connected"] = s.connected;
    o["email"] = json::or_null(s.email);
    o["lastSync"] = s.lastSync;
    o["busy"] = s.busy;
    o["error"] = json::or_null(s.error);
    o["message"] = json::or_null(s.message);
    return o;
}

Json write_device_code(const DeviceCode& c) {
    return write_fields(c, kDeviceCode);
}
Json write_credential(const Credential& c) {
    return write_fields(c, kCredential);
}

// A device code given as a list must be complete, while a credential may be cut short, in line
// with the required marks of their tables.
tl::expected<DeviceCode, std::string> read_device_code(const Json& value) {
    return read_fields(value, kDeviceCode, "struct DeviceCode", true);
}

tl::expected<Credential, std::string> read_credential(const Json& value) {
    return read_fields(value, kCredential, "struct Credential", false);
}

tl::expected<DeviceCode, std::string> read_device_code_text(std::string_view text) {
    // and_then runs the reader only when the parse succeeded; otherwise the parser's message is
    // returned unchanged.
    return parse_record_text(text, kDeviceCode).and_then([](const Json& v) {
        return read_device_code(v);
    });
}

tl::expected<Credential, std::string> read_credential_text(std::string_view text) {
    return parse_record_text(text, kCredential).and_then([](const Json& v) {
        return read_credential(v);
    });
}

} // namespace vt::accounts
