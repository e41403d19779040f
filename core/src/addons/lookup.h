// The current profile's add-ons with the manifests in force, and the title lookups that ask
// them one after another: the metadata of one title, and a series with its episodes.
#pragma once

#include "addons/resources.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::addons {

struct LoadedAddon {
    AddonEntry entry;
    AddonManifest manifest;
};

// Resolves every entry's manifest at the same time; keeps the list order and leaves out the
// entries whose manifest could not be had.
awaitable<std::vector<LoadedAddon>> resolve_all(ManifestCache* cache, std::vector<AddonEntry> list);

// Series answers by the exact id asked, fresh for less than six hours. Entries are replaced by
// later lookups, never removed. The lock is held for one look-up or one insertion.
class SeriesCache {
  public:
    using Clock = std::function<std::int64_t()>; // ms since 1970
    static constexpr std::int64_t fresh_ms = 21'600'000;

    explicit SeriesCache(Clock clock = {});
    std::int64_t now() const { return clock_(); }
    std::optional<media::Meta> fresh(const std::string& id, std::int64_t now) const;
    void insert(const std::string& id, std::int64_t stamped, media::Meta meta);

  private:
    Clock clock_;
    mutable std::mutex mutex_; // guards map_
    std::map<std::string, std::pair<std::int64_t, media::Meta>> map_;
};

// The first title that an add-on serving "meta" for type and id answers, in installed order.
awaitable<std::optional<media::Meta>>
find_meta(http::Client client, std::vector<LoadedAddon> addons, std::string type, std::string id);

// The series from the add-ons serving series metadata for id, then Cinemeta; an answer holding
// the video must_contain wins, else the first answer.
awaitable<Result<media::Meta>> series_meta(SeriesCache* cache, http::Client client,
                                           std::vector<LoadedAddon> addons, std::string id,
                                           std::optional<std::string> must_contain,
                                           bool skip_cache);

} // namespace vt::addons
