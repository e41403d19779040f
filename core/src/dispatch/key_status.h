// The reply of a service key's status command ("tmdb.status", "mdblist.status"): whether a key
// is stored and, so the settings page can tell which one, its last four characters. The key
// itself never leaves the core.
#pragma once

#include "runtime/json.h"

#include <optional>
#include <string>

namespace vt::dispatch {

// {"hasKey": false}, or {"hasKey": true, "ending": the key's last 4 code points (all of a
// shorter key)}.
Json key_status(const std::optional<std::string>& key);

} // namespace vt::dispatch
