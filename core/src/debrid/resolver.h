// The debrid member of the application record that link resolution and the stream lists' cache
// checks share: the accounts, the availability cache and the link cache, each cache under a
// lock of its own that is never held across a request, a timer or a token.
#pragma once

#include "debrid/accounts.h"
#include "debrid/availability.h"
#include "debrid/cache_checks.h"
#include "debrid/link_cache.h"

#include <chrono>
#include <memory>

namespace vt::debrid {

struct ResolverLimits {
    // What one service's cache check may take of a stream gathering.
    async::Duration cache_check = std::chrono::seconds(6);
};

class DebridResolver final : public CacheChecks,
                             public std::enable_shared_from_this<DebridResolver> {
  public:
    DebridResolver(std::shared_ptr<DebridService> service, ResolverLimits limits);

    std::vector<Provider> connected_services() const override;
    // check_cache_limited for the provider; cancelling token drops the check.
    awaitable<std::optional<std::set<std::string>>> check_cached(Provider provider,
                                                                 std::vector<std::string> hashes,
                                                                 async::CancelToken token) override;

    const std::shared_ptr<DebridService>& service() const { return service_; }
    const http::Client& client() const { return service_->client(); }
    std::int64_t now() const { return service_->now(); }
    const ResolverLimits& limits() const { return limits_; }
    AvailabilityCache& availability() { return availability_; }
    LinkCache& links() { return links_; }

  private:
    const std::shared_ptr<DebridService> service_;
    const ResolverLimits limits_;
    AvailabilityCache availability_;
    LinkCache links_;
};

std::shared_ptr<DebridResolver> build_resolver(std::shared_ptr<DebridService> service,
                                               ResolverLimits limits = {});

// check_cached under the resolver's time limit: the provider with the answer, or with none when
// the limit passed first (the check is then dropped).
struct LimitedCheck {
    Provider provider;
    std::optional<std::set<std::string>> answer;
};
awaitable<LimitedCheck> check_cache_limited(std::vector<std::string> hashes,
                                            std::shared_ptr<DebridResolver> context,
                                            Provider provider, async::CancelToken token = {});

} // namespace vt::debrid
