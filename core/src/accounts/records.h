// The records of the user's accounts and services: their JSON forms (every key always written,
// in a fixed order) and the readers of the two that come back from JSON.
#pragma once

#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::accounts {

struct LinkState {
    std::string userCode;
    std::string url;
    std::int64_t expiresAt = 0;
    std::optional<std::string> error;
};

struct PlenwickState {
    bool signedIn = false;
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::int64_t lastSync = 0;
    bool syncing = false;
    std::optional<std::string> error;
    std::optional<LinkState> link;
};

struct StremioState {
    bool connected = false;
    std::optional<std::string> email;
    std::int64_t lastSync = 0;
    bool busy = false;
    std::optional<std::string> error;
    std::optional<std::string> message;
};

struct DeviceCode {
    std::string provider;
    std::string userCode;
    std::string verifyUrl;
    std::string qrUrl;
    std::string deviceCode;
    std::optional<std::string> check;
    std::int64_t intervalSeconds = 0;
    std::int64_t expiresAt = 0;
    bool operator==(const DeviceCode&) const = default;
};

// One debrid service's stored sign-in (never sent to the interface).
struct Credential {
    std::string token;
    std::optional<std::string> clientId;
    std::optional<std::string> clientSecret;
    std::optional<std::string> refreshToken;
    std::int64_t expiresAt = 0;
    std::optional<std::string> username;
    bool premium = true;
    std::int64_t premiumUntil = 0;
    bool operator==(const Credential&) const = default;
};

Json write_plenwick_state(const PlenwickState& s);
Json write_stremio_state(const StremioState& s);
Json write_link_state(const std::optional<LinkState>& s);
Json write_device_code(const DeviceCode& c);
Json write_credential(const Credential& c);

// An object, or a list of the eight values in key order. Failures read like
// "missing field `qrUrl`" or "invalid type: string \"5\", expected i64".
tl::expected<DeviceCode, std::string> read_device_code(const Json& value);
// Every key may be missing (premium then is true); a list of the values in key order is accepted.
tl::expected<Credential, std::string> read_credential(const Json& value);

// The same from JSON text, where a key given twice fails with "duplicate field `key`".
tl::expected<DeviceCode, std::string> read_device_code_text(std::string_view text);
tl::expected<Credential, std::string> read_credential_text(std::string_view text);

} // namespace vt::accounts
