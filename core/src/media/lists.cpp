/*
 * Indexes JSON entries by their series id, and converts player kinds to and from text through one
 * shared table.
 */
#include "media/lists.h"

#include "dispatch/args.h"

#include <array>
#include <utility>

namespace vt::media {
namespace {

// A new PlayerKind needs a row here and a larger count; without its row player_kind_text returns
// an empty view.
constexpr std::array<std::pair<std::string_view, PlayerKind>, 4> kPlayerKinds{{
    {"vlc", PlayerKind::Vlc},
    {"mpv", PlayerKind::Mpv},
    {"mpc", PlayerKind::Mpc},
    {"custom", PlayerKind::Custom},
}};

} // namespace

std::string upcoming_series_key(const Json& entry) {
    if (!entry.is_object()) return {};
    auto media = entry.find("media");
    if (media == entry.end() || !media->is_object()) return {};
    auto id = media->find("id");
    if (id == media->end()) return {};
    return lenient::value_text(*id).value_or("");
}

std::unordered_map<std::string, Json> index_upcoming(const std::vector<Json>& cached) {
    std::unordered_map<std::string, Json> index;
    // Overwriting makes the later entry win: ids "a", "b", "a" leave two entries, with "a" holding
    // the third.
    for (auto& entry : cached)
        index.insert_or_assign(upcoming_series_key(entry), entry);
    return index;
}

std::optional<PlayerKind> parse_player_kind(std::string_view text) {
    for (auto& [name, kind] : kPlayerKinds)
        if (name == text) return kind;
    return std::nullopt;
}

std::string_view player_kind_text(PlayerKind kind) {
    for (auto& [name, k] : kPlayerKinds)
        if (k == kind) return name;
    return {};
}

} // namespace vt::media
