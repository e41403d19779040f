// "companion.json": the enabled flag and the paired phones. Written with a two-space indent,
// keys "enabled", "devices" and per device "id", "name", "token", "added"; only the digest of
// a phone's token is ever written.
#pragma once

#include "companion/hub.h"

#include <tl/expected.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace vt::companion {

// The file's text read strictly: both keys required, every device with all four, a key given
// twice refused, "enabled" a boolean, "added" an integer of 64 bits; the array forms
// [enabled, devices] and [id, name, token, added] taken too. A token of 48 hex digits is a
// clear token from an older file and is replaced by its digest. The failure says why, without
// quoting the file.
tl::expected<Saved, std::string> deserialize_saved(std::string_view text);

Json write_device(const Device& device);
std::string serialize_saved(const Saved& saved);

// What start-up makes of the file: the saved state, and whether a file was there but unusable
// (it is then moved to "companion.json.bad" and the companion starts switched off).
struct Loaded {
    Saved saved;
    bool unusable = false;
};
Loaded load_saved(const std::filesystem::path& file);

// Writes the hub's saved state ("companion.tmp", then a rename), holding the saved lock
// throughout; a failure is logged and the in-memory state stays. True when it reached the file.
bool save(const CompanionHub& hub);

} // namespace vt::companion
