// Picture addresses of a game on the thumbnail repositories' raw-file host, and the start of
// the loading of the repositories' name lists.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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

// Starts loading the name lists the library's repositories lack. Until the client is handed
// over it does nothing; the loading itself is not built yet, so entries keep their own names.
void spawn_thumbnail_fetch(const std::shared_ptr<RetroState>& state);

} // namespace vt::retro
