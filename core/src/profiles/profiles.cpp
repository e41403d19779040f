/*
 * Keeps profiles as JSON records under profiles/{id}/meta and derives the rest from them. Reads go
 * through profiles(), which turns the live records into a sorted list that is never empty, and the
 * current profile is picked from that list. Edits first check the id against the list, then change
 * the stored object in place, so fields they don't touch survive. A PIN is stored only as a digest
 * bound to the profile id. Failures come back as texts before anything is written.
 */
#include "profiles/profiles.h"

#include "profiles/keys.h"
#include "profiles/kids.h"
#include "runtime/digest.h"
#include "runtime/ids.h"
#include "runtime/lenient.h"
#include "runtime/text.h"

#include <algorithm>

namespace vt::profiles {

namespace {

constexpr std::string_view meta_tail = "/meta";
constexpr std::string_view profiles_head = "profiles/";

// A missing or unreadable flag counts as false, so such a profile reads as a grown-up one.
bool flag_true(const Json* v) {
    return v && lenient::value_bool(*v).value_or(false);
}

// The id of a key of the form profiles/{id}/meta, or nothing.
std::optional<std::string> profile_id_of(std::string_view key) {
    if (key.substr(0, profiles_head.size()) != profiles_head) return std::nullopt;
    key.remove_prefix(profiles_head.size());
    auto slash = key.find('/');
    // The rest after the id must be exactly "/meta": "profiles/abc/meta" gives "abc", while
    // "profiles/abc/data/meta" leaves "/data/meta" and is refused.
    if (slash == std::string_view::npos || key.substr(slash) != meta_tail) return std::nullopt;
    return std::string(key.substr(0, slash));
}

bool listed(const std::vector<Profile>& list, const std::string& id) {
    return std::any_of(list.begin(), list.end(), [&](const Profile& p) { return p.id == id; });
}

// The stored object of a profile to edit, or the fresh one a profile without a record starts from.
Json object_or(const std::optional<Json>& value, Json fresh) {
    // A stored value that is no object is replaced as a whole by the fresh one.
    return value && value->is_object() ? *value : std::move(fresh);
}

Json fresh_object(const std::string& name, bool kids) {
    Json o = Json::object();
    o["name"] = name;
    o["kids"] = kids;
    return o;
}

} // namespace

Profile default_profile() {
    return Profile{"default", "Me", false, false};
}

std::optional<Profile> read_profile(std::string id, const Json& value) {
    if (!value.is_object()) return std::nullopt;
    Profile p;
    p.id = std::move(id);
    p.name = lenient::value_text(value, "name").value_or("Profile");
    p.kids = flag_true(lenient::member(value, "kids"));
    // Only the presence of a PIN text is passed on; the digest itself stays in the record.
    p.hasPin = lenient::value_text(value, "pin").has_value();
    return p;
}

namespace {

// The live profile records, found through the store's key order: a few look-ups per profile,
// however many library and progress records the profiles hold.
std::vector<std::pair<std::string, Json>> profile_records(store::RecordStore& records) {
    std::vector<std::pair<std::string, Json>> out;
    for (auto& record : store::list_children(records, profiles_head, "meta")) {
        // A removed profile is written as a key without a value, so such entries are skipped here.
        if (!record.value) continue;
        if (auto id = profile_id_of(record.key))
            out.emplace_back(std::move(*id), std::move(*record.value));
    }
    return out;
}

} // namespace

std::vector<Profile> profiles(store::RecordStore& records) {
    std::vector<Profile> list;
    for (auto& [id, value] : profile_records(records))
        if (auto p = read_profile(std::move(id), value)) list.push_back(std::move(*p));
    // Names that differ only in case compare as equal and fall through to the id. The order must
    // be stable between calls, because the first entry is the fallback for the current profile.
    std::sort(list.begin(), list.end(), [](const Profile& a, const Profile& b) {
        if (media::lowercase_less(a.name, b.name)) return true;
        if (media::lowercase_less(b.name, a.name)) return false;
        return a.id < b.id;
    });
    // pick_current takes front() without a test, so the list must never be empty.
    if (list.empty()) list.push_back(default_profile());
    return list;
}

Profile pick_current(const std::vector<Profile>& list, const std::string& preferred) {
    auto it =
        std::find_if(list.begin(), list.end(), [&](const Profile& p) { return p.id == preferred; });
    return it != list.end() ? *it : list.front();
}

Profile current_profile(store::RecordStore& records, const std::string& preferred) {
    return pick_current(profiles(records), preferred);
}

// The id is part of the text, so the same PIN gives different digests on two profiles, and a
// digest copied to another profile would not match. Any change to this text or to the trimming
// makes the stored PINs stop matching.
std::string pin_digest(std::string_view profile_id, std::string_view pin) {
    std::string text = "tolsaribu-wox:";
    text += profile_id;
    text += ':';
    text += std::string(text::trim(pin));
    return digest::sha256_hex(text);
}

bool is_pin(std::string_view trimmed) {
    return trimmed.size() == 4 &&
           std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string add_profile(store::RecordStore& records, std::string_view name, bool kids) {
    std::vector<store::Change> changes;
    auto list = profiles(records);
    bool only_default =
        std::all_of(list.begin(), list.end(), [](const Profile& p) { return p.id == "default"; });
    // The built-in profile is listed only while no profile is stored. Adding the first one would
    // make it vanish, so its record is written along with the new one. Starting from an empty
    // store, adding "Ann" leaves two records, "Me" and "Ann".
    if (only_default && !store::get(records, meta_key("default")))
        changes.emplace_back(meta_key("default"), fresh_object("Me", false));
    std::string id = ids::uuid4();
    changes.emplace_back(meta_key(id), fresh_object(std::string(text::trim(name)), kids));
    sync::put_records(records, std::move(changes));
    return id;
}

tl::expected<void, std::string> check_select(store::RecordStore& records, const Profile& current,
                                             const std::string& id,
                                             std::optional<std::string> pin) {
    // Selecting the profile that is already current needs no PIN and no look-up.
    if (id == current.id) return {};
    if (!listed(profiles(records), id)) return tl::unexpected(std::string(no_such_profile));
    auto value = store::get(records, meta_key(id));
    auto stored = value ? lenient::value_text(*value, "pin") : std::nullopt;
    // A profile without a stored PIN opens whatever was sent; with one, a missing PIN fails just
    // like a wrong one.
    if (stored && (!pin || pin_digest(id, *pin) != *stored))
        return tl::unexpected(std::string("Wrong PIN"));
    return {};
}

tl::expected<void, std::string> set_profile_pin(store::RecordStore& records, const Profile& current,
                                                const std::string& id, std::string_view pin) {
    const std::string trimmed = std::string(text::trim(pin));
    // Empty text after trimming means "remove the PIN", so it skips the four-digit test.
    if (!trimmed.empty() && !is_pin(trimmed))
        return tl::unexpected(std::string("A PIN is 4 digits."));
    if (!listed(profiles(records), id)) return tl::unexpected(std::string(no_such_profile));
    store::update(records, meta_key(id), [&](std::optional<Json> old) -> std::optional<Json> {
        // A listed profile without a record is the built-in one, which is then alone in the list
        // and so current. Its name and kids flag therefore come from current.
        Json o = object_or(old, fresh_object(current.name, current.kids));
        if (trimmed.empty())
            o.erase("pin");
        else
            o["pin"] = pin_digest(id, trimmed);
        return o;
    });
    return {};
}

std::optional<std::string> remove_profile(store::RecordStore& records, const std::string& id,
                                          const std::string& preferred) {
    auto list = profiles(records);
    // The list holds the built-in profile even when nothing is stored, so a size of 1 covers that
    // case too.
    if (list.size() <= 1 || !listed(list, id)) return std::nullopt;
    store::put(records, meta_key(id), std::nullopt);
    if (preferred != id) return std::nullopt;
    std::vector<Profile> rest;
    std::copy_if(list.begin(), list.end(), std::back_inserter(rest),
                 [&](const Profile& p) { return p.id != id; });
    // Prefers the first remaining profile without a PIN, in list order; when all have one, the
    // first remaining is taken. rest can't be empty, since the list had at least two entries with
    // different ids.
    auto open = std::find_if(rest.begin(), rest.end(), [](const Profile& p) { return !p.hasPin; });
    return open != rest.end() ? open->id : rest.front().id;
}

tl::expected<void, std::string> rename_profile(store::RecordStore& records, const std::string& id,
                                               std::string_view name) {
    // Renaming must never make a profile: an unknown id would otherwise become an adult
    // profile without a PIN that a kids profile could then select.
    if (!listed(profiles(records), id)) return tl::unexpected(std::string(no_such_profile));
    store::update(records, meta_key(id), [&](std::optional<Json> old) -> std::optional<Json> {
        Json o = object_or(old, Json::object());
        // The flag is read leniently and written back as a real boolean, so a missing one becomes
        // false. The PIN and other fields stay as stored.
        const bool kids = flag_true(lenient::member(o, "kids"));
        o["name"] = std::string(text::trim(name));
        o["kids"] = kids;
        return o;
    });
    return {};
}

tl::expected<void, std::string> set_kids(store::RecordStore& records, const Profile& current,
                                         const std::string& id, bool kids) {
    const auto list = profiles(records);
    if (!listed(list, id)) return tl::unexpected(std::string(no_such_profile));
    // A household with no grown-up profile left could never change a profile again.
    if (kids && std::none_of(list.begin(), list.end(),
                             [&](const Profile& p) { return !p.kids && p.id != id; }))
        return tl::unexpected(std::string(kKeepAGrownUp));
    store::update(records, meta_key(id), [&](std::optional<Json> old) -> std::optional<Json> {
        // As in set_profile_pin, current supplies the name when the built-in profile has no record
        // yet.
        Json o = object_or(old, fresh_object(current.name, kids));
        o["kids"] = kids;
        return o;
    });
    return {};
}

} // namespace vt::profiles
