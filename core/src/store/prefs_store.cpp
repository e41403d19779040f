/*
 * Loads the preferences record and carries each change to disk. A change runs under the store's
 * lock, where it also draws a generation number and has the record turned into text; the file step
 * follows with the lock released, and the profile id is published last.
 */
#include "store/prefs_store.h"

#include "runtime/async.h"

namespace vt::store {

// published_profile_ copies from the member data, as d has been moved from by then.
PrefsStore::PrefsStore(std::filesystem::path p, PrefsData d, bool unreadable)
    : path(std::move(p)), data(std::move(d)), set_aside_pending(unreadable),
      profile_watch(std::make_shared<async::Watch>()), published_profile_(data.profile) {}

std::string PrefsStore::current_profile() const {
    std::lock_guard guard(profile_lock_);
    return published_profile_;
}

bool PrefsStore::publish_profile(const std::string& id) {
    {
        std::lock_guard guard(profile_lock_);
        if (published_profile_ == id) return false;
        published_profile_ = id;
    }
    // Bumped after the new id is stored and the lock released, so a woken waiter reads the new id.
    profile_watch->bump();
    return true;
}

std::shared_ptr<PrefsStore> load_prefs(std::filesystem::path path) {
    auto source = save::read_store(path, save::prefs_variant.temp);
    PrefsData data = default_prefs();
    bool unreadable = false;
    if (source.bytes) {
        if (auto read = read_prefs(*source.bytes))
            data = std::move(*read);
        else
            unreadable = !source.from_temp;
    } else if (!source.from_temp) {
        // No bytes were read: tell a missing file from one that exists but could not be read.
        // symlink_status does not follow links, so a dangling link counts as existing.
        std::error_code ec;
        unreadable = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    }
    return std::make_shared<PrefsStore>(std::move(path), std::move(data), unreadable);
}

PrefsData prefs_snapshot(PrefsStore& store) {
    std::lock_guard guard(store.lock);
    return store.data;
}

void update_prefs(PrefsStore& store, const std::function<void(PrefsData&)>& change) {
    update_prefs_if(store, [&](PrefsData& data) {
        change(data);
        return true;
    });
}

bool update_prefs_if(PrefsStore& store, const std::function<bool(PrefsData&)>& change) {
    std::uint64_t g;
    std::string bytes, profile;
    {
        std::lock_guard guard(store.lock);
        // Nothing is rolled back on false, so change must leave the record untouched in that case.
        if (!change(store.data)) return false;
        g = store.generation.fetch_add(1) + 1;
        try {
            bytes = write_prefs(store.data);
        } catch (...) {
            bytes.clear();
        }
        profile = store.data.profile;
    }
    store.file_gate.run(g, [&] {
        if (store.set_aside_pending) {
            save::set_aside(store.path);
            store.set_aside_pending = false;
        }
        save::write_file(store.path, bytes, save::prefs_variant);
    });
    store.publish_profile(profile);
    return true;
}

} // namespace vt::store
