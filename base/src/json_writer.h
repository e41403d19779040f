// The compact JSON writer of the launch file and the pipe messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vt::retro_common::json {

// A JSON string: \" \\ \b \f \n \r \t, \u00xx (lower-case) for the other bytes below 0x20, every
// other character as its UTF-8 bytes; invalid UTF-8 is written as U+FFFD.
void write_string(std::string& out, std::string_view text);

// The shortest digits that read back to the same value: plain from 1e-5 up to below 1e16 with
// ".0" after a whole number (60.0), otherwise with an exponent (1e16, 1.5e-7); null when not
// finite.
void write_double(std::string& out, double value);

void write_uint(std::string& out, std::uint64_t value);
void write_int(std::string& out, std::int64_t value);

} // namespace vt::retro_common::json
