#include "library/finished_series.h"

#include <algorithm>
#include <unordered_set>

namespace vt::library {

std::vector<media::WatchProgress> finished_series(const std::vector<media::WatchProgress>& progress,
                                                  const HiddenTimes& hidden) {
    std::vector<media::WatchProgress> out;
    std::unordered_set<std::string> seen;
    for (const auto& entry : progress) {
        if (out.size() >= max_finished_series) break;
        if (!seen.insert(entry.metaId).second) continue;
        if (entry.type != "series" || entry.durationMs <= 0 || !entry.media) continue;
        double share = std::clamp(double(entry.positionMs) / double(entry.durationMs), 0.0, 1.0);
        if (share <= 0.92) continue;
        auto h = hidden.find(entry.metaId);
        if (h != hidden.end() && h->second >= entry.updated) continue;
        out.push_back(entry);
    }
    return out;
}

} // namespace vt::library

namespace vt::library {

std::string finished_series_signature(const std::vector<media::WatchProgress>& progress,
                                      const library::HiddenTimes& hidden) {
    std::string signature;
    for (const auto& entry : library::finished_series(progress, hidden)) {
        if (!signature.empty()) signature += '|';
        signature += entry.metaId + "=" + entry.videoId + "@" + std::to_string(entry.updated);
    }
    return signature;
}

} // namespace vt::library
