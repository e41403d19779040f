// JSON forms of feature records: the index of the cached upcoming episodes and the outside
// player's kind.
#pragma once

#include "media/records.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vt::media {

// The series an upcoming episode belongs to: the text of "id" in its "media", else "".
std::string upcoming_series_key(const Json& entry);
// One entry per series, the one stored last; entries without a series share the key "".
std::unordered_map<std::string, Json> index_upcoming(const std::vector<Json>& cached);

enum class PlayerKind { Vlc, Mpv, Mpc, Custom };
// Compared whole and case-sensitively: "vlc", "mpv", "mpc", "custom"; anything else is none.
std::optional<PlayerKind> parse_player_kind(std::string_view text);
std::string_view player_kind_text(PlayerKind kind);

} // namespace vt::media
