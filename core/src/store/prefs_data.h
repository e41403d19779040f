// The device-local preferences record and its file form "prefs.json": 24 keys in a fixed order,
// read strictly and written pretty with a two-space indent.
#pragma once

#include "store/strict_json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::store {

// Members in file order. Open values (Json) are null when they hold nothing.
struct PrefsData {
    std::optional<std::string> plenwick_token;
    std::optional<std::string> plenwick_name;
    std::optional<std::string> plenwick_email;
    bool plenwick_first_sync = false;
    std::int64_t plenwick_last_sync = 0;
    Json upcoming_cache;  // array of upcoming episodes, or null
    Json debrid_accounts; // object from debrid service id to its credential, or null
    std::optional<std::string> stremio_auth;
    std::optional<std::string> stremio_email;
    std::vector<std::string> stremio_snapshot;
    std::map<std::string, std::vector<std::string>> stremio_snapshots;
    std::int64_t stremio_last_sync = 0;
    std::string profile = "default";
    bool ambient_enabled = true;
    std::int32_t ambient_timeout = 5;
    Json player;
    Json trakt;
    Json simkl;
    Json iptv;
    std::optional<std::string> gemini_key;
    Json link_cache;
    Json kids_ratings;
    Json subtitle_choice;
    Json last_source;

    bool operator==(const PrefsData&) const = default;
};

PrefsData default_prefs();
tl::expected<PrefsData, std::string> read_prefs(std::string_view bytes);
std::string write_prefs(const PrefsData& record);

// The two steps every change of an open value uses. Setting turns a value that is not an object
// into an empty one first; an existing key keeps its place. Removing moves the object's last key
// into the removed one's place.
void set_pref_key(Json& pref, const std::string& key, Json value);
void remove_pref_key(Json& pref, std::string_view key);

} // namespace vt::store
