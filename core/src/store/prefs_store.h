// The preferences store: the one PrefsData record, saved whole to "prefs.json" by every change,
// and the id of the current profile published to whoever waits for it.
#pragma once

#include "store/prefs_data.h"
#include "store/save.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vt::async {
class Watch;
}

namespace vt::store {

struct PrefsStore {
    PrefsStore(std::filesystem::path path, PrefsData data, bool unreadable);

    const std::filesystem::path path;

    std::mutex lock; // held to change or copy `data`; never across a wait or file access
    PrefsData data;  // guarded by lock

    std::atomic<std::uint64_t> generation{0}; // drawn under `lock`, so it follows change order

    // The file step: taken after `lock` is released. `set_aside_pending` is read and cleared only
    // inside it.
    save::NewerThanWritten file_gate;
    bool set_aside_pending;

    // Bumped whenever the current profile changes; current_profile() gives the id last published.
    // Include "async.h" to wait on it.
    const std::shared_ptr<async::Watch> profile_watch;
    std::string current_profile() const;

    // Publishes id when it differs from the one last published; true when it did.
    bool publish_profile(const std::string& id);

    // Copies out what read(data) gives, under the lock; never changes the record.
    template <class F> auto read(F f) {
        std::lock_guard guard(lock);
        return f(static_cast<const PrefsData&>(data));
    }

  private:
    mutable std::mutex profile_lock_;
    std::string published_profile_; // guarded by profile_lock_
};

// Reads the file at path (or its temporary file when path is missing); never fails.
std::shared_ptr<PrefsStore> load_prefs(std::filesystem::path path);
PrefsData prefs_snapshot(PrefsStore& store);
// The one way a feature changes a preference: applies change under the lock, then saves on
// this thread. The change must not wait for anything.
void update_prefs(PrefsStore& store, const std::function<void(PrefsData&)>& change);
// The same for a change that may find nothing to do: saves only when change returns true, so a
// look-up and the removal it decides on share one hold of the lock. Returns what change did.
bool update_prefs_if(PrefsStore& store, const std::function<bool(PrefsData&)>& change);

} // namespace vt::store
