// Fetching one folder source as catalogue items: an add-on catalog, a public Trakt or MDBList
// list, or a TMDB query. A fetch never fails; it says whether some request failed, so the
// folder that gathered it is not remembered as complete.
#pragma once

#include "collections/model.h"
#include "http/client.h"
#include "media/records.h"
#include "runtime/async.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store
namespace vt::addons {
class ManifestCache;
}
namespace vt::tmdb {
struct Caches;
}

namespace vt::collections {

// TMDB kinds give at most this many titles when the caller sets no limit.
inline constexpr std::size_t kSourceLimit = 80;

// A TMDB name search's match: the TMDB id and the backdrop (w780), if any.
struct NameMatch {
    std::int64_t id = 0;
    std::optional<std::string> backdrop;
};

// Folder lists by folder key, before the kids filter, kept for the process's life and emptied
// by every import. The lock is held for one lookup, store or clear, never across a fetch.
class ItemCache {
  public:
    std::optional<std::vector<media::MetaPreview>> find(const std::string& key) const;
    void store(const std::string& key, std::vector<media::MetaPreview> items);
    void clear();

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<media::MetaPreview>> map_; // guarded by mutex_
};

// The area's process-wide answers. Name searches keep only answers TMDB gave (a match or a
// real no-match), so a failed search is asked again next time.
struct Caches {
    ItemCache items;
    std::mutex names_mutex;
    std::map<std::string, std::optional<NameMatch>> names; // guarded by names_mutex
};

// What the area uses of the core; every member outlives every operation.
struct Services {
    store::RecordStore& records; // the TMDB key, the profiles, their add-ons and collections
    store::PrefsStore& prefs;    // the current profile, "kids_ratings", the Trakt client id
    http::Client client;
    addons::ManifestCache& manifests;
    tmdb::Caches& tmdb;
    Caches& caches;
};

struct SourceItems {
    std::vector<media::MetaPreview> items;
    bool failed = false; // some request failed: the list may be short
};

// The source's titles; the limit bounds the TMDB kinds only (none: kSourceLimit).
awaitable<SourceItems> fetch_source(Services services, CollectionSource source,
                                    std::optional<std::size_t> limit);

// The TMDB search answer for a name: the entry whose trimmed "name" equals it ignoring ASCII
// case, else the first. Nothing in the outer optional when the search failed.
awaitable<std::optional<std::optional<NameMatch>>> find_by_name(Services services, std::string path,
                                                                std::string name);

// One entry of a Trakt list or an MDBList export as a catalogue item; none without an IMDb id
// or a title.
std::optional<media::MetaPreview> trakt_item(const Json& entry);
std::optional<media::MetaPreview> mdblist_item(const Json& entry);

// A pasted MDBList address or export address cut down to "<user>/<list>".
std::string mdblist_slug(std::string slug);

// The path of a list whose id comes from a file: "/lists/" + each segment encoded + tail; none
// when a segment is empty, "." or "..".
std::optional<std::string> list_path(std::string_view id, bool split_segments,
                                     std::string_view tail);

// The client id public Trakt lists and the calendar are read with: the build setting.
std::string trakt_client_id();

} // namespace vt::collections
