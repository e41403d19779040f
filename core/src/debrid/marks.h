// The debrid marks of an add-on's answer: every torrent-only stream (no usable url, an info hash)
// gets cached with the first checking service that holds it, known not cached when every
// connected service was asked and answered, or unknown; other streams keep no mark. Each answer
// is checked on its own; nothing is kept between calls.
#pragma once

#include "addons/resources.h"
#include "debrid/cache_checks.h"

#include <memory>
#include <vector>

namespace vt::debrid {

// The services among `services` that can say what they hold (TorBox, Premiumize), order kept.
std::vector<Provider> cache_checking_services(const std::vector<Provider>& services);

// Asks every checking service at once with the answer's lower-cased hashes (each once) and waits
// for all of them.
awaitable<std::vector<addons::Stream>> mark_streams(std::shared_ptr<CacheChecks> checks,
                                                    std::vector<addons::Stream> streams,
                                                    async::CancelToken token);

} // namespace vt::debrid
