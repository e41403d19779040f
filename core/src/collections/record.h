// The current profile's collections record "profiles/<id>/data/collections" {"builtin",
// "packs"}, and the profile's collections assembled from it. Every change is one
// store::update, so two commands at once never lose each other's change.
#pragma once

#include "collections/model.h"
#include "runtime/json.h"

#include <optional>
#include <string>
#include <vector>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store

namespace vt::collections {

struct RecordAccess {
    store::RecordStore& records;
    store::PrefsStore& prefs; // names the current profile
};

// The record, or {"builtin": true, "packs": []} when it is missing or not an object.
Json load_record(RecordAccess access);

void set_builtin(RecordAccess access, bool on);
// Removes every pack whose trimmed "id" is pack_id; saves also when none was.
void remove_pack(RecordAccess access, const std::string& pack_id);
// Removes the packs with the new pack's id and appends it; every other member stays.
void store_pack(RecordAccess access, Json pack);

// The built-in rails unless "builtin" is exactly false, then each stored pack's rails; a pack
// whose document no longer validates gives none.
std::vector<CollectionRail> all_collections(const Json& record);

// The first folder with the key, byte for byte, over every rail in order.
std::optional<CollectionFolder> find_folder(const std::vector<CollectionRail>& rails,
                                            const std::string& key);

// The trimmed "id" of a stored pack, empty when it has none.
std::string pack_id(const Json& pack);

} // namespace vt::collections
