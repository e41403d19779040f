// Which TMDB titles have an English dub, from two public lists: the English-dub list (anime by
// MyAnimeList id, "dubInfo.json") and the anime id mapping ("anime-list-full.json"). The set is
// held for the life of the process and on disk as "english_dubs.json", refreshed in the
// background once the disk copy is older than seven days.
#pragma once

#include "http/client.h"
#include "runtime/async.h"
#include "runtime/json.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vt::discover {

// (series flag, TMDB id).
using DubbedTitles = std::set<std::pair<bool, std::int64_t>>;

// A disk copy older than this starts a background refresh.
inline constexpr std::int64_t kStaleAfterMs = 604'800'000;

inline constexpr const char* kDubListFailed =
    "Couldn't load the English dub list. Check your connection and try again.";

// The set derived from the two lists: nothing when the dub list is missing, unreadable or has
// no "dubbed" array, or when no dubbed id maps to a TMDB id.
std::optional<DubbedTitles> derive(const std::optional<Json>& dub_list,
                                   const std::optional<Json>& mapping);

// The TMDB ids of one kind, for the disk copy.
std::vector<std::int64_t> ids_of_kind(const DubbedTitles& titles, bool series);

// The disk copy {"at","tv","movie"}: nothing when it can't be read or holds no id; a missing or
// non-integer "at" reads as 0.
std::optional<std::pair<std::int64_t, DubbedTitles>>
read_dub_cache(const std::filesystem::path& file);
void write_dub_cache(const std::filesystem::path& file, std::int64_t at,
                     const DubbedTitles& titles);

// The held set and its refresh. The held set and the refresh flag each have their own lock,
// held only to copy, test or replace, never across a download.
class DubLists {
  public:
    using WallClock = std::function<std::int64_t()>; // ms since 1970
    // cache_file empty: no disk copy is read or written.
    explicit DubLists(std::filesystem::path cache_file, WallClock clock = {});

    const std::filesystem::path& cache_file() const { return cache_file_; }
    std::int64_t now() const { return clock_(); }
    std::optional<DubbedTitles> held() const;
    void hold(DubbedTitles titles);
    // Sets the refresh flag; false when a refresh already runs.
    bool begin_refresh();
    void end_refresh();
    bool refreshing() const;

  private:
    std::filesystem::path cache_file_;
    WallClock clock_;
    mutable std::mutex held_lock_; // guards held_
    std::optional<DubbedTitles> held_;
    mutable std::mutex flag_lock_; // guards refreshing_
    bool refreshing_ = false;
};

// Downloads both lists at once with a transfer client of its own, derives the set and writes the
// disk copy (a failed write is ignored).
awaitable<std::optional<DubbedTitles>> anime_lists(std::shared_ptr<DubLists> lists);

// The set for one "en-dub" call: the held set, else the disk copy (a stale one also starts one
// background refresh), else a download now; the failure sentence when none can be had.
awaitable<tl::expected<DubbedTitles, std::string>> obtain(std::shared_ptr<DubLists> lists);

} // namespace vt::discover
