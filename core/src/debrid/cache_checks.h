// What the stream lists ask of the debrid services: which services are connected, and which
// torrents a service that can say so already holds ready. The stream gathering marks its
// torrents through this; the debrid area supplies the real checks.
#pragma once

#include "debrid/services.h"
#include "runtime/async.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vt::debrid {

class CacheChecks {
  public:
    virtual ~CacheChecks() = default;
    // The services with a stored account, in the fixed order.
    virtual std::vector<Provider> connected_services() const = 0;
    // The hashes of `hashes` (lower case) that `provider` reports cached, or none when it
    // failed or didn't finish within its time limit.
    virtual awaitable<std::optional<std::set<std::string>>>
    check_cached(Provider provider, std::vector<std::string> hashes, async::CancelToken token) = 0;
};

// No service connected: every torrent stays without a mark.
class NoCacheChecks final : public CacheChecks {
  public:
    std::vector<Provider> connected_services() const override { return {}; }
    awaitable<std::optional<std::set<std::string>>> check_cached(Provider, std::vector<std::string>,
                                                                 async::CancelToken) override {
        co_return std::nullopt;
    }
};

} // namespace vt::debrid
