/*
 * Walks a progress list once, keeps the first entry of each title if it is a finished series
 * episode, and can join the kept entries into one string for comparison. Nothing here sorts, so
 * the list has to arrive newest first for that entry to be the latest.
 */
#include "library/finished_series.h"

#include <algorithm>
#include <unordered_set>

namespace vt::library {

bool finished_series_entry(const ProgressFacts& entry, const HiddenTimes& hidden) {
    if (entry.type != "series" || entry.durationMs <= 0 || !entry.media) return false;
    // 930 of 1000 gives 0.93 and passes the test below; 920 gives 0.92 and does not.
    double share = std::clamp(double(entry.positionMs) / double(entry.durationMs), 0.0, 1.0);
    if (share <= 0.92) return false;
    auto h = hidden.find(entry.metaId);
    return h == hidden.end() || h->second < entry.updated;
}

std::vector<media::WatchProgress> finished_series(const std::vector<media::WatchProgress>& progress,
                                                  const HiddenTimes& hidden) {
    std::vector<media::WatchProgress> out;
    std::unordered_set<std::string> seen;
    for (const auto& entry : progress) {
        if (out.size() >= max_finished_series) break;
        // The id is noted before the test, so a first entry that fails still rules out the title's
        // later ones.
        if (seen.insert(entry.metaId).second && finished_series_entry(entry, hidden))
            out.push_back(entry);
    }
    return out;
}

} // namespace vt::library

namespace vt::library {

void add_to_signature(std::string& signature, const ProgressFacts& entry) {
    if (!signature.empty()) signature += '|';
    signature += entry.metaId;
    signature += '=';
    signature += entry.videoId;
    signature += '@';
    signature += std::to_string(entry.updated);
}

std::string finished_series_signature(const std::vector<media::WatchProgress>& progress,
                                      const library::HiddenTimes& hidden) {
    std::string signature;
    for (const auto& entry : library::finished_series(progress, hidden))
        add_to_signature(signature, entry);
    return signature;
}

} // namespace vt::library
