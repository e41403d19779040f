/*
 * Keeps the current profile's pack list and builds its rails from it. Reads and changes both pass
 * through record_of, so a missing or malformed record acts as the default one. Packs hold their
 * raw document, which is validated again on each assembly rather than stored as rails.
 */
#include "collections/record.h"

#include "collections/file.h"
#include "profiles/current.h"
#include "profiles/keys.h"
#include "runtime/lenient.h"
#include "store/record_store.h"

#include <functional>

namespace vt::collections {
namespace {

// Worked out on every call, so access follows a switch of the current profile.
std::string record_key(RecordAccess access) {
    return profiles::data_key(profiles::current(access.records, access.prefs).id, "collections");
}

Json default_record() {
    return Json{{"builtin", true}, {"packs", Json::array()}};
}

Json record_of(const std::optional<Json>& stored) {
    if (stored && stored->is_object()) return *stored;
    return default_record();
}

// The record's packs without those whose trimmed id is id.
Json packs_without(const Json& record, const std::string& id) {
    Json kept = Json::array();
    if (const Json* packs = lenient::member(record, "packs"); packs && packs->is_array())
        for (const auto& pack : *packs)
            if (pack_id(pack) != id) kept.push_back(pack);
    return kept;
}

// The change runs inside the store's update, on the value found there. A stored value that is not
// an object is overwritten by the default record plus the change.
void change_record(RecordAccess access, const std::function<void(Json&)>& change) {
    store::update(access.records, record_key(access), [&](std::optional<Json> stored) {
        Json record = record_of(stored);
        change(record);
        return std::optional<Json>(std::move(record));
    });
}

} // namespace

Json load_record(RecordAccess access) {
    return record_of(store::get(access.records, record_key(access)));
}

void set_builtin(RecordAccess access, bool on) {
    change_record(access, [on](Json& record) { record["builtin"] = on; });
}

void remove_pack(RecordAccess access, const std::string& id) {
    change_record(access, [&id](Json& record) {
        if (const Json* packs = lenient::member(record, "packs"); packs && packs->is_array())
            record["packs"] = packs_without(record, id);
    });
}

void store_pack(RecordAccess access, Json pack) {
    // Read before the pack is moved into the array below.
    const std::string id = pack_id(pack);
    change_record(access, [&](Json& record) {
        // A replaced pack loses its old place and goes to the end, which also moves its rails
        // last.
        Json packs = packs_without(record, id);
        packs.push_back(std::move(pack));
        record["packs"] = std::move(packs);
    });
}

std::vector<CollectionRail> all_collections(const Json& record) {
    std::vector<CollectionRail> rails;
    const Json* builtin = lenient::member(record, "builtin");
    // A missing or non-boolean member counts as on.
    if (!builtin || !builtin->is_boolean() || builtin->get<bool>()) rails = builtin_packs();
    const Json* packs = lenient::member(record, "packs");
    if (!packs || !packs->is_array()) return rails;
    for (const auto& pack : *packs) {
        const Json* doc = lenient::member(pack, "doc");
        if (!doc) continue;
        // The pack's id is passed again, as at import. One failing document skips its own pack and
        // leaves the others.
        auto made = validate(*doc, pack_id(pack));
        if (!made) continue;
        for (auto& rail : *made)
            rails.push_back(std::move(rail));
    }
    return rails;
}

std::optional<CollectionFolder> find_folder(const std::vector<CollectionRail>& rails,
                                            const std::string& key) {
    for (const auto& rail : rails)
        for (const auto& folder : rail.folders)
            if (folder.key == key) return folder;
    return std::nullopt;
}

// Packs without an id all share the empty one, so removing or storing under it affects all of
// them.
std::string pack_id(const Json& pack) {
    return trimmed_text(pack, "id").value_or("");
}

} // namespace vt::collections
