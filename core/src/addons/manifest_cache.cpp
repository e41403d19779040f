/*
 * Looks up and replaces manifests under one mutex; find returns a copy, so a caller's manifest is
 * unaffected when a later insert replaces the entry.
 */
#include "addons/manifest_cache.h"

namespace vt::addons {

std::optional<AddonManifest> ManifestCache::find(const std::string& url) const {
    std::lock_guard lock(mutex_);
    auto it = map_.find(url);
    if (it == map_.end()) return std::nullopt;
    return it->second;
}

void ManifestCache::insert(const std::string& url, AddonManifest manifest) {
    std::lock_guard lock(mutex_);
    map_.insert_or_assign(url, std::move(manifest));
}

} // namespace vt::addons
