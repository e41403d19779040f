/*
 * Keeps resolved links in a map under one mutex. A lookup copies the entry out under the lock and
 * judges it afterwards.
 */
#include "debrid/link_cache.h"

#include <algorithm>

namespace vt::debrid {

std::optional<ResolvedLink> LinkCache::find(const std::string& key, std::int64_t now,
                                            std::span<const Provider> connected) const {
    std::optional<Entry> entry;
    {
        std::lock_guard lock(m_);
        if (auto it = entries_.find(key); it != entries_.end()) entry = it->second;
    }
    // At exactly 900000 ms the entry has already expired.
    if (!entry || now - entry->stored_at >= link_life_ms) return std::nullopt;
    // A link from a service that has since been disconnected isn't handed out.
    if (std::find(connected.begin(), connected.end(), entry->link.service) == connected.end())
        return std::nullopt;
    return std::move(entry->link);
}

void LinkCache::store(const std::string& key, ResolvedLink link, std::int64_t now) {
    std::lock_guard lock(m_);
    entries_.insert_or_assign(key, Entry{std::move(link), now});
}

} // namespace vt::debrid
