// The application record and the core's start-up.
#pragma once

#include "http/client.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store
namespace vt::updater {
class Updater;
}
namespace vt::addons {
class CommunityCache;
class ManifestCache;
class SeriesCache;
} // namespace vt::addons
namespace vt::episodes {
struct Upcoming;
struct CalendarStore;
class AlertsTask;
} // namespace vt::episodes
namespace vt::cast {
class SessionSlot;
}
namespace vt::images {
struct ImageCache;
}
namespace vt::tmdb {
struct Caches;
}
namespace vt::library {
class StateCache;
}
namespace vt::discover {
class DubLists;
}
namespace vt::warnings {
struct WarningsCache;
}
namespace vt::debrid {
class DebridService;
class DebridResolver;
} // namespace vt::debrid
namespace vt::collections {
struct Caches;
}
namespace vt::home {
struct Rows;
}
namespace vt::torrent {
class Holder;
}
namespace vt::streams::play {
class StreamSessionTable;
}
namespace vt::downloads {
struct DownloadsState;
}
namespace vt::skip {
struct Caches;
}
namespace vt::playback {
struct Playback;
}
namespace vt::accounts {
struct PlenwickSync;
struct Scrobblers;
struct StremioSync;
} // namespace vt::accounts

namespace vt::startup {

struct BackgroundHooks;

// The one application record, shared by every request and task for the life of the process.
// A plain record of shared references; the start-up hands each area the members it uses.
struct CoreApp {
    http::Client client; // the shared HTTP client; clones share its connections
    std::shared_ptr<store::PrefsStore> prefs;    // "prefs.json" in the data folder
    std::shared_ptr<store::RecordStore> records; // "records.json" in the data folder
    std::shared_ptr<addons::ManifestCache>
        manifests;                             // add-on manifests by URL, for the process's life
    std::shared_ptr<updater::Updater> updater; // "updates" in the cache folder
    std::shared_ptr<addons::SeriesCache> series_meta; // series answers by id, fresh for six hours
    std::shared_ptr<episodes::Upcoming> upcoming;     // seeded from the preference "upcoming_cache"
    std::shared_ptr<episodes::CalendarStore> calendar; // "calendar.json" in the cache folder
    std::shared_ptr<episodes::AlertsTask> alerts;      // started once, by the background task
    std::shared_ptr<images::ImageCache> images;        // "images" in the cache folder
    std::shared_ptr<tmdb::Caches> tmdb;                // TMDB id lookups, for the process's life
    std::shared_ptr<const BackgroundHooks>
        background; // what the areas plug into the background task
    // What the passes made of the current profile's records, kept until each record changes.
    std::shared_ptr<library::StateCache> profile_states;
    std::shared_ptr<discover::DubLists> dubs; // the English-dub set, "english_dubs.json" on disk
    std::shared_ptr<warnings::WarningsCache> warnings; // content warnings by IMDb id
    std::shared_ptr<debrid::DebridService> debrid;     // the debrid accounts, from "prefs.json"
    // Torrent links and cache checks at the debrid services, with their in-memory caches.
    std::shared_ptr<debrid::DebridResolver> resolver;
    std::shared_ptr<collections::Caches> collections; // folder lists and name searches
    std::shared_ptr<home::Rows> home; // the home rows and the slot of their running rebuild
    std::shared_ptr<torrent::Holder> torrents; // the engine cell; its folder emptied at start-up
    std::shared_ptr<streams::play::StreamSessionTable> streams; // the open stream lists by token
    // The player setting torrentDirect, read from "prefs.json" at start and kept by "player.set";
    // stream choice reads it without the settings' lock.
    std::shared_ptr<std::atomic<bool>> torrent_direct;
    std::shared_ptr<downloads::DownloadsState> downloads; // the queue from "downloads.json"
    std::shared_ptr<skip::Caches> skip; // skip segments and MyAnimeList ids, for the process's life
    // The playback slot with its scrobbles, Discord presence and media controls.
    std::shared_ptr<playback::Playback> playback;
    std::shared_ptr<addons::CommunityCache> community; // the community add-on list, six hours
    // The plenwick link and the record store's sync, its state from the stored session.
    std::shared_ptr<accounts::PlenwickSync> plenwick;
    // Trakt and SIMKL: their runtime records and the profiles' accounts in "prefs.json".
    std::shared_ptr<accounts::Scrobblers> scrobblers;
    // The Stremio account and its add-on collection sync, its status from the stored session.
    std::shared_ptr<accounts::StremioSync> stremio;
    // The running Cast session's sender: "cast.start" replaces the session, "cast.control"
    // steers it.
    std::shared_ptr<cast::SessionSlot> cast;
};

// The start-up that vt_init runs on the caller's thread. The first call builds everything and
// sets the application cell; a later one only makes every state event go out again.
void start(std::filesystem::path data_dir, std::filesystem::path cache_dir, std::string version);

// The application record, or null before the start-up has set it.
std::shared_ptr<CoreApp> current();

// The cache folder of the first start-up, empty before it.
std::filesystem::path cache_dir();

// The id of the current profile ("default" until profiles exist).
std::string current_profile_id(CoreApp& app);

} // namespace vt::startup
