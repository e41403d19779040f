// SHA-256 as lower-case hex: of a text (cache file names, ids, PIN hashes) and of a file (the
// check of a downloaded update).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vt::digest {

// The 64 hex digits of the SHA-256 of bytes.
std::string sha256_hex(std::string_view bytes);

// The same of a file's content, read in pieces; nullopt when it can't be read to its end.
std::optional<std::string> sha256_file_hex(const std::filesystem::path& path);

} // namespace vt::digest
