// A title's running time as free text («1h 30m», «142 min», «90») read as whole minutes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vt::streams::ranking {

// Minutes from 5 to 600; none for an absent or blank text and for any other total.
std::optional<std::uint32_t> parse_runtime_minutes(std::optional<std::string_view> runtime);

} // namespace vt::streams::ranking
