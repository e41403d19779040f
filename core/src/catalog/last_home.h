// The last home a profile was shown, kept in the cache folder so that the next start shows it
// at once while the fresh one loads (its posters then come from the image cache). The file holds
// {"profile": id, "kids": flag, "rows": [rows as the "home" state writes them]}.
#pragma once

#include "runtime/json.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vt::last_home {

// The rows saved for this profile with this kids flag; none when the file is missing, can't be
// read, or was written for another profile or flag (a profile that became a kids profile never
// sees the posters it saw before).
std::optional<Json> load(const std::filesystem::path& file, std::string_view profile_id, bool kids);

// Writes the rows (a JSON array) over the file through the one save routine.
void save(const std::filesystem::path& file, std::string_view profile_id, bool kids,
          const Json& rows);

} // namespace vt::last_home
