// Profiles and PINs: the profile records, the list with its built-in default profile, the
// current profile and the PIN digest. The preference that names the current profile is read
// and written by the callers; these functions work on the record store alone.
#pragma once

#include "media/records.h"
#include "store/record_store.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::profiles {

using media::Profile;

inline constexpr const char* no_such_profile = "There is no profile with that id.";

Profile default_profile();

// The profile of one record value; nothing when the value is no object.
std::optional<Profile> read_profile(std::string id, const Json& value);

// Every stored profile, sorted by lower-cased name (ties by id); the built-in profile when none.
std::vector<Profile> profiles(store::RecordStore& records);
// The listed profile whose id is `preferred`, else the first one.
Profile current_profile(store::RecordStore& records, const std::string& preferred);
Profile pick_current(const std::vector<Profile>& list, const std::string& preferred);

// SHA-256 of "tolsaribu-wox:" + id + ":" + trimmed PIN, as 64 lower-case hex digits.
std::string pin_digest(std::string_view profile_id, std::string_view pin);
// Exactly four ASCII digits.
bool is_pin(std::string_view trimmed);

// Stores a new profile (and the built-in one beside it when it was never stored); its id.
std::string add_profile(store::RecordStore& records, std::string_view name, bool kids);
// The PIN test of selecting id while `current` is current; the caller then stores the preference.
tl::expected<void, std::string> check_select(store::RecordStore& records, const Profile& current,
                                             const std::string& id, std::optional<std::string> pin);
tl::expected<void, std::string> set_profile_pin(store::RecordStore& records, const Profile& current,
                                                const std::string& id, std::string_view pin);
// The id that becomes current when `removed` was current, or nothing when nothing changes.
// Removing the last profile does nothing.
std::optional<std::string> remove_profile(store::RecordStore& records, const std::string& id,
                                          const std::string& preferred);
tl::expected<void, std::string> rename_profile(store::RecordStore& records, const std::string& id,
                                               std::string_view name);
tl::expected<void, std::string> set_kids(store::RecordStore& records, const Profile& current,
                                         const std::string& id, bool kids);

} // namespace vt::profiles
