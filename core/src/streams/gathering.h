// Filling a stream list: the title completed from the metadata add-ons, the add-ons that serve
// streams for it, one query task per add-on (fetch, read, debrid marks, the cachedOnly filter,
// then its group and a view), and the two commands that open and close a list.
#pragma once

#include "addons/lookup.h"
#include "http/client.h"
#include "streams/session.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store
namespace vt::debrid {
class CacheChecks;
}

namespace vt::streams::play {

struct Services {
    http::Client client;
    std::shared_ptr<store::PrefsStore> prefs;
    std::shared_ptr<store::RecordStore> records;
    std::shared_ptr<addons::ManifestCache> manifests;
    std::shared_ptr<StreamSessionTable> sessions;
    std::shared_ptr<debrid::CacheChecks> cache_checks;
    std::function<bool()> cached_only; // the player setting cachedOnly is JSON true
};

// A title whose releaseInfo gives no text takes the metadata add-on's releaseInfo, and its
// genres when it has none.
awaitable<media::MetaPreview> complete_title(http::Client client,
                                             std::vector<addons::LoadedAddon> addons,
                                             media::MetaPreview title);

// The add-ons with streams on (streamsEnabled not false, not "false") that serve "stream" for
// the type and id, in installed order.
std::vector<addons::LoadedAddon>
select_stream_addons(const std::vector<addons::LoadedAddon>& addons, std::string_view type,
                     std::string_view video_id);

// The manifest name, and from the second of a name on "<name> (<n>)".
std::vector<std::string> addon_labels(const std::vector<addons::LoadedAddon>& selected);

// The streams whose texts say they are not cached are left out, order kept.
std::vector<addons::Stream> drop_uncached(std::vector<addons::Stream> streams);

// One add-on's task: its answer into group `index` of the opening `generation` of token.
awaitable<void> query_addon_streams(Services services, addons::LoadedAddon addon, std::string type,
                                    std::string video_id, ranking::WantedVideo wanted,
                                    std::int64_t token, std::uint64_t generation, std::size_t index,
                                    async::CancelToken cancel);

// "streams.open" once its arguments are read: the session stored (one it replaces stopped), its
// first view posted and its queries started.
awaitable<void> open_streams(Services services, std::int64_t token, QualityFilter filter,
                             media::MetaPreview meta, std::string video_id);

// "streams.close": the session taken out and its tasks stopped, and a best play under the
// token (the user went back) stopped at once.
void close_stream_session(StreamSessionTable& sessions, std::int64_t token);

} // namespace vt::streams::play
