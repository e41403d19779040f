// The filters of "discover" as a TMDB discover query, and how the filters' integers are read.
#pragma once

#include "runtime/headers.h"
#include "runtime/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::discover {

// TMDB's keyword for anime.
inline constexpr std::string_view kAnimeKeyword = "210024";

struct Query {
    bool series = false;
    Headers pairs; // in the order TMDB receives them
};

// A JSON integer; a real number cut toward zero (not-a-number is 0, beyond the range it
// saturates); a text of decimal digits with an optional sign and nothing else. Anything else,
// and a text that overflows, is none.
std::optional<std::int64_t> int_arg(const Json& args, std::string_view key);

// The discover query for the filters and today's local date ("%Y-%m-%d"). Never fails:
// unreadable filters count as absent.
Query build_query(const Json& args, std::string_view today);

// "/discover/tv" or "/discover/movie".
std::string path_of(const Query& query);

} // namespace vt::discover
