// The current profile's states, published by the background task.
#pragma once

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

// Posts "profiles", "library", "progress" and "addons" of the current profile (each only when
// its text changed).
ProfileStates publish_profile_states(store::RecordStore& records, store::PrefsStore& prefs);

} // namespace vt::library
