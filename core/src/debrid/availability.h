// What TorBox and Premiumize said about torrents lately: per service and info hash, whether the
// service holds it ready. Answers, negative ones too, are fresh for ten minutes.
#pragma once

#include "debrid/services.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vt::debrid {

inline constexpr std::int64_t availability_life_ms = 600000;

// Entries are added or replaced by answered checks, never removed; the lock is held only to
// read the fresh entries of one call or to write one batch.
class AvailabilityCache {
  public:
    // hash → cached, for the hashes with an entry younger than ten minutes at now.
    std::map<std::string, bool> fresh(Provider provider, const std::vector<std::string>& hashes,
                                      std::int64_t now) const;
    // The last answer about hash, however old.
    std::optional<bool> marked(Provider provider, const std::string& hash) const;
    // One answered batch: every hash of it, found or not.
    void record(Provider provider, const std::vector<std::string>& batch,
                const std::set<std::string>& found, std::int64_t now);

  private:
    struct Entry {
        bool cached = false;
        std::int64_t as_of = 0;
    };
    mutable std::mutex m_;
    std::unordered_map<std::string, Entry> entries_; // "<service id><hash>", guarded by m_
};

} // namespace vt::debrid
