// The launch file of one retro player run ("launch.json"): the record, its two writers (the core
// writes it) and its strict reader (the player reads it once at start).
#pragma once

#include <tl/expected.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vt::retro_common {

// Sorted by key, comparing the UTF-8 bytes.
using TextMap = std::map<std::string, std::string>;

// The 18 fields in file order.
struct Launch {
    std::string rom;
    std::string core;
    std::string title;
    std::string infoDir;
    std::string systemDir;
    std::string saveDir;
    std::string stateDir;
    std::string logDir;
    std::string screenshot;
    std::optional<std::uint32_t> slot;
    std::optional<std::array<std::int32_t, 4>> monitor; // left, top, right, bottom
    std::uint32_t vantrelPid = 0;                       // 0 in the options probe
    std::optional<std::string> pipe;
    TextMap settings;
    TextMap coreOptions;
    std::optional<std::string> shader;
    std::string configDir;
    std::string cheatsDir;

    bool operator==(const Launch&) const = default;
};

// Every key, one JSON object without white space. Texts that are not valid UTF-8 are written
// with U+FFFD in place of each invalid part.
std::string write_launch(const Launch& launch);
// The same, indented: two spaces a level, a member or array element a line, ": " after a key,
// {} for an empty object, no line break after the final brace.
std::string write_launch_pretty(const Launch& launch);

// The file's bytes read into the record, or the reader's message ending in
// " at line L column C". Only the ten required keys must be present; other keys are skipped;
// a key given twice, a wrong type, a byte-order mark, a top-level array or anything but white
// space after the object refuses the file.
tl::expected<Launch, std::string> parse_launch(std::string_view bytes);

// A player flag: the default when the key is absent, otherwise whether its value is exactly
// "true".
bool setting_is_true(const Launch& launch, std::string_view key, bool fallback);
// A player number: the value without white space at its ends, read as a decimal number
// (optional sign, fraction and exponent; inf, infinity and nan in any case); the default when
// the key is absent or the text is no such number.
double setting_number(const Launch& launch, std::string_view key, double fallback);

} // namespace vt::retro_common
