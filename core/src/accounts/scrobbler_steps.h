// What the Trakt and SIMKL syncs share: the syncing flag's check-and-set and its end, the
// profile's progress and library as hash sets, the watched import with its conflict rule, and
// the end step's account write. Inside the accounts area only.
#pragma once

#include "accounts/trakt_simkl_sync.h"
#include "library/progress.h"
#include "store/record_store.h"

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace vt::accounts::scrobbler_steps {

using Ids = std::unordered_set<std::string>;

// Sets syncing unless it is set already; false: another run is under way.
bool begin_run(RuntimeCell& cell);
// Clears syncing and sets error (none on success).
void end_run(RuntimeCell& cell, std::optional<std::string> error);

// Whether the account still waits for its initial pushes.
bool pushes_pending(const Json& account);

// The profile as a run reads it.
struct Local {
    std::string profile;
    std::uint64_t applied = 0; // the store's count of applied changes when it was read
    // What the syncs read of a progress record: no media card, which they never use and which
    // costs more to read than the rest of a large profile's run.
    struct Progress {
        std::string title;
        std::string video;
        std::string type;
        std::int64_t position = 0;
        std::int64_t duration = 0;
        std::int64_t updated = 0;
        bool operator==(const Progress&) const = default;
    };
    std::vector<Progress> progress; // progress_list's order
    // Video id → its progress: finished, and when it was last updated.
    struct Video {
        bool finished = false;
        std::int64_t updated = 0;
        bool operator==(const Video&) const = default;
    };
    std::unordered_map<std::string, Video> videos;
    Ids library;
    Ids hidden;
};
Local read_local(store::RecordStore& records, const std::string& profile);

inline constexpr std::int64_t kClockSkewMs = 60'000;

// The changes of a run, in the order made, and what they add to the profile as read.
struct Imports {
    const Local& local;
    const std::string& profile;
    std::int64_t now = 0;     // the library records' "added"
    std::int64_t run_now = 0; // the run's clock, which bounds the service's watch times
    std::vector<store::Change> changes = {};
    std::vector<Local::Progress> progress = {}; // the progress records among the changes, as read
    std::vector<std::string> listed_ids = {};   // the library records' titles
    library::ProgressInput input = {};          // the last title's, kept across its episodes
    // Whether the profile's progress for video is finished: no watch of the service's changes
    // it, so a run need not even read the service's time for it.
    bool settled(const std::string& video) const;
    // A video the service counts watched at watched_ms: imported finished unless the profile's
    // progress for it is finished or no older than the service's watch (a rewatch here). A
    // watch dated more than kClockSkewMs after run_now is imported only where the profile has no
    // progress for the video, with run_now as its time.
    void watched(const media::MetaPreview& item, const std::string& video,
                 std::optional<std::string> label, std::int64_t watched_ms);
    // A listed title: a library record unless it is in the library or was removed from it.
    void listed(const media::MetaPreview& item);
    // A show's watched episodes as both services list them under "seasons" (each season's
    // number and its episodes' numbers), each imported as watched at the time its entry gives
    // and, with pushes, added to pushed. A season below 1 and an entry without a number are
    // passed over.
    void watched_episodes(const media::MetaPreview& item, const Json& show,
                          const std::function<std::int64_t(const Json&)>& watched_at, Ids* pushed);
};

// The profile as the last run read it, kept for the next. The store counts the changes it
// applies: a run that finds the count where the kept profile was read reads nothing again, and a
// run's own imports, put as one batch with nothing else in between, are added to it in place of
// a reread. Both syncs share one; any thread may call it.
class LocalCache {
  public:
    // The profile as the store holds it now.
    std::shared_ptr<const Local> read(store::RecordStore& records, const std::string& profile);
    // After imports made against `from` were put as one batch (put_records): when the store
    // then holds exactly `from` and those changes, the kept profile becomes that.
    void imported(store::RecordStore& records, const std::shared_ptr<const Local>& from,
                  const Imports& imports, std::size_t changes);

  private:
    std::mutex lock_;
    std::shared_ptr<const Local> kept_; // guarded by lock_
};

// "S{season}:E{episode}".
std::string episode_label(std::int64_t season, std::int64_t episode);

// The poster of an IMDb id on the artwork service.
std::string poster_of(std::string_view artwork, const std::string& imdb);

// A title of the services' shape: ids.imdb, title, year; none without an IMDb id.
std::optional<media::MetaPreview> title_of(std::string_view type, const Json& value,
                                           std::string_view artwork);

// The finished progress the service doesn't count watched, in progress order.
std::vector<trakt::Item> history_list(const Local& local, const Ids& watched);

// What a joined request gave; a task that faulted reads as a failure.
Outcome joined(std::optional<Outcome> result);

// The end step's account write, onto the account as stored now: "lastSync" = now, the initial
// flag gone when the pushes went through, and "pulledAt" when given. Nothing without an
// account.
void finish_account(Scrobblers& s, Scrobbler service, const std::string& profile, bool pushed,
                    std::optional<std::int64_t> pulled_at);

} // namespace vt::accounts::scrobbler_steps
