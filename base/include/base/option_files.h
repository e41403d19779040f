// RetroArch-style option files: key = "value" lines, read leniently, written whole through a
// temporary file and a rename.
#pragma once

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::retro_common {

struct Pair {
    std::string key;
    std::string value;
    bool operator==(const Pair&) const = default;
};
// In file order; a key may occur twice.
using Pairs = std::vector<Pair>;

// The pairs of a file's text (invalid UTF-8 read as U+FFFD; lines split at LF with a CR before
// it dropped; blank lines, lines starting with "#", lines without "=" or with an empty key
// skipped; key and value trimmed at the first "="; one opening and one closing quote taken off
// the value).
Pairs parse_config(std::string_view text);
// The pairs of a file, or nothing when it can't be read (missing, a folder, no access).
std::optional<Pairs> read_config(const std::string& path);

// The first pair with the key gets the value in its place; without one the pair is appended.
void set_pair(Pairs& pairs, std::string_view key, std::string_view value);

// Writes `key = "value"` lines into "<path without extension>.tmp", syncs it and renames it over
// the file, making the folders on the way. A key or value holding CR or LF, or a key holding "="
// or '"' or starting with "#", has no form in the file (it would read back as other pairs): the
// call then fails and writes nothing. A failure leaves the former file as it was.
tl::expected<void, std::string> write_config(const std::string& path, const Pairs& pairs);

} // namespace vt::retro_common
