// The core's one road to TMDB: the stored key, the request routine, the image addresses, the
// id lookups the core remembers for its life, and TMDB results as catalogue items.
#pragma once

#include "http/client.h"
#include "media/records.h"
#include "runtime/async.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The "id" of a TMDB entry when it is a whole number within the signed 64-bit range.
std::optional<std::int64_t> entry_id(const Json& entry);

// The TMDB id of a "/find" answer's first series (or film) match, when it has a usable id.
std::optional<std::int64_t> find_match(const Json& answer, bool series);

// Answers kept for the life of the process: never trimmed, never saved. The lock guards the
// map and is held only to look up or to insert, never across a request; a later insertion
// replaces an earlier one.
template <class V> class Memo {
  public:
    std::optional<V> find(const std::string& key) const {
        std::lock_guard guard(mutex_);
        auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        return it->second;
    }
    void insert(const std::string& key, V value) {
        std::lock_guard guard(mutex_);
        map_.insert_or_assign(key, std::move(value));
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, V> map_;
};

// The id lookups of a core, made once and shared by every request. Failed lookups are never
// kept, so the next use asks again.
struct Caches {
    // IMDb id -> the TMDB id that "/find" gave, or none for no match.
    Memo<std::optional<std::int64_t>> find_cache;
    // "tv:<TMDB id>" or "movie:<TMDB id>" -> the IMDb id of "/external_ids", or none.
    Memo<std::optional<std::string>> imdb_cache;
};

// What a TMDB operation uses of the core: the store holding the key, the shared client and the
// caches. All three outlive every operation.
struct Access {
    store::RecordStore& records;
    http::Client client;
    Caches& caches;
};

// The IMDb id of a TMDB title ("tt" and more), from the cache or "/external_ids"; none when
// TMDB has none. Never fails: a failed request gives none and is not cached.
awaitable<std::optional<std::string>> imdb_id(Access access, std::string key, bool series,
                                              std::int64_t id);

// How a result's text members are read: as TMDB wrote them (the multi-search) or trimmed.
enum class Texts { as_written, trimmed };

// One TMDB result (a search, discover, list or credits entry) as a catalogue item keyed by its
// IMDb id; none when it has no whole-number "id" (then nothing is asked), no IMDb id or no name.
awaitable<std::optional<media::MetaPreview>> preview_from_result(Access access, std::string key,
                                                                 Json entry, bool series,
                                                                 Texts texts = Texts::as_written);

// TMDB's multi-search as at most 20 catalogue items, films and series in TMDB's order. Never
// fails: without a key (then nothing is asked) or on a failed request, the list is empty.
awaitable<std::vector<media::MetaPreview>> search_multi(Access access, std::string query);

} // namespace vt::tmdb
