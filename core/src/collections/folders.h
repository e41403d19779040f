// The two read commands: every collection of the current profile with its folders' covers,
// and one folder's titles gathered from its sources.
#pragma once

#include "collections/model.h"
#include "collections/sources.h"
#include "runtime/json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::collections {

// A folder keeps at most this many titles; this many of its sources are fetched at a time.
inline constexpr std::size_t kFolderItems = 80;
inline constexpr std::size_t kSourcesAtOnce = 8;

inline constexpr std::string_view kFolderGone = "That collection is gone.";

// The "collections.list" reply {"tmdb", "builtin", "rails", "packs"}.
awaitable<Json> handle_list(Services services);
// The "collections.folder" reply {"id", "title", "description", "cover", "items"}.
awaitable<Outcome> handle_folder(Services services, std::string key);

// The folder's titles: the cached list, else every source joined in order, without repeated
// ids, the first kFolderItems; kids-filtered for a kids profile. Only a list gathered without a
// limit and without a failed source is cached.
awaitable<std::vector<media::MetaPreview>> folder_items(Services services, std::string key,
                                                        std::optional<std::size_t> limit);

// The cover of a folder that has none in its file: the named collection's backdrop, else the
// first title's background or poster.
awaitable<std::optional<std::pair<std::string, std::string>>> folder_cover(Services services,
                                                                           CollectionFolder folder);

Json rail_to_value(const CollectionRail& rail);
Json folder_to_value(const CollectionFolder& folder);
Json pack_summary(const Json& pack);

} // namespace vt::collections
