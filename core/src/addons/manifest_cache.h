// The process's manifest cache: valid manifests by the exact URL they were fetched from. Entries
// are never aged or removed; a later successful fetch replaces one. The lock is held for one
// look-up or one insertion only, never across a request.
#pragma once

#include "addons/manifest.h"
#include "http/client.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace vt::addons {

class ManifestCache {
  public:
    explicit ManifestCache(http::Client client = http::build_client())
        : client_(std::move(client)) {}

    std::optional<AddonManifest> find(const std::string& url) const;
    void insert(const std::string& url, AddonManifest manifest);
    const http::Client& client() const { return client_; }

  private:
    http::Client client_;
    mutable std::mutex mutex_; // guards map_
    std::unordered_map<std::string, AddonManifest> map_;
};

} // namespace vt::addons
