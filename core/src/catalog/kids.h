// The kids filter: which titles a kids profile sees. With a TMDB key a title is judged by its US
// certification, looked up once and remembered for good in the preference "kids_ratings";
// without a key, or when TMDB gives no US certification, by its genres.
#pragma once

#include "http/client.h"
#include "media/records.h"
#include "runtime/async.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store

namespace vt::kids {

// Certification lookups one call of filter_items runs at a time.
inline constexpr std::size_t kLookupsAtOnce = 8;

struct Services {
    store::RecordStore& records; // holds the TMDB key
    store::PrefsStore& prefs;    // holds "kids_ratings"
    http::Client client;
};

// The items a kids profile may see, unchanged and in their order. Never fails: a failed lookup
// or an item without an IMDb id only drops that item (while a key is stored).
awaitable<std::vector<media::MetaPreview>> filter_items(Services services,
                                                        std::vector<media::MetaPreview> items);

// The US certification of a title: nothing when its id has no IMDb id or a TMDB request failed
// (nothing is remembered then); the empty text when TMDB has no match or no US certification.
// Anything found is remembered before it is returned.
awaitable<std::optional<std::string>> certification(Services services, std::string key,
                                                    std::string id, std::string type);

// One genre (lower-cased) of the kids genres and none of the excluding ones.
bool is_kids_genre(const media::MetaPreview& item);
// One of the all-ages certifications for the type, compared exactly; series take TV ones only.
bool is_kids_rating(std::string_view type, std::string_view certification);

// The "kids_ratings" entry of the IMDb id when it is a text; read under the preferences lock.
std::optional<std::string> cached_rating(store::PrefsStore& prefs, const std::string& imdb_id);
// Sets the entry (replacing "kids_ratings" by an object first when it is none) and saves the
// preferences. Writes the file on this thread.
void remember_rating(store::PrefsStore& prefs, const std::string& imdb_id,
                     const std::string& certification);

} // namespace vt::kids
