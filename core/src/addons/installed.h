// A profile's ordered list of installed add-ons (the order in which every feature asks them),
// the changes the settings make to it, and installation from a manifest link. Every change is
// one atomic read-modify-write of the list record, so two quick commands never lose one.
#pragma once

#include "addons/entry.h"
#include "addons/fetch.h"
#include "store/record_store.h"

#include <functional>
#include <string>
#include <vector>

namespace vt::store {
struct PrefsStore;
}

namespace vt::addons {

std::string list_key(const std::string& profile);

// The stored list in order, or the default list when none (or no array) is stored.
std::vector<AddonEntry> installed(store::RecordStore& records, const std::string& profile);
// The list of the profile that is current now, looked up afresh at each call.
std::vector<AddonEntry> installed_addons(store::RecordStore& records, store::PrefsStore& prefs);
std::vector<AddonEntry> read_list(const std::optional<Json>& value);
void save_list(store::RecordStore& records, const std::string& profile, std::vector<Json> list);

void toggle_streams(store::RecordStore& records, const std::string& profile,
                    const std::string& url);
void remove(store::RecordStore& records, const std::string& profile, const std::string& url);
void move_up(store::RecordStore& records, const std::string& profile, const std::string& url);

// Surrounding white space removed and "stremio://" read as "https://"; an error for any link
// that is then neither http nor https.
Result<std::string> manifest_link(std::string_view link);

awaitable<Result<void>> install(store::RecordStore* records, ManifestCache* cache,
                                std::string profile, std::string link);

} // namespace vt::addons
