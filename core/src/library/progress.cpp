/*
 * Stores one progress record per video and derives the continue-watching row from those records.
 * Writing goes from a ProgressInput through import_progress to the store; reading turns each
 * record back into an entry and sorts the entries newest first, an order continue_watching relies
 * on. Hiding a title stores a time rather than a flag, so later progress brings the title back
 * without a second write. Both sides have to agree on the record's member names and on the label
 * kept inside "media".
 */
#include "library/progress.h"

#include "dispatch/args.h"
#include "profiles/keys.h"
#include "runtime/lenient.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

namespace vt::library {

namespace {

// std::from_chars takes a leading minus but no plus, so one plus is stripped by hand: "+5" gives
// 5, while "+-5" and "++5" are refused. The whole text must be used up, so "12a" gives nothing, as
// does a number too large for 64 bits.
std::optional<std::int64_t> parse_i64(std::string_view s) {
    const bool plus = !s.empty() && s.front() == '+';
    if (plus) s.remove_prefix(1);
    if (s.empty() || s.front() == '+' || (plus && s.front() == '-')) return std::nullopt;
    std::int64_t out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return out;
}

// An update in the same millisecond as the hiding still counts as hidden; only a later one brings
// the title back.
bool hidden_since(const HiddenMap& hidden, const ProgressFacts& entry) {
    auto it = hidden.find(entry.metaId);
    return it != hidden.end() && entry.updated <= it->second;
}

} // namespace

// An unknown duration is never finished. 930 of 1000 is finished, 920 is not, as the share has to
// lie above 0.92.
bool is_finished(std::int64_t position_ms, std::int64_t duration_ms) {
    if (duration_ms <= 0) return false;
    double share =
        std::min(1.0, static_cast<double>(position_ms) / static_cast<double>(duration_ms));
    return share > 0.92;
}

// Only a missing or unreadable id rejects the record; other members fall back to a default. On
// return card points into value, so it is usable only while value lives unchanged.
std::optional<media::WatchProgress> read_progress_fields(const Json& value, const Json*& card) {
    card = nullptr;
    if (!value.is_object()) return std::nullopt;
    // One walk over the members instead of a search for each name.
    enum Name { k_id, k_video, k_type, k_position, k_duration, k_updated, k_media, count };
    // The order has to match the Name enum above, as its values index both this table and found.
    static constexpr std::string_view names[count] = {"id",       "videoId", "type", "position",
                                                      "duration", "updated", "media"};
    const Json* found[count];
    lenient::members(value, names, found);
    // lenient::value_text's reading, with no copy on the way.
    std::string scratch;
    const auto text = [&](Name n) -> std::optional<std::string> {
        if (!found[n] || !media::gives_text(*found[n])) return std::nullopt;
        // Copied into a string of its own at once, because scratch is shared by all the text
        // reads.
        return std::string(media::stored_text(*found[n], scratch));
    };
    // The request arguments' integer reader: an integer number, a real cut to its integer part,
    // or a text holding a number (trimmed); an unsigned number past the signed range is clamped.
    const auto integer = [&](Name n) {
        return (found[n] ? lenient::arg_i64(*found[n]) : std::nullopt).value_or(0);
    };
    auto meta_id = text(k_id);
    if (!meta_id) return std::nullopt;
    media::WatchProgress p;
    p.metaId = std::move(*meta_id);
    // Uses p.metaId, which is already filled, since meta_id has been moved from. A record without
    // a video id thus stands for the title itself.
    p.videoId = text(k_video).value_or(p.metaId);
    p.type = text(k_type).value_or("movie");
    p.positionMs = integer(k_position);
    p.durationMs = integer(k_duration);
    p.updated = integer(k_updated);
    if (found[k_media] && found[k_media]->is_object()) {
        card = found[k_media];
        p.episodeLabel = lenient::value_text(*card, "_episodeLabel");
    }
    return p;
}

std::optional<media::WatchProgress> read_progress(const Json& value) {
    const Json* card = nullptr;
    auto p = read_progress_fields(value, card);
    if (p && card) p->media = media::read_meta_preview(*card, &p->metaId);
    return p;
}

// The two id comparisons settle equal times, so entries that differ in any of the three fields
// have one fixed order.
bool progress_before(const ProgressFacts& a, const ProgressFacts& b) {
    if (a.updated != b.updated) return a.updated > b.updated;
    if (a.videoId != b.videoId) return a.videoId < b.videoId;
    return a.metaId < b.metaId;
}

std::vector<media::WatchProgress> progress_from(const std::vector<store::SyncRecord>& records) {
    std::vector<media::WatchProgress> out;
    out.reserve(records.size());
    // Records without a value and values that cannot be read are passed over, so one bad record
    // does not cost the whole list.
    for (const auto& record : records)
        if (record.value)
            if (auto p = read_progress(*record.value)) out.push_back(std::move(*p));
    std::sort(out.begin(), out.end(),
              [](const media::WatchProgress& a, const media::WatchProgress& b) {
                  return progress_before(a, b);
              });
    return out;
}

std::vector<media::WatchProgress> progress_list(store::RecordStore& records,
                                                const std::string& profile) {
    const std::string prefix = profiles::profile_prefix(profile) + "progress/";
    return progress_from(store::list_by_prefix(records, prefix, prefix));
}

// Times are read as text and then parsed, so 1700 and "1700" both give 1700; a title whose time is
// no whole number is dropped.
HiddenMap read_continue_hidden(const std::optional<Json>& value) {
    HiddenMap out;
    if (!value || !value->is_object()) return out;
    for (const auto& [title, time] : value->items()) {
        auto text = lenient::value_text(time);
        if (!text) continue;
        if (auto ms = parse_i64(*text)) out[title] = *ms;
    }
    return out;
}

HiddenMap continue_hidden(store::RecordStore& records, const std::string& profile) {
    return read_continue_hidden(store::get(records, profiles::data_key(profile, "continueHidden")));
}

// Position 0 counts as not started. Finished and hidden entries are turned away here too, each by
// its own rule.
bool continues(const ProgressFacts& newest, const HiddenMap& hidden) {
    return newest.positionMs > 0 && !is_finished(newest.positionMs, newest.durationMs) &&
           !hidden_since(hidden, newest);
}

std::vector<media::WatchProgress> continue_watching(const std::vector<media::WatchProgress>& all,
                                                    const HiddenMap& hidden) {
    std::unordered_set<std::string> seen;
    std::vector<media::WatchProgress> out;
    for (const auto& entry : all) {
        // The id is noted before the test. If a title's newest entry is at 95 % and an older
        // episode at 40 %, the newest is refused and the older one is not offered in its place.
        if (seen.insert(entry.metaId).second && continues(entry, hidden)) out.push_back(entry);
    }
    return out;
}

std::pair<std::string, Json> import_progress(const std::string& profile, const ProgressInput& input,
                                             std::int64_t updated_ms) {
    const auto& m = input.title;
    Json media = Json::object();
    media["id"] = m.id;
    media["type"] = m.type;
    media["name"] = m.name;
    if (m.poster) media["poster"] = *m.poster;
    if (m.background) media["background"] = *m.background;
    if (m.logo) media["logo"] = *m.logo;
    // Kept inside the card, where read_progress_fields looks for it.
    if (input.episode_label) media["_episodeLabel"] = *input.episode_label;

    Json record = Json::object();
    record["id"] = m.id;
    record["videoId"] = input.video_id;
    record["type"] = m.type;
    record["position"] = input.position_ms;
    // A duration below 1 is stored as 0, which is_finished takes as unknown.
    record["duration"] = input.duration_ms >= 1 ? input.duration_ms : 0;
    record["updated"] = updated_ms;
    record["media"] = std::move(media);
    // The key is built from the video id, not the title's, so episodes of one series keep separate
    // records and saving a video again replaces its own.
    return {profiles::progress_key(profile, input.video_id), std::move(record)};
}

void save_progress(store::RecordStore& records, const std::string& profile,
                   const ProgressInput& input) {
    // Leaves an existing record as it was: a save at position 0 does not reset earlier progress.
    if (input.position_ms <= 0) return;
    auto [key, value] = import_progress(profile, input, records.clock());
    store::put(records, std::move(key), std::move(value));
}

void remove_progress(store::RecordStore& records, const std::string& profile,
                     const std::string& video_id) {
    store::put(records, profiles::progress_key(profile, video_id), std::nullopt);
}

// Adds the title to the hidden times and, in the same update, prunes the ones that no longer have
// an effect, so the stored map does not keep growing with them.
void hide_from_continue(store::RecordStore& records, const std::string& profile,
                        const std::string& title_id) {
    const std::int64_t now = records.clock();
    // The latest update of each title, over all its videos.
    std::map<std::string, std::int64_t> newest;
    for (const auto& entry : progress_list(records, profile)) {
        auto [it, fresh] = newest.emplace(entry.metaId, entry.updated);
        if (!fresh) it->second = std::max(it->second, entry.updated);
    }
    store::update(records, profiles::data_key(profile, "continueHidden"),
                  [&](std::optional<Json> old) -> std::optional<Json> {
                      Json out = Json::object();
                      for (const auto& [title, time] : read_continue_hidden(old)) {
                          auto it = newest.find(title);
                          // A title hidden at 100 with progress at 150 is back in the row, so its
                          // time is dropped; with progress at 80 it is still hidden and kept. A
                          // title without progress keeps any time that is not negative.
                          if (it != newest.end() ? time >= it->second : time >= 0)
                              out[title] = time;
                      }
                      // Set last, so it replaces an earlier time of the same title.
                      out[title_id] = now;
                      return out;
                  });
}

} // namespace vt::library
