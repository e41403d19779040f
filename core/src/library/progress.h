// Watch progress per video, the finished rule and the continue-watching row with the titles the
// user hid from it.
#pragma once

#include "library/progress_facts.h"
#include "media/records.h"
#include "store/record_store.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::library {

// title id -> time of hiding (ms); found by any view of the id
using HiddenMap = std::map<std::string, std::int64_t, std::less<>>;

std::optional<media::WatchProgress> read_progress(const Json& value);
// The same without the card, which is left in the value (card: its "media" object, else null);
// the episode label is read from it.
std::optional<media::WatchProgress> read_progress_fields(const Json& value, const Json*& card);
// Watched beyond 92 % of a known duration.
bool is_finished(std::int64_t position_ms, std::int64_t duration_ms);

// The order of progress_list: newest "updated" first, ties by video id, then title id.
bool progress_before(const ProgressFacts& a, const ProgressFacts& b);
std::vector<media::WatchProgress> progress_list(store::RecordStore& records,
                                                const std::string& profile);
std::vector<media::WatchProgress> progress_from(const std::vector<store::SyncRecord>& records);
HiddenMap continue_hidden(store::RecordStore& records, const std::string& profile);
HiddenMap read_continue_hidden(const std::optional<Json>& value);
// Whether a title's newest entry belongs in the row: it has a position, is not finished and was
// updated after the title was last hidden.
bool continues(const ProgressFacts& newest, const HiddenMap& hidden);
// The newest entry of each title, when it continues.
std::vector<media::WatchProgress> continue_watching(const std::vector<media::WatchProgress>& all,
                                                    const HiddenMap& hidden);

struct ProgressInput {
    media::MetaPreview title;
    std::string video_id;
    std::int64_t position_ms = 0;
    std::int64_t duration_ms = 0;
    std::optional<std::string> episode_label;
};

// The key and value of a progress record; nothing is written.
std::pair<std::string, Json> import_progress(const std::string& profile, const ProgressInput& input,
                                             std::int64_t updated_ms);
// Stamped by the store's clock. Writes the record, or nothing when the position is not above 0.
void save_progress(store::RecordStore& records, const std::string& profile,
                   const ProgressInput& input);
void remove_progress(store::RecordStore& records, const std::string& profile,
                     const std::string& video_id);
void hide_from_continue(store::RecordStore& records, const std::string& profile,
                        const std::string& title_id);

} // namespace vt::library
