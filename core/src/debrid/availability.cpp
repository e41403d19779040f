/*
 * Remembers the last answer per service and torrent in one map behind a mutex. record stamps a
 * whole batch with one time, fresh returns only answers still young enough at the caller's now,
 * and marked returns the last one whatever its age.
 */
#include "debrid/availability.h"

namespace vt::debrid {
namespace {

// The hash is used exactly as given, so the same hash in another letter case is a separate entry.
std::string key_of(Provider provider, const std::string& hash) {
    return std::string(info(provider).id) + hash;
}

} // namespace

std::map<std::string, bool> AvailabilityCache::fresh(Provider provider,
                                                     const std::vector<std::string>& hashes,
                                                     std::int64_t now) const {
    std::map<std::string, bool> known;
    std::lock_guard lock(m_);
    for (const auto& hash : hashes) {
        auto it = entries_.find(key_of(provider, hash));
        // An answer 599999 ms old still counts; at 600000 ms it no longer does.
        if (it != entries_.end() && now - it->second.as_of < availability_life_ms)
            known.emplace(hash, it->second.cached);
    }
    return known;
}

std::optional<bool> AvailabilityCache::marked(Provider provider, const std::string& hash) const {
    std::lock_guard lock(m_);
    auto it = entries_.find(key_of(provider, hash));
    if (it == entries_.end()) return std::nullopt;
    return it->second.cached;
}

void AvailabilityCache::record(Provider provider, const std::vector<std::string>& batch,
                               const std::set<std::string>& found, std::int64_t now) {
    std::lock_guard lock(m_);
    for (const auto& hash : batch)
        entries_.insert_or_assign(key_of(provider, hash), Entry{found.contains(hash), now});
}

} // namespace vt::debrid
