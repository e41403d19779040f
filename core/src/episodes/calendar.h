// The release calendar of the current profile's library: every film's and series' dated
// releases in a window around today, built in the background with retries for titles that
// gave no answer, posted as the event "calendar", kept for quick revisits and in
// "calendar.json" (cache folder) for the next start.
#pragma once

#include "episodes/services.h"
#include "media/records.h"
#include "runtime/async.h"
#include "runtime/json.h"
#include "store/save.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vt::episodes {

inline constexpr std::int64_t kCalendarReuseMs = 299'999;       // a revisit within 5 minutes
inline constexpr std::int64_t kCalendarFileLifeMs = 86'400'000; // "calendar.json" under 24 h
inline constexpr std::int64_t kTitleDataFreshMs = 21'600'000;   // Trakt answers for 6 hours
inline constexpr int kCalendarDaysBefore = 62;
inline constexpr int kCalendarDaysAfter = 186;
inline constexpr std::size_t kCalendarLookupsAtOnce = 6;
// A source (Trakt for films, the add-ons for series) whose first this many lookups of a pass
// reached no server is silent for the rest of the pass.
inline constexpr std::size_t kSilentLookups = 12;
// A build in whose pass nothing answered at all tries again after this.
inline constexpr std::chrono::minutes kCalendarOfflineRetry{5};

// The library's films and series, each id once, in library order: the ones that can be asked
// about (series, and films with an IMDb id) as they are, the others only counted. A film that
// can't be looked up never has a date, so an import of 50,000 of them costs two counts.
struct CalendarTitles {
    std::vector<media::MetaPreview> asked;
    std::int64_t series = 0;
    std::int64_t movies = 0;
};

// One per core. Every field is guarded by `lock`, which no holder keeps across a wait; the
// writer's pending text has its own lock, taken inside `lock` or alone by the writer thread.
struct CalendarStore {
    explicit CalendarStore(std::filesystem::path file);

    std::mutex lock;
    std::string titles_key; // of the build started last
    std::string profile;    // whose entries are held
    const std::filesystem::path file;
    std::optional<Json> completed; // the body of the last completed build; none while building
    std::unordered_map<std::string, std::vector<Json>> entries; // title id → its last answer
    std::set<std::string> failed; // unanswered in a build's final pass
    // Trakt answers by request path: (stored at, answer).
    std::map<std::string, std::pair<std::int64_t, Json>> answers;
    std::int64_t last_stamp = 0; // a build's start or last pass, ms since 1970
    std::optional<async::TaskHandle<void>> running;
    // The build started last: an older one applies, posts and saves nothing.
    std::uint64_t generation = 0;

    // The next content of "calendar.json", written by the one writer thread: a save started
    // later replaces one not yet written, so the last save started is the one that stays.
    std::mutex pending_lock;
    std::optional<std::string> pending; // its text; guarded by pending_lock
    save::Writer writer;

    // The calendar titles as last read, with the profile and the record store's count of
    // applied changes they were read at: the background task asks for them twice a pass (the
    // key, then the build), and a library of 50,000 titles is not read twice for nothing.
    struct Titles {
        std::string profile;
        std::uint64_t applied = 0;
        std::shared_ptr<const CalendarTitles> list;
        std::shared_ptr<const std::string> key;
    };
    // The profile's library records as last read (by key: when changed, the entry they give),
    // kept up with the store's changes, so a pass after an import reads only what changed. Each
    // id stands for its entry that comes first in library order; the two counts and the titles to
    // ask about follow those entries as records come, so no pass walks the whole library.
    struct LibraryRead {
        // What the calendar reads of a record's entry: its id and kind, and the whole entry only
        // when it can be asked about, so that a walk over 50,000 imported films reads a few
        // bytes of each.
        struct Title {
            enum class Kind : std::uint8_t { other, movie, series };
            std::string id;
            Kind kind = Kind::other;
            std::unique_ptr<const media::MetaPreview> asked;
        };
        using Entry = std::pair<std::int64_t, std::optional<Title>>; // modified
        using Item = std::pair<const std::string, Entry>;
        // The library's order: newest first, then by record key.
        struct Before {
            bool operator()(const Item* a, const Item* b) const;
        };
        std::string profile;
        std::optional<std::uint64_t> seen; // the store's count of applied changes
        std::unordered_map<std::string, Entry> records;
        std::unordered_map<std::string, std::vector<const Item*>> ids; // the entries of each id
        std::set<const Item*, Before> asked; // the ids' first entries that can be asked about
        std::int64_t movies = 0, series = 0; // ids whose first entry is a film, a series
    };
    std::mutex titles_lock;
    std::optional<Titles> titles; // guarded by titles_lock
    LibraryRead library;          // guarded by titles_lock
};

// "calendar.json" in folder, taken over when it is less than 24 hours old.
std::shared_ptr<CalendarStore> load_calendar_cache(const std::filesystem::path& folder,
                                                   std::int64_t now_ms);

// Changes whenever the calendar of the titles would: the two counts and the ids asked about.
std::string calendar_titles_key(const CalendarTitles& titles);
std::string calendar_titles_key(const Services& s);

// "calendar.load" (force false) and the background task's load (force true).
void load_calendar(Services s, bool force);
// "calendar.retry": the failed titles again, else a forced load.
void retry_calendar(Services s);

// The body of the event: "loading", "seriesCount", "movieCount", "failed", "episodes" (every
// stored entry of the titles in calendar order). Called with the lock held.
Json calendar_body(const CalendarStore& store, const CalendarTitles& titles, bool loading);
// The same, telling how many of the titles have stored entries.
Json calendar_body(const CalendarStore& store, const CalendarTitles& titles, bool loading,
                   std::size_t& held);

// Sorts entries stably by day, known time first, air time, series name (lower case), season,
// episode.
void sort_calendar(std::vector<Json>& entries);

// The completed calendar, when a build has completed and no other one runs.
std::optional<Json> completed_calendar(CalendarStore& store);

} // namespace vt::episodes
