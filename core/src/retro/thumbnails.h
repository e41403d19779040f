// Picture addresses of a game on the thumbnail repositories' raw-file host, and the start of
// the loading of the repositories' name lists.
#pragma once

#include "runtime/json.h"

#include <cstdint>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::retro {

struct RetroState;

inline constexpr std::string_view kBoxarts = "Named_Boxarts";
inline constexpr std::string_view kSnaps = "Named_Snaps";
inline constexpr std::string_view kTitles = "Named_Titles";

// & * / : ` < > ? \ | and the double quote become "_"; nothing else changes.
std::string clean_thumbnail_name(std::string_view name);
// Letters, digits and ! ' ( ) - . _ ~ stay; every other byte becomes %XX (upper-case hex).
std::string percent_encode(std::string_view text);
std::string percent_encode_text(std::string_view text);
// host/libretro-thumbnails/<repository>/master/<kind>/<encoded name>.png, host from the
// THUMBNAILS address.
std::string thumbnail_url(std::string_view database_name, std::string_view kind,
                          std::string_view name);
// The same below a host already read (a library's worth of addresses reads it once).
std::string thumbnail_host();
std::string thumbnail_url_at(std::string_view host, std::string_view database_name,
                             std::string_view kind, std::string_view name);

// A repository listing's entry "Named_Boxarts/<name>.png" gives <name>; anything else nothing.
std::optional<std::string> thumbnail_name_from_path(const Json& entry);
// The box-art names of a git-trees listing; none when it isn't JSON or has no "tree" list.
std::optional<std::vector<std::string>> thumbnail_names_from_listing(std::string_view body);

// A name list younger than this (whole seconds since its last change) is used without asking.
inline constexpr std::int64_t kNameListFreshSeconds = 604'800;

// Starts loading the name lists of the library's repositories that are neither indexed nor being
// loaded: one thread, the repositories one after another, each list cached for 7 days in
// "thumbs-<repository>.json". Until the client is handed over it does nothing.
void spawn_thumbnail_fetch(const std::shared_ptr<RetroState>& state);

// The thread's work, on the calling thread: loads and indexes each repository's names, warms
// the new indexes' matches for the library's games, then posts "retro".
void fetch_thumbnails(const std::shared_ptr<RetroState>& state,
                      std::vector<std::string> repositories);

} // namespace vt::retro
