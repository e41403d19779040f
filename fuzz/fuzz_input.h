// What every fuzz target shares: the input as text, split at the first line break where a
// target wants two parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace vt::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The part before the first '\n' and the rest; all of it is the first part without one.
inline std::pair<std::string_view, std::string_view> split_line(std::string_view input) {
    const auto nl = input.find('\n');
    if (nl == std::string_view::npos) return {input, {}};
    return {input.substr(0, nl), input.substr(nl + 1)};
}

// A fault the target itself finds (a round trip that does not hold): stops the run there, so
// libFuzzer keeps the input.
[[noreturn]] void fail(const char* what);

} // namespace vt::fuzz
