// Date-times as the debrid services write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vt::debrid {

// The runtime's RFC 3339 reader on a trimmed text, as the services' answers need it: 0 for
// none, for a blank text and for one that does not read.
std::int64_t parse_time_ms(std::optional<std::string_view> text);

// Seconds a service gives in milliseconds, and a time that many seconds after `from`; both stop
// at the ends of the range rather than wrap, whatever number the service sent.
std::int64_t seconds_ms(std::int64_t seconds);
std::int64_t seconds_after(std::int64_t from, std::int64_t seconds);

} // namespace vt::debrid
