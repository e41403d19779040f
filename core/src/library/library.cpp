/*
 * Keeps a profile's saved titles as one record each, beside a single list of hidden ids. Reading
 * gathers the records under two key prefixes, sorts them, then drops flagged, hidden and repeated
 * titles. Adding and removing each give the store one batch that changes the records and the
 * hidden list together: adding takes the id off the list, removing puts it on. No state is kept
 * here between calls; it is all in the record store.
 */
#include "library/library.h"

#include "profiles/keys.h"
#include "runtime/lenient.h"

#include <algorithm>
#include <unordered_set>

namespace vt::library {

namespace {

// A missing member, or one that cannot be read as a boolean, counts as not set.
bool flag_true(const Json& obj, std::string_view key) {
    const Json* v = lenient::member(obj, key);
    return v && lenient::value_bool(*v).value_or(false);
}

Json hidden_value(const std::vector<std::string>& ids) {
    Json out = Json::array();
    for (const auto& id : ids)
        out.push_back(id);
    return out;
}

} // namespace

// Lenient on purpose of reading: anything but an array gives an empty list, and null, object or
// array elements are skipped, so ["a", null, {}] gives just "a".
std::vector<std::string> read_hidden(const std::optional<Json>& value) {
    std::vector<std::string> out;
    if (!value || !value->is_array()) return out;
    for (const auto& element : *value)
        if (element.is_string() || element.is_number() || element.is_boolean())
            if (auto text = lenient::value_text(element)) out.push_back(std::move(*text));
    return out;
}

std::vector<std::string> hidden_library(store::RecordStore& records, const std::string& profile) {
    return read_hidden(store::get(records, profiles::data_key(profile, "hiddenLibrary")));
}

namespace {

// The shared gate of both entry readers below, so they agree on which records count as being in
// the library.
bool listed(const std::optional<Json>& value) {
    return value && value->is_object() && !flag_true(*value, "removed") &&
           !flag_true(*value, "temp");
}

} // namespace

std::optional<media::MetaPreview> library_entry(const std::optional<Json>& value) {
    if (!listed(value)) return std::nullopt;
    return media::read_meta_preview(*value);
}

std::optional<media::StoredPreview> stored_library_entry(const std::optional<Json>& value) {
    if (!listed(value)) return std::nullopt;
    return media::read_stored_preview(*value, nullptr);
}

// Two records modified at 200 and 100 come in that order; at equal times key "a" comes before "b".
// The key makes the order the same on each run, whatever order the records arrived in.
bool library_before(std::int64_t a_modified, std::string_view a_key, std::int64_t b_modified,
                    std::string_view b_key) {
    return a_modified != b_modified ? a_modified > b_modified : a_key < b_key;
}

std::vector<media::MetaPreview> library_from(std::vector<store::SyncRecord> records,
                                             const std::vector<std::string>& hidden) {
    // Sorting has to come before the loop, which keeps the first record it meets for an id and so
    // the newest usable one.
    std::sort(records.begin(), records.end(),
              [](const store::SyncRecord& a, const store::SyncRecord& b) {
                  return library_before(a.modified, a.key, b.modified, b.key);
              });
    const std::unordered_set<std::string> hidden_set(hidden.begin(), hidden.end());
    std::unordered_set<std::string> seen;
    std::vector<media::MetaPreview> out;
    for (const auto& record : records) {
        auto item = library_entry(record.value);
        // The tests run left to right: the id is only read once there is an item, and only a title
        // that is about to be listed is entered in seen.
        if (!item || hidden_set.count(item->id) || !seen.insert(item->id).second) continue;
        out.push_back(std::move(*item));
    }
    return out;
}

// A title may have a record under both prefixes; library_from reduces them to one.
std::vector<media::MetaPreview> library(store::RecordStore& records, const std::string& profile) {
    const std::string prefix = profiles::profile_prefix(profile);
    return library_from(store::list_by_prefix(records, prefix + "library/", prefix + "saved/"),
                        hidden_library(records, profile));
}

std::pair<std::string, Json> import_library_item(const std::string& profile,
                                                 const media::MetaPreview& title,
                                                 std::int64_t now_ms) {
    const Json written = media::write_meta_preview(title);
    Json object = Json::object();
    // Members without a value are left out of the record instead of being stored as null.
    for (const auto& [key, value] : written.items())
        if (!value.is_null()) object[key] = value;
    // Set after the copy, so these values win over any member of the same name that the title's
    // own text brought along. Both flags are false, which is what listed asks for.
    object["_id"] = title.id;
    object["temp"] = false;
    object["removed"] = false;
    object["added"] = now_ms;
    return {profiles::library_key(profile, title.id), std::move(object)};
}

void add_to_library(store::RecordStore& records, const std::string& profile,
                    const media::MetaPreview& title) {
    // The record and the hidden list change together, so no pass publishes one without the
    // other.
    auto item = import_library_item(profile, title, records.clock());
    store::update_batch(
        records, profiles::data_key(profile, "hiddenLibrary"), [&](std::optional<Json> old) {
            auto ids = read_hidden(old);
            // Drops each occurrence of the id; while it stayed on the list, library_from would go
            // on skipping the title just added.
            ids.erase(std::remove(ids.begin(), ids.end(), title.id), ids.end());
            std::vector<store::Change> batch;
            // Moves the prepared record out of item, so this callback can supply it only once.
            batch.emplace_back(std::move(item.first), std::move(item.second));
            batch.emplace_back(profiles::data_key(profile, "hiddenLibrary"), hidden_value(ids));
            return batch;
        });
}

std::string remove_from_library(store::RecordStore& records, const std::string& profile,
                                const std::string& id) {
    // Looked up before the batch below deletes the records. A title that is already hidden is not
    // in the list either, and so also gives "movie".
    std::string type = "movie";
    for (const auto& item : library(records, profile))
        if (item.id == id) {
            type = item.type;
            break;
        }
    // Hidden and the records gone in one batch, so no pass sees the title half removed.
    store::update_batch(
        records, profiles::data_key(profile, "hiddenLibrary"), [&](std::optional<Json> old) {
            auto ids = read_hidden(old);
            // Removing the same title twice leaves its id on the list once.
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
            std::vector<store::Change> batch;
            batch.emplace_back(profiles::data_key(profile, "hiddenLibrary"), hidden_value(ids));
            // Both possible keys are cleared, since library reads from both; clearing one would
            // leave the other record behind.
            batch.emplace_back(profiles::library_key(profile, id), std::nullopt);
            batch.emplace_back(profiles::saved_key(profile, id), std::nullopt);
            return batch;
        });
    return type;
}

} // namespace vt::library
