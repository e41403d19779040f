// The Trakt and SIMKL library syncs on the library fakes: a ScrobblerRig whose services are
// TraktLibrary and SimklLibrary, with the real syncs and a record store of its own.
#pragma once

#include "accounts/scrobbler_steps.h"
#include "accounts/trakt_simkl_sync.h"
#include "library/library.h"
#include "library/progress.h"
#include "profiles/keys.h"
#include "store/record_store.h"
#include "support/fake_scrobbler_library.h"
#include "trakt_simkl_rig.h"

namespace vt::test {

// A separate fake from trakt_fake(), which is the one ScrobblerRig resets. It outlives the tests,
// so SyncRig has to clear it for itself.
inline TraktLibrary& trakt_library() {
    static TraktLibrary* fake = new TraktLibrary();
    return *fake;
}
inline SimklLibrary& simkl_library() {
    static SimklLibrary* fake = new SimklLibrary();
    return *fake;
}

// Imported titles get a poster under this base, as in kArtwork + "/poster/medium/tt0111161/img".
inline constexpr const char* kArtwork = "https://art.example";
// Before every watch the fakes give (2026-06-01) and after it.
inline constexpr std::int64_t kBefore = 1'700'000'000'000; // 2023-11-14
// Also the rig's wall time before the clock is moved, so a record dated kAfter is as new as one
// written now.
inline constexpr std::int64_t kAfter = kWallStart;         // 2030-03-17
inline constexpr const char* kWatched = "2026-06-01T12:00:00.000Z";
// kWatched in milliseconds since 1970, the form in which a record's "updated" holds it.
inline constexpr std::int64_t kWatchedMs = 1'780'315'200'000;

struct SyncRig {
    // The lambda runs inside ScrobblerRig's constructor, after its defaults are set: it swaps the
    // plain fakes for the library ones and the counting syncs for the real ones, and hands over
    // the record store, which must exist by then.
    SyncRig()
        : rig(FakeSimkl::kClientId, [this](accounts::ScrobblerSettings& s) {
              s.trakt_api = trakt_library().base();
              s.simkl_api = simkl_library().base();
              s.trakt_sync = accounts::trakt::sync;
              s.simkl_sync = accounts::simkl::sync;
              s.records = records;
              s.artwork = kArtwork;
          }) {
        // Scripts, logs and titles of an earlier test would otherwise still be in the shared
        // fakes. The library is cleared by a call of its own.
        for (FakeService* f : {static_cast<FakeService*>(&trakt_library()),
                               static_cast<FakeService*>(&simkl_library())})
            f->reset();
        trakt_library().clear_library();
        simkl_library().clear_library();
        // Both services get the same moment, so kBefore and kAfter lie on either side of it for
        // each; SIMKL's form has no milliseconds.
        trakt_library().watch_time(kWatched);
        simkl_library().watch_time("2026-06-01T12:00:00Z");
    }

    // Accounts the library fakes accept; pending: waiting for the initial pushes.
    void link_trakt(bool pending = false) {
        auto pair = trakt_library().issue();
        Json account = Json::object();
        account["access"] = pair.first;
        account["refresh"] = pair.second;
        // Far beyond the half hour the tests move the clock, so the pair doesn't expire during a
        // test.
        account["expires"] = kWallStart + 90 * kDay;
        // With this mark in the account an ordinary run also makes the initial pushes.
        if (pending) account[accounts::kInitialPending] = true;
        accounts::store_account(*rig.s, accounts::Scrobbler::trakt, "default", account);
    }
    // Linking again replaces the stored account, which is how a case gives it a pulledAt after
    // run_cases has linked it. Without pulled_at a run asks for the whole lists.
    void link_simkl(bool pending = false, std::optional<std::int64_t> pulled_at = {}) {
        simkl_library().accept("simkl-library-token");
        Json account = Json::object();
        account["access"] = "simkl-library-token";
        if (pending) account[accounts::kInitialPending] = true;
        if (pulled_at) account["pulledAt"] = *pulled_at;
        accounts::store_account(*rig.s, accounts::Scrobbler::simkl, "default", account);
    }
    // Null when the profile has no account.
    Json account(accounts::Scrobbler service) {
        return accounts::read_prefs_entry(*rig.s, service, "default").value_or(Json());
    }

    // Returns when the run has ended, so checks after it need no polling.
    void trakt(bool initial = false) { async::block_on(accounts::trakt::sync(rig.s, initial)); }
    void simkl(bool initial = false) { async::block_on(accounts::simkl::sync(rig.s, initial)); }

    static media::MetaPreview title(const std::string& id, const std::string& type) {
        media::MetaPreview t;
        t.id = id;
        t.type = type;
        t.name = "Title " + id;
        return t;
    }
    // A progress record as this computer wrote it at updated.
    void progress(const std::string& video, const std::string& type, std::int64_t position,
                  std::int64_t duration, std::int64_t updated) {
        library::ProgressInput in;
        // The title's id is the part before the first colon: "tt0903747:1:2" gives "tt0903747". A
        // film has no colon, so its whole id is kept.
        in.title = title(video.substr(0, video.find(':')), type);
        in.video_id = video;
        in.position_ms = position;
        in.duration_ms = duration;
        // The record goes straight into the store with the caller's time, so a test can date it
        // before or after the service's watch.
        auto [key, value] = library::import_progress("default", in, updated);
        store::put(*records, std::move(key), std::move(value));
    }
    void library_add(const std::string& id, const std::string& type) {
        library::add_to_library(*records, "default", title(id, type));
    }
    // Adding first gives the removal something to remove. What stays is a hidden title, which an
    // import must leave alone, unlike one that was never there.
    void hide(const std::string& id) {
        library_add(id, "movie");
        library::remove_from_library(*records, "default", id);
    }
    std::optional<Json> progress_of(const std::string& video) {
        return store::get(*records, profiles::progress_key("default", video));
    }
    std::optional<Json> library_of(const std::string& id) {
        return store::get(*records, profiles::library_key("default", id));
    }
    // "position/duration" of a progress record, or "none".
    std::string position(const std::string& video) {
        auto p = progress_of(video);
        if (!p) return "none";
        return std::to_string((*p)["position"].get<std::int64_t>()) + "/" +
               std::to_string((*p)["duration"].get<std::int64_t>());
    }
    std::optional<std::string> error(accounts::Scrobbler service) {
        return accounts::change_runtime(
            accounts::cell_of(*rig.s, service),
            [](const accounts::ScrobblerRuntime& r) { return r.error; });
    }
    // The bodies POSTed to path, in order.
    static std::vector<std::string> posted(const FakeService& fake, const std::string& path) {
        std::vector<std::string> out;
        for (const auto& seen : fake.log())
            if (seen.method == "POST" && seen.path == path) out.push_back(seen.body);
        return out;
    }

    // The order of these three matters: the store opens in the directory, and rig's construction
    // hands the store to the scrobblers. Destruction goes the other way, so rig waits for its runs
    // to end while the store and its directory still exist.
    ScratchDir records_dir;
    std::shared_ptr<store::RecordStore> records = store::open(records_dir / "records.json");
    ScrobblerRig rig;
};

} // namespace vt::test
