/*
 * Keeps each profile's ordered add-on list as one Json array in the record store. Reading turns
 * the array into entries, and an edit goes through edit_list, which reads, changes and writes back
 * within a single store update, so concurrent edits are not lost. Entries are addressed by URL.
 * install does its network work first and touches the list only once it has a valid manifest.
 */
#include "addons/installed.h"

#include "profiles/current.h"
#include "runtime/text.h"

#include <algorithm>

namespace vt::addons {

namespace {

// Only the stored objects are written back, so an edit must change entry.object; a change to
// entry.manifest alone would be lost.
std::vector<Json> objects_of(const std::vector<AddonEntry>& list) {
    std::vector<Json> out;
    out.reserve(list.size());
    for (const auto& entry : list)
        out.push_back(entry.object);
    return out;
}

Json array_of(std::vector<Json> list) {
    Json out = Json::array();
    for (auto& o : list)
        out.push_back(std::move(o));
    return out;
}

bool matches(const AddonEntry& entry, const std::string& url) {
    return transport_url(entry) == url;
}

// Applies edit to the profile's list under the store's lock; edit returns false to write nothing.
void edit_list(store::RecordStore& records, const std::string& profile,
               const std::function<bool(std::vector<AddonEntry>&)>& edit) {
    store::update(records, list_key(profile), [&](std::optional<Json> old) -> std::optional<Json> {
        // A profile without a stored list starts from the default, so its first edit that writes
        // also stores the Cinemeta entry, or the result of removing it.
        auto list = read_list(old);
        if (!edit(list)) return old;
        return array_of(objects_of(list));
    });
}

} // namespace

std::string list_key(const std::string& profile) {
    return "profiles/" + profile + "/data/addons";
}

std::vector<AddonEntry> read_list(const std::optional<Json>& value) {
    // An empty array is not the same as no list: someone who removed every add-on keeps an empty
    // list and does not get the default back.
    if (!value || !value->is_array()) return default_list();
    std::vector<AddonEntry> out;
    for (const auto& element : *value)
        if (auto entry = read_entry(element)) out.push_back(std::move(*entry));
    return out;
}

std::vector<AddonEntry> installed(store::RecordStore& records, const std::string& profile) {
    return read_list(store::get(records, list_key(profile)));
}

std::vector<AddonEntry> installed_addons(store::RecordStore& records, store::PrefsStore& prefs) {
    return installed(records, profiles::current(records, prefs).id);
}

// Replaces the whole list without reading the old one; changes that depend on its present content
// belong in edit_list.
void save_list(store::RecordStore& records, const std::string& profile, std::vector<Json> list) {
    store::put(records, list_key(profile), array_of(std::move(list)));
}

void toggle_streams(store::RecordStore& records, const std::string& profile,
                    const std::string& url) {
    edit_list(records, profile, [&](std::vector<AddonEntry>& list) {
        // Flips each entry with this URL. A missing switch reads as enabled, so the first toggle
        // stores false.
        for (auto& entry : list)
            if (matches(entry, url)) entry.object["streamsEnabled"] = !streams_enabled(entry);
        return true;
    });
}

void remove(store::RecordStore& records, const std::string& profile, const std::string& url) {
    edit_list(records, profile, [&](std::vector<AddonEntry>& list) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const AddonEntry& e) { return matches(e, url); }),
                   list.end());
        return true;
    });
}

void move_up(store::RecordStore& records, const std::string& profile, const std::string& url) {
    // A move that changes nothing writes nothing, so nothing is pushed to the account service.
    auto current = installed(records, profile);
    // An early look outside the update: an unknown URL, or an entry already at the top, ends here.
    auto first = std::find_if(current.begin(), current.end(),
                              [&](const AddonEntry& e) { return matches(e, url); });
    if (first == current.end() || first == current.begin()) return;
    edit_list(records, profile, [&](std::vector<AddonEntry>& list) {
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const AddonEntry& e) { return matches(e, url); });
        // Checked again because the list may have changed since the look above; std::prev on the
        // first element would be invalid.
        if (it == list.end() || it == list.begin()) return false;
        // Swaps with the neighbour above: moving C in A, B, C gives A, C, B.
        std::iter_swap(it, std::prev(it));
        return true;
    });
}

Result<std::string> manifest_link(std::string_view link) {
    std::string url = std::string(text::trim(link));
    if (url.rfind("stremio://", 0) == 0) url = "https://" + url.substr(10);
    if (!is_http_url(url)) return tl::unexpected(std::string(not_http));
    return url;
}

awaitable<Result<void>> install(store::RecordStore* records, ManifestCache* cache,
                                std::string profile, std::string link) {
    auto url = manifest_link(link);
    if (!url) co_return tl::unexpected(std::move(url.error()));
    // Bypasses the cache, so the stored manifest is what the address serves now. On failure the
    // list is left untouched.
    auto manifest = co_await fetch_manifest(cache, *url, false);
    if (!manifest) co_return tl::unexpected(std::move(manifest.error()));

    Json fresh = Json::object();
    fresh["url"] = *url;
    fresh["manifest"] = manifest->raw;
    fresh["manual"] = true;
    fresh["streamsEnabled"] = true;
    // The list is read after the fetch, so changes made meanwhile survive.
    edit_list(*records, profile, [&](std::vector<AddonEntry>& list) {
        // An entry with the same "url" is dropped and the new one goes to the end: reinstalling A
        // in A, B gives B, A. Its switch starts at enabled again, since nothing is carried over
        // from the old object.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const AddonEntry& e) {
                                      const Json* stored = lenient::member(e.object, "url");
                                      return stored && stored->is_string() &&
                                             stored->get_ref<const std::string&>() == *url;
                                  }),
                   list.end());
        list.push_back(AddonEntry{fresh, read_manifest(fresh["manifest"])});
        return true;
    });
    co_return Result<void>{};
}

} // namespace vt::addons
