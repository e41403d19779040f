// What the profile, library, progress and add-on commands take from the application record.
// Keeping it in one place keeps the handlers independent of how the record is laid out.
#pragma once

#include "addons/lookup.h"
#include "models/media.h"
#include "store/record_store.h"

#include <string>

namespace vt {
struct CoreApp;
}

namespace vt::repos {

store::RecordStore& records(CoreApp& app);
addons::ManifestCache& manifests(CoreApp& app);
addons::SeriesCache& series_cache(CoreApp& app);
http::Client client(CoreApp& app);

// The id the preference "profile" holds, and its change (saved at once).
std::string preferred_profile(CoreApp& app);
void set_preferred_profile(CoreApp& app, const std::string& id);

// The profile that is current now.
models::Profile current(CoreApp& app);

} // namespace vt::repos

namespace vt::app {

// The current profile's installed add-ons with their manifests, resolved all at once.
awaitable<std::vector<addons::LoadedAddon>> load_addons(std::shared_ptr<CoreApp> app);
std::string current_profile_id(CoreApp& app);

} // namespace vt::app
