// The current profile's states, published by the background task.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store

namespace vt::library {

// What publishing learnt of the current profile; the background task's keys are made of it.
struct ProfileStates {
    std::string profile_id;
    bool kids = false;
    std::string finished_key;            // finished_series_signature of the profile's progress
    std::vector<std::string> addon_urls; // transport URLs of the installed add-ons, in list order
};

// What the passes made of one profile's library and progress records (each entry's reading and
// its JSON text), kept until the record changes, so that a pass costs what changed and not the
// whole profile. Another profile, or a reader further behind than the store remembers, starts
// it over. Shared by the tasks that publish: a pass holds its lock throughout.
class StateCache {
  public:
    StateCache();
    ~StateCache();
    StateCache(const StateCache&) = delete;
    StateCache& operator=(const StateCache&) = delete;

    struct Parts;

  private:
    friend ProfileStates publish_profile_states(store::RecordStore&, store::PrefsStore&,
                                                StateCache&);
    std::unique_ptr<Parts> parts_;
};

// Posts "profiles", "library", "progress" and "addons" of the current profile (each only when
// its text changed). The cache's entries stand for the records that did not change since its
// last pass; without a cache everything is built afresh.
ProfileStates publish_profile_states(store::RecordStore& records, store::PrefsStore& prefs,
                                     StateCache& cache);
ProfileStates publish_profile_states(store::RecordStore& records, store::PrefsStore& prefs);

} // namespace vt::library
