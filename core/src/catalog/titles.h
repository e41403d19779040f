// The title look-ups: a title asked of the installed add-ons, then completed from TMDB
// ("meta.find", "series.meta").
#pragma once

#include "runtime/async.h"
#include "runtime/json.h"

#include <optional>
#include <string>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store
namespace vt::addons {
class ManifestCache;
class SeriesCache;
} // namespace vt::addons
namespace vt::tmdb {
struct Caches;
}

namespace vt::catalog {

struct TitleServices {
    store::RecordStore& records;
    store::PrefsStore& prefs;         // names the current profile
    addons::ManifestCache& manifests; // its client is the one the look-ups use
    addons::SeriesCache& series;
    tmdb::Caches& tmdb;
};

// The title of type and id from the current profile's add-ons, completed from TMDB; null when
// none has it. A kids profile still gets the title, marked "kidsBlocked" when the kids filter
// withholds it: the interface decides how.
awaitable<Json> find_title(TitleServices s, std::string type, std::string id);

// The series id, the answer holding the video must_contain preferred, completed from TMDB; the
// look-up's failure when no add-on answered.
awaitable<Outcome> series_title(TitleServices s, std::string id,
                                std::optional<std::string> must_contain);

} // namespace vt::catalog
