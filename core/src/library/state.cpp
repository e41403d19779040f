// The current profile's states: "profiles", "library", "progress" and "addons". Each goes out
// through emit_state, so a pass that changed nothing visible posts nothing.
#include "library/state.h"
#include "names/library.h"

#include "addons/installed.h"
#include "dispatch/bridge.h"
#include "library/library.h"
#include "library/progress.h"
#include "library/state_cache.h"
#include "profiles/current.h"
#include "profiles/keys.h"
#include "profiles/profiles.h"

#include <mutex>
#include <optional>

namespace vt::library {

// One pass runs through these in order: refresh takes in the records that changed, a part left
// dirty is rebuilt, and its message is posted. The store's address and the profile id say whose
// records the parts hold, and a change in either starts them over.
struct StateCache::Parts {
    std::mutex lock; // held for a whole pass; guards every field below
    const store::RecordStore* store = nullptr;
    std::string profile;
    std::optional<std::uint64_t> seen; // the store's count of changes last taken in
    LibraryPart library;
    ProgressPart progress;
};

StateCache::StateCache() : parts_(std::make_unique<Parts>()) {}
// Defaulted here, where Parts is complete, because the unique_ptr needs the full type to delete
// it.
StateCache::~StateCache() = default;

namespace {

// Posts "profiles" and returns the current profile.
media::Profile publish_profiles(store::RecordStore& rs, store::PrefsStore& prefs) {
    const auto list = profiles::profiles(rs);
    const auto now = profiles::pick_current(list, profiles::preferred_profile(prefs));
    Json state = Json::object();
    state["list"] = Json::array();
    for (const auto& p : list)
        state["list"].push_back(media::write_profile(p));
    state["current"] = media::write_profile(now);
    bridge::emit_state(names::event::profiles, std::move(state));
    return now;
}

void publish_addons(store::RecordStore& rs, const std::string& profile, ProfileStates& facts) {
    Json addons_state = Json::array();
    const auto list = addons::installed(rs, profile);
    for (const auto& entry : list)
        addons_state.push_back(addons::entry_json(entry));
    // Taken from the same list as the posted state, so both have the same order.
    facts.addon_urls = addons::entry_urls(list);
    bridge::emit_state(names::event::addons, std::move(addons_state));
}

// Takes in the profile's records that changed since the parts last looked.
void refresh(StateCache::Parts& parts, store::RecordStore& rs, const std::string& profile) {
    if (parts.store != &rs || parts.profile != profile) {
        parts.store = &rs;
        parts.profile = profile;
        // Only the count is dropped here. The parts themselves are emptied further down, once the
        // read reports itself as whole.
        parts.seen.reset();
    }
    const std::string head = profiles::profile_prefix(profile);
    const std::string progress_head = head + "progress/";
    const std::string hidden_key = profiles::data_key(profile, "hiddenLibrary");
    const std::string continue_key = profiles::data_key(profile, "continueHidden");
    auto changed = store::changed_since(
        rs, parts.seen,
        {head + "library/", head + "saved/", progress_head, hidden_key, continue_key});
    parts.seen = changed.applied;
    // Must come before the loop, which adds library records one at a time; progress needs no such
    // line, as its take clears itself when told the read is whole.
    if (changed.whole) parts.library.clear();

    std::vector<store::RecordStore::RecordPtr> progress;
    for (auto& record : changed.records) {
        const std::string& key = record->key;
        // The last branch skips keys that merely begin with a hidden-list key: one ending in
        // "hiddenLibrary2" is neither that list nor a title.
        if (key.starts_with(progress_head))
            progress.push_back(std::move(record));
        else if (key == hidden_key)
            parts.library.hidden_changed();
        else if (key == continue_key)
            parts.progress.hidden_changed();
        else if (!key.starts_with(hidden_key) && !key.starts_with(continue_key))
            parts.library.take(*record);
    }
    // A whole read without progress records must still reach take, or the previous profile's
    // entries would stay. Otherwise an empty list is held back, since take always marks the part
    // dirty.
    if (changed.whole || !progress.empty()) parts.progress.take(progress, changed.whole);
}

} // namespace

ProfileStates publish_profile_states(store::RecordStore& rs, store::PrefsStore& prefs,
                                     StateCache& cache) {
    ProfileStates facts;
    const auto now = publish_profiles(rs, prefs);
    facts.profile_id = now.id;
    facts.kids = now.kids;
    {
        auto& parts = *cache.parts_;
        std::lock_guard guard(parts.lock);
        refresh(parts, rs, now.id);
        // The hidden list is read only for a rebuild, so a change to it just sets the dirty flag
        // in refresh.
        if (parts.library.dirty()) parts.library.rebuild(hidden_library(rs, now.id));
        bridge::emit_state_message(names::event::library, parts.library.message());
        if (parts.progress.dirty()) parts.progress.rebuild(continue_hidden(rs, now.id));
        bridge::emit_state_message(names::event::progress, parts.progress.message());
        // Read after the rebuild, which makes the key anew, and copied while the lock is still
        // held.
        facts.finished_key = parts.progress.finished_key();
    }
    publish_addons(rs, now.id, facts);
    return facts;
}

// A new cache has no store pointer and both parts start dirty, so refresh resets and both messages
// are built.
ProfileStates publish_profile_states(store::RecordStore& rs, store::PrefsStore& prefs) {
    StateCache fresh;
    return publish_profile_states(rs, prefs, fresh);
}

} // namespace vt::library
