// Where a download goes: the folder, the file's base name from the title, the extension from
// the link, the first free path and the partial file beside it. Names fit Linux: at most 255
// bytes with ".part", cut on a UTF-8 boundary, and always directly inside the folder.
#pragma once

#include "runtime/json.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vt::downloads {

namespace fs = std::filesystem;

// The longest a name may be on Linux file systems, in bytes.
inline constexpr std::size_t kMaxNameBytes = 255;

// The downloads folder: the trimmed setting "downloadFolder" when it holds something, else the
// XDG videos folder (user-dirs.dirs, else $HOME/Videos) joined with "Vantrel".
fs::path folder(std::string_view configured);

// Each of < > : " / \ | ? * and each control character (U+0000-001F, U+007F-009F) as a space.
std::string blank_unsafe_chars(std::string_view text);
// A title made fit for a file name: unsafe characters blanked, white space collapsed, trailing
// dots and spaces cut, "Video" when nothing is left, at most 150 characters.
std::string safe_name(std::string_view text);

// The base name in two parts: the cleaned title, and what follows it (" - S01E05" for an
// episode id "x:1:5", " (2019)" from "releaseInfo", else nothing), which no cut touches.
struct BaseName {
    std::string title;
    std::string suffix;
    std::string text() const { return title + suffix; }
};
BaseName base_name(const Json& meta, std::string_view video_id);

// The first of .mkv .mp4 .m4v .avi .webm .mov .ts .wmv that the link ends with before its
// query or fragment (letter case ignored); ".mkv" when none does.
std::string_view extension_for(std::string_view url);

// The longest prefix of text of at most max_bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// The first candidate folder/<title><suffix><ext>, then "<title><suffix> (k)<ext>" for k = 2,
// 3, …, that taken() refuses; the title is cut so that the name with ".part" fits 255 bytes.
fs::path free_path(const fs::path& folder, const BaseName& base, std::string_view extension,
                   const std::function<bool(const fs::path&)>& taken);

// The partial file: the extension followed by ".part" ("mkv.part" when there is none).
fs::path part_path(const fs::path& final_path);

} // namespace vt::downloads
