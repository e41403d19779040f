// Sign-in, one run of the add-on collection sync, and the loop that runs it.
#include "accounts/stremio.h"
#include "accounts/stremio_steps.h"

#include "addons/installed.h"
#include "profiles/current.h"
#include "runtime/clock.h"
#include "runtime/lenient.h"
#include "runtime/text.h"
#include "store/prefs_store.h"
#include "store/record_store.h"

#include <unordered_map>
#include <unordered_set>

namespace vt::accounts {
namespace {

using Urls = std::vector<std::string>;
using Places = std::unordered_map<std::string_view, std::size_t>; // URL → index, the later one

// An account add-on the merge may bring in: an http(s) address that is not this computer's.
// Plain tests on the text as it stands.
std::optional<std::string> remote_url(const Json& descriptor) {
    if (!descriptor.is_object()) return std::nullopt;
    auto url = lenient::value_text(descriptor, "transportUrl");
    if (!url) return std::nullopt;
    if (!url->starts_with("https://") && !url->starts_with("http://")) return std::nullopt;
    if (url->find("127.0.0.1") != std::string::npos || url->find("localhost") != std::string::npos)
        return std::nullopt;
    return url;
}

Places places_of(const Urls& urls) {
    Places out;
    out.reserve(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i)
        out[urls[i]] = i;
    return out;
}

// The account's collection split by the remote filter, each part in the account's order.
struct Collection {
    std::vector<Json> remote; // passed the filter
    Urls urls;                // of remote, duplicates kept
    std::vector<Json> kept;   // left out of the merge, pushed back as received
};

Collection split(Json& addons) {
    Collection c;
    for (auto& element : addons) {
        if (auto url = remote_url(element)) {
            c.urls.push_back(std::move(*url));
            c.remote.push_back(std::move(element));
        } else {
            c.kept.push_back(std::move(element));
        }
    }
    return c;
}

// The merge: the profile's URLs that the account still has or that are new here, then the
// account's that are still here or new there; each URL once, at its first place.
// An add-on the account holds at an address the filter keeps out counts as still there: else
// the second run would take it for removed from the account and drop it here.
Urls merge(const Urls& local, const Places& local_at, const Urls& remote, const Places& remote_at,
           const Places& kept_at, const std::unordered_set<std::string>& snapshot) {
    Urls merged;
    merged.reserve(local.size() + remote.size());
    std::unordered_set<std::string_view> taken;
    auto take = [&](const std::string& url) {
        if (taken.insert(url).second) merged.push_back(url);
    };
    for (const auto& url : local)
        if (remote_at.contains(url) || kept_at.contains(url) || !snapshot.contains(url)) take(url);
    for (const auto& url : remote)
        if (!snapshot.contains(url) || local_at.contains(url)) take(url);
    return merged;
}

Json login_body(const std::string& email, const std::string& password) {
    Json body = Json::object();
    body["type"] = "Login";
    body["email"] = email;
    body["password"] = password;
    body["facebook"] = false;
    return body;
}

Json key_body(const char* type, const std::string& key) {
    Json body = Json::object();
    body["type"] = type;
    body["authKey"] = key;
    return body;
}

// The profile's list as addons::installed reads it (the stored array's entries, or the default
// list), without copying a stored entry: the record held here keeps them alive and unchanged,
// so a run with nothing to change copies nothing of a list of large manifests.
struct LocalList {
    store::RecordStore::RecordPtr record;
    std::vector<Json> defaults;
    std::vector<const Json*> entries;
    Urls urls; // addons::entry_urls of the entries
};

LocalList read_local(store::RecordStore& records, const std::string& profile) {
    LocalList out;
    {
        std::lock_guard guard(records.content_lock);
        if (auto it = records.content.records.find(addons::list_key(profile));
            it != records.content.records.end())
            out.record = it->second;
    }
    const Json* stored =
        out.record && !out.record->deleted && out.record->value ? &*out.record->value : nullptr;
    if (stored && stored->is_array()) {
        for (const auto& element : *stored) {
            if (!element.is_object()) continue;
            std::string url = addons::transport_url_of(element);
            if (url.empty()) continue;
            out.entries.push_back(&element);
            out.urls.push_back(std::move(url));
        }
        return out;
    }
    for (auto& entry : addons::default_list())
        out.defaults.push_back(std::move(entry.object));
    for (const auto& object : out.defaults) {
        out.entries.push_back(&object);
        out.urls.push_back(addons::transport_url_of(object));
    }
    return out;
}

// Whether key is still the stored session: a run that outlived its session writes nothing more.
bool still_signed_in(StremioSync& sync, const std::string& key) {
    return stremio_steps::stored_key(sync) == key;
}

// A failed call: a refused session is forgotten first, but only while it is still the stored
// one; a run whose session is gone reports nothing.
void report_failure(StremioSync& sync, const std::string& key, const http::HttpError& error) {
    if (error.kind == http::HttpError::Kind::Status && error.status == 401) {
        if (!stremio_steps::forget_session(sync, key)) return;
    } else if (!still_signed_in(sync, key)) {
        return;
    }
    stremio_steps::failed(sync, error);
}

awaitable<void> run_under_lock(std::shared_ptr<StremioSync> sync, std::string key) {
    stremio_steps::busy(*sync);
    const std::string profile = profiles::current(*sync->records, *sync->prefs).id;

    Json get = key_body("AddonCollectionGet", key);
    get["update"] = true;
    auto answer = co_await stremio_call(sync->client, sync->settings.api, "addonCollectionGet",
                                        std::move(get));
    if (!answer) co_return report_failure(*sync, key, answer.error());
    auto addons = answer->find("addons");
    if (addons == answer->end() || !addons->is_array())
        // Read as an empty collection it would remove every add-on of the snapshot here.
        co_return report_failure(*sync, key, http::HttpError::message("Stremio is unavailable."));
    Collection account = split(*addons);

    const LocalList local = read_local(*sync->records, profile);
    const Urls& local_urls = local.urls;
    const Places local_at = places_of(local_urls);
    const Places remote_at = places_of(account.urls);
    std::optional<Urls> stored_snapshot;
    sync->prefs->read([&](const store::PrefsData& d) {
        if (auto it = d.stremio_snapshots.find(profile); it != d.stremio_snapshots.end())
            stored_snapshot = it->second;
        return 0;
    });
    std::unordered_set<std::string> snapshot;
    if (stored_snapshot) snapshot.insert(stored_snapshot->begin(), stored_snapshot->end());
    Urls kept_urls;
    kept_urls.reserve(account.kept.size());
    for (const auto& kept : account.kept)
        kept_urls.push_back(lenient::value_text(kept, "transportUrl").value_or(""));
    const Places kept_at = places_of(kept_urls);
    const Urls merged = merge(local_urls, local_at, account.urls, remote_at, kept_at, snapshot);
    // The entry of a merged URL that the profile holds: the later one of two.
    const auto local_entry = [&](const std::string& url) -> const Json* {
        auto at = local_at.find(url);
        return at == local_at.end() ? nullptr : local.entries[at->second];
    };

    // The push, only when the account's URLs differ, written as text from its parts: the
    // received descriptors as they are, made ones around the stored manifest, with no copy of
    // either.
    std::optional<std::string> push;
    if (merged != account.urls) {
        // A merged URL that the filter kept out of the account's list (a local address the
        // profile holds too) goes as the account's own descriptor, and only once: a second copy
        // would grow the collection by one at every push.
        const std::unordered_set<std::string_view> in_merged(merged.begin(), merged.end());
        std::string descriptors;
        const auto add = [&](const std::string& text) {
            if (!descriptors.empty()) descriptors += ',';
            descriptors += text;
        };
        for (const auto& url : merged) {
            if (auto at = remote_at.find(url); at != remote_at.end())
                add(json::dump(account.remote[at->second]));
            else if (auto own = kept_at.find(url); own != kept_at.end())
                add(json::dump(account.kept[own->second]));
            else
                add(descriptor_text(*local_entry(url)));
        }
        // The rest of what the filter left out stays on the account, in its order.
        for (std::size_t i = 0; i < account.kept.size(); ++i)
            if (!in_merged.contains(kept_urls[i])) add(json::dump(account.kept[i]));
        push = R"({"type":"AddonCollectionSet","authKey":)" + json::dump(Json(key)) +
               R"(,"addons":[)" + descriptors + "]}";
    }

    // The new list, only when its URLs differ: each kept entry as stored, each new one made from
    // the account's descriptor (whose manifest it takes: the push is written already). A
    // profile on the default list that keeps exactly it stays without a stored list.
    std::optional<std::vector<Json>> list;
    if (merged != local_urls) {
        list.emplace();
        list->reserve(merged.size());
        for (const auto& url : merged) {
            const Json* entry = local_entry(url);
            list->push_back(
                entry ? *entry
                      : entry_from_descriptor(std::move(account.remote[remote_at.at(url)])));
        }
    }

    if (!still_signed_in(*sync, key)) co_return;
    if (list) addons::save_list(*sync->records, profile, std::move(*list));
    if (push) {
        auto set = co_await stremio_call_text(sync->client, sync->settings.api,
                                              "addonCollectionSet", std::move(*push));
        if (!set) co_return report_failure(*sync, key, set.error());
    }

    const std::int64_t now = sync->settings.now();
    // A run that changed nothing writes nothing: the snapshot is as stored, and the run's time
    // goes into the status alone (the preferences save, flushed to disk, was most of such a
    // run's time). "stremio_last_sync" so keeps the last sync that changed something; the run at
    // the next start puts a newer time in the status.
    if (!list && !push && stored_snapshot == merged) {
        if (still_signed_in(*sync, key)) stremio_steps::synced(*sync, now, merged.size());
        co_return;
    }
    const bool saved = store::update_prefs_if(*sync->prefs, [&](store::PrefsData& d) {
        if (d.stremio_auth != key) return false;
        d.stremio_snapshots[profile] = merged;
        d.stremio_last_sync = now;
        return true;
    });
    if (saved) stremio_steps::synced(*sync, now, merged.size());
}

awaitable<void> sync_loop(std::shared_ptr<StremioSync> sync, async::CancelToken stop) {
    bool more = true;
    while (more) {
        if (stremio_steps::stored_key(*sync)) co_await run_stremio_sync(sync);
        more = co_await async::sleep_for(kStremioPeriod, stop);
    }
}

struct Loop {
    std::shared_ptr<StremioSync> sync;
    async::CancelToken stop;
    awaitable<void> operator()(async::CancelToken) const { return sync_loop(sync, stop); }
};

struct Once {
    std::shared_ptr<StremioSync> sync;
    awaitable<void> operator()(async::CancelToken) const { return run_stremio_sync(sync); }
};

struct Login {
    std::shared_ptr<StremioSync> sync;
    std::string email;
    std::string password;
    awaitable<void> operator()(async::CancelToken) const {
        return stremio_login(sync, email, password);
    }
};

} // namespace

Json entry_from_descriptor(Json descriptor) {
    Json entry = Json::object();
    // Room for the five keys first: an object's keys are a vector whose growth copies (never
    // moves) the values already in it, the manifest among them.
    entry.get_ref<Json::object_t&>().reserve(5);
    entry["url"] = lenient::value_text(descriptor, "transportUrl").value_or("");
    if (auto m = descriptor.find("manifest"); m != descriptor.end())
        entry["manifest"] = std::move(*m);
    entry["manual"] = false;
    entry["streamsEnabled"] = true;
    entry["source"] = "stremio";
    return entry;
}

Json descriptor_from_entry(const Json& stored) {
    return Json::parse(descriptor_text(stored));
}

std::string descriptor_text(const Json& stored) {
    std::string url = addons::transport_url_of(stored);
    std::string out =
        R"({"transportUrl":)" + json::dump(Json(url)) + R"(,"transportName":"http","manifest":)";
    if (auto m = stored.find("manifest"); m != stored.end()) {
        out += json::dump(*m);
    } else {
        std::string name = addons::url_key(addons::AddonEntry{stored, std::nullopt});
        Json made = Json::object();
        made["id"] = std::move(url);
        made["name"] = std::move(name);
        out += json::dump(made);
    }
    return out + R"(,"flags":{}})";
}

awaitable<void> stremio_login(std::shared_ptr<StremioSync> sync, std::string email,
                              std::string password) {
    stremio_steps::busy(*sync);
    const std::string trimmed(text::trim(email));
    auto answer = co_await stremio_call(sync->client, sync->settings.api, "login",
                                        login_body(trimmed, password));
    // The password is needed no longer.
    std::fill(password.begin(), password.end(), '\0');
    password.clear();
    // A refused sign-in forgets nothing, "session" in its text or not.
    if (!answer) co_return stremio_steps::failed(*sync, answer.error());
    auto key = lenient::value_text(*answer, "authKey");
    if (!key) co_return stremio_steps::no_session(*sync);
    std::string shown = trimmed;
    if (const Json* user = lenient::member(*answer, "user"))
        shown = lenient::value_text(*user, "email").value_or(trimmed);
    store::update_prefs(*sync->prefs, [&](store::PrefsData& d) {
        d.stremio_auth = *key;
        d.stremio_email = shown;
        d.stremio_snapshot.clear();
        d.stremio_snapshots.clear();
    });
    stremio_steps::connected(*sync, shown);
    co_await run_stremio_sync(sync);
}

void start_stremio_login(std::shared_ptr<StremioSync> sync, std::string email,
                         std::string password) {
    async::spawn(Login{std::move(sync), std::move(email), std::move(password)});
}

awaitable<void> run_stremio_sync(std::shared_ptr<StremioSync> sync) {
    if (!stremio_steps::stored_key(*sync)) co_return;
    auto held = co_await sync->sync_lock.lock();
    // Read again now that it is this run's turn: a sign-out or a new sign-in may have come while
    // it queued, and a key copied before would speak for a session that is gone.
    auto key = stremio_steps::stored_key(*sync);
    if (!key) co_return;
    co_await run_under_lock(sync, std::move(*key));
}

void start_stremio_sync(std::shared_ptr<StremioSync> sync) {
    async::spawn(Once{std::move(sync)});
}

void start_stremio_loop(std::shared_ptr<StremioSync> sync, async::CancelToken stop) {
    async::spawn(Loop{std::move(sync), std::move(stop)});
}

} // namespace vt::accounts
