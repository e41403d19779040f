// Whole-file reads and the text of an operating-system error, as the retro formats report them.
#pragma once

#include <tl/expected.hpp>

#include <string>

namespace vt::retro_common {

// "No such file or directory (os error 2)": the system's description, then the code.
std::string os_error_text(int code);

// The file's bytes, or the error's text; a folder fails like an unreadable file.
tl::expected<std::string, std::string> read_file(const std::string& path);

} // namespace vt::retro_common
