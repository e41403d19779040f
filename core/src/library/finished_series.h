// The series the current profile has just finished an episode of, and the text that sums them up;
// the background task refreshes the upcoming episodes when that text changes.
#pragma once

#include "library/progress_facts.h"
#include "media/records.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vt::library {

// Titles hidden from the continue-watching row: title id → time of hiding (ms).
using HiddenTimes = std::map<std::string, std::int64_t, std::less<>>;

inline constexpr std::size_t max_finished_series = 20;

// Of each title only its first entry (in the given order) counts; it is taken when it is a
// series episode, watched past 92 % of a known duration, carries its media, and was not hidden
// from the continue-watching row at or after its last update. At most 20, in the given order.
std::vector<media::WatchProgress> finished_series(const std::vector<media::WatchProgress>& progress,
                                                  const HiddenTimes& hidden);
// The test on a title's first entry.
bool finished_series_entry(const ProgressFacts& first, const HiddenTimes& hidden);

} // namespace vt::library

namespace vt::library {

// "metaId=videoId@updated" of each finished series, joined by "|"; empty when there is none.
std::string finished_series_signature(const std::vector<media::WatchProgress>& progress,
                                      const library::HiddenTimes& hidden);
// Adds one finished series to a signature.
void add_to_signature(std::string& signature, const ProgressFacts& entry);

} // namespace vt::library
