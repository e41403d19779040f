// "collections.import": a collections file by link or pasted text, stored as a pack of the
// current profile.
#pragma once

#include "collections/sources.h"
#include "runtime/json.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vt::collections {

inline constexpr std::size_t kMaxFileBytes = 2'000'000;

inline constexpr std::string_view kNotAnInput =
    "Paste a link to a collections file (https://\u2026), or the file's text.";
inline constexpr std::string_view kTooBig = "That file is too big.";
inline constexpr std::string_view kNotJson = "That link isn't a collections file.";
inline constexpr std::string_view kDefaultPackName = "Imported collections";

// The reply {"name", "folders"}, or the sentence of what stopped the import (nothing stored).
awaitable<Outcome> handle_import(Services services, std::string input);

// "p" and the lower-case hexadecimal SHA-256 of the text.
std::string pack_id_of(std::string_view text);

} // namespace vt::collections
