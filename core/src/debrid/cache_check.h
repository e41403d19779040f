// Which of a list of torrents TorBox or Premiumize holds ready, asked 100 info hashes at a time
// and remembered in the availability cache.
#pragma once

#include "debrid/resolver.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vt::debrid {

inline constexpr std::size_t cache_check_batch = 100;

// The hashes the service holds ready, from fresh cache entries and this call's answers; none
// without an account, for a service that can't be asked, or when a batch isn't answered
// properly (the batches answered before it stay cached, later ones are never sent).
awaitable<std::optional<std::set<std::string>>> check_cache(std::shared_ptr<DebridResolver> context,
                                                            Provider provider,
                                                            std::vector<std::string> hashes,
                                                            async::CancelToken token = {});

} // namespace vt::debrid
