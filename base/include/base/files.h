// Whole-file reads and the text of an operating-system error, as the retro formats report them.
// No read here throws: every failure, a folder at the path included, comes back as a value.
#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vt::retro_common {

// "No such file or directory (os error 2)": the system's description, then the code.
std::string os_error_text(int code);

// The file's bytes, or the error's text; a folder fails like an unreadable file.
tl::expected<std::string, std::string> read_file(const std::string& path);

// The file's bytes in one buffer made at the size the file has when opened and read straight
// into it (a file that grows meanwhile is still read to its end); otherwise the errno of the
// failure: ENOENT for a missing file, EISDIR for a folder, EFBIG for a file of more than
// most_bytes (refused before anything is read), ENOMEM when the buffer can't be had.
tl::expected<std::vector<std::uint8_t>, int>
read_bytes(const std::string& path,
           std::uint64_t most_bytes = std::numeric_limits<std::uint64_t>::max());

} // namespace vt::retro_common
