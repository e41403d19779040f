/*
 * Builds the resolver shared by link resolution and cache checks, and runs those checks under a
 * time limit. check_cached passes through check_cache_limited, which spawns run_check as its own
 * task and waits until it answers, is cancelled or runs out of time.
 */
#include "debrid/resolver.h"

#include "debrid/cache_check.h"
#include "runtime/clock.h"

namespace vt::debrid {
namespace {

// Takes its arguments by value so that the coroutine owns them for as long as it runs.
awaitable<std::optional<std::set<std::string>>> run_check(std::shared_ptr<DebridResolver> context,
                                                          Provider provider,
                                                          std::vector<std::string> hashes,
                                                          async::CancelToken token) {
    co_return co_await check_cache(std::move(context), provider, std::move(hashes),
                                   std::move(token));
}

} // namespace

DebridResolver::DebridResolver(std::shared_ptr<DebridService> service, ResolverLimits limits)
    : service_(std::move(service)), limits_(limits) {}

std::vector<Provider> DebridResolver::connected_services() const {
    return service_->connected_services(all_providers);
}

awaitable<std::optional<std::set<std::string>>>
DebridResolver::check_cached(Provider provider, std::vector<std::string> hashes,
                             async::CancelToken token) {
    // shared_from_this needs the resolver to be held by a shared_ptr already, as build_resolver
    // makes it.
    auto checked = co_await check_cache_limited(std::move(hashes), shared_from_this(), provider,
                                                std::move(token));
    co_return std::move(checked.answer);
}

std::shared_ptr<DebridResolver> build_resolver(std::shared_ptr<DebridService> service,
                                               ResolverLimits limits) {
    return std::make_shared<DebridResolver>(std::move(service), limits);
}

awaitable<LimitedCheck> check_cache_limited(std::vector<std::string> hashes,
                                            std::shared_ptr<DebridResolver> context,
                                            Provider provider, async::CancelToken token) {
    const auto limit = context->limits().cache_check;
    auto task = async::spawn(
        [context, provider, hashes = std::move(hashes)](async::CancelToken own) mutable {
            // The lambda only starts run_check and is no coroutine itself, so nothing refers to
            // its captures after it returns.
            return run_check(std::move(context), provider, std::move(hashes), std::move(own));
        });
    // The caller's cancellation drops the check as the limit does.
    const auto forget = token.on_cancel([task] { task.abort(); });
    // On the clock in use, like the rest of a gathering's limits.
    auto answer = co_await async::timeout_on_clock(limit, task);
    // The callback is withdrawn once the wait is over, so a later cancellation doesn't reach a
    // finished task.
    token.forget(forget);
    // A check that gave nothing in time yields an empty answer, which is not the same as an empty
    // set of cached hashes.
    if (!answer) co_return LimitedCheck{provider, std::nullopt};
    co_return LimitedCheck{provider, std::move(*answer)};
}

} // namespace vt::debrid
