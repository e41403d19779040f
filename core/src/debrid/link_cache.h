// The links found in the last 15 minutes, by resolution key: playing the same torrent file
// again within that time asks no service and adds nothing to an account.
#pragma once

#include "debrid/services.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

namespace vt::debrid {

// A direct link a service gave for a torrent's video file.
struct ResolvedLink {
    std::string url;
    std::string name; // may be empty
    std::int64_t size = 0;
    Provider service = Provider::RealDebrid;
    bool operator==(const ResolvedLink&) const = default;
};

inline constexpr std::int64_t link_life_ms = 900000;

// Entries are only ever replaced, never removed; the lock is held only to read or write one.
class LinkCache {
  public:
    // The entry under key when it is younger than 15 minutes at now and its service is among
    // connected.
    std::optional<ResolvedLink> find(const std::string& key, std::int64_t now,
                                     std::span<const Provider> connected) const;
    void store(const std::string& key, ResolvedLink link, std::int64_t now);

  private:
    struct Entry {
        ResolvedLink link;
        std::int64_t stored_at = 0;
    };
    mutable std::mutex m_;
    std::unordered_map<std::string, Entry> entries_; // guarded by m_
};

} // namespace vt::debrid
