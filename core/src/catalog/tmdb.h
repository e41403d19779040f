// The core's one road to TMDB: the stored key, the request routine and the image addresses.
#pragma once

#include "http/client.h"
#include "runtime/async.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::store {
struct RecordStore;
}

namespace vt::tmdb {

inline constexpr std::string_view kKeyRecord = "settings/tmdbKey";

// One failed request: the sentence shown, and the HTTP status when TMDB answered with one.
struct TmdbError {
    std::string message;
    std::optional<std::uint16_t> status;
};

template <class T> using TmdbResult = tl::expected<T, TmdbError>;

// The stored key, trimmed; none when absent, not a text or blank. Read at every use.
std::optional<std::string> api_key(store::RecordStore& records);

// GET <api>/<path>?<pairs> authorised by key: a short key as the last pair "api_key", a long
// one (a read access token) as a bearer header.
awaitable<TmdbResult<Json>> request(http::Client client, std::string key, std::string path,
                                    Headers pairs);

// The address of a TMDB image path at a size ("w500"); none unless the path starts with "/".
std::optional<std::string> image_url(const std::optional<std::string>& path, std::string_view size);

// An IMDb id is "tt" followed by ASCII digits only: anything else never reaches a TMDB path.
bool is_imdb_id(std::string_view id);

// The IMDb id of a title id: the part before its first ":", when it is an IMDb id.
std::optional<std::string> imdb_part(std::string_view id);

} // namespace vt::tmdb
