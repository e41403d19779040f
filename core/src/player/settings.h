// The player and interface settings the core owns: 30 keys with their defaults and allowed
// values. The user's changes live in the preference "player" (only keys ever set, in the order
// first set, beside the extras' internal "_" lists); every read merges them over the defaults,
// so the settings object always holds the 30 keys in table order. Saved values that are unknown
// or no longer valid stay in the file and read as the default.
//
// Every touch of "player" is one hold of the preferences lock; merging and posting happen
// outside it.
#pragma once

#include "runtime/json.h"

#include <tl/expected.hpp>

#include <string>
#include <string_view>

namespace vt::store {
struct PrefsStore;
}

namespace vt::player::player_settings {

// The 30 keys with their defaults, in table order.
Json default_settings();

// Whether value may stand under key: a key of the table, and a value its rule allows (ranges,
// fixed texts, the audio language) or, for the other keys, of its default's JSON kind.
bool validate_setting(std::string_view key, const Json& value);

// A copy of the preference "player" as it stands.
Json saved_settings(store::PrefsStore& prefs);

// The defaults with every valid saved value put in its key's place.
Json current_settings(store::PrefsStore& prefs);

// The key's current value; null for a key outside the table.
Json get_setting(store::PrefsStore& prefs, std::string_view key);

// Writes value under key in "player" (a new key goes last) and saves the preferences.
void store_setting(store::PrefsStore& prefs, const std::string& key, Json value);

// Validates, stores and posts "playerSettings" (only when its text changed). Fails with "<key>
// can't be set to <value as compact JSON>" and then changes nothing.
tl::expected<void, std::string> set_setting(store::PrefsStore& prefs, const std::string& key,
                                            const Json& value);

} // namespace vt::player::player_settings
