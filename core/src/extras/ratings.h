// MDBList ratings: the user's key (a synced settings record), its check, and the ratings of one
// title from several sources, formatted for the title page and kept for the process's life.
#pragma once

#include "http/client.h"
#include "runtime/async.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vt::store {
struct RecordStore;
}

namespace vt::extras {

inline constexpr std::string_view kKeyRecord = "settings/mdblistKey";

// The stored key, trimmed; none when absent, not a text or blank. Read at every use.
std::optional<std::string> mdblist_key(store::RecordStore& records);

// The finished "ratings" replies by IMDb id. The lock guards both fields and is held only to
// look up, insert or clear, never across a request. Every clear starts a new generation: a
// reply fetched under an older one (with the key that was replaced) is not kept.
class RatingsCache {
  public:
    std::optional<Json> find(const std::string& id) const;
    std::uint64_t generation() const;
    // Keeps entries under id unless the cache was cleared since generation was read.
    void insert(const std::string& id, Json entries, std::uint64_t generation);
    void clear();

  private:
    mutable std::mutex lock_;
    std::map<std::string, Json> replies_;
    std::uint64_t generation_ = 0;
};

struct RatingsServices {
    store::RecordStore& records;
    http::Client client;
    std::shared_ptr<RatingsCache> cache;
};

inline constexpr std::string_view kKeyRefused = "MDBList didn't accept that key. Copy it from ";

// "mdblist.setKey": a blank key deletes the stored one (the cache stays); any other is checked
// at MDBList's "/user" and stored unless MDBList refuses it (401, 403). The failure texts never
// carry the key.
awaitable<tl::expected<void, std::string>> set_mdblist_key(RatingsServices s, std::string key);

// "ratings": the entries of the title with id (an episode id "<imdb>:<season>:<episode>" asks
// about its series), [] without a key, for an id that is no IMDb id, or when MDBList fails.
// type "series" asks about a show, any other type about a film.
awaitable<Json> ratings(RatingsServices s, std::string type, std::string id);

// The rating entries {source, label, value, url} of an MDBList title answer, in the order of
// the sources table.
Json rating_entries(const Json& answer);

} // namespace vt::extras
