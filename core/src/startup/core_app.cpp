#include "startup/core_app.h"

#include "accounts/plenwick.h"
#include "accounts/stremio.h"
#include "accounts/trakt_simkl.h"
#include "accounts/trakt_simkl_sync.h"
#include "addons/community.h"
#include "addons/lookup.h"
#include "cast/session.h"
#include "catalog/anime_lists.h"
#include "catalog/images.h"
#include "catalog/tmdb.h"
#include "catalog/warnings.h"
#include "collections/sources.h"
#include "companion/area.h"
#include "debrid/accounts.h"
#include "debrid/resolver.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "display/hwdecode.h"
#include "downloads/state.h"
#include "episodes/alerts.h"
#include "episodes/calendar.h"
#include "episodes/upcoming.h"
#include "home/rows.h"
#include "library/state.h"
#include "pcgames/state.h"
#include "platform/descriptors.h"
#include "platform/lock_file.h"
#include "playback/playback.h"
#include "player/settings.h"
#include "profiles/current.h"
#include "remotes/registry.h"
#include "retro/control.h"
#include "retro/state.h"
#include "runtime/cells.h"
#include "runtime/log.h"
#include "runtime/wall_clock.h"
#include "skip/segments.h"
#include "startup/areas.h"
#include "startup/background_task.h"
#include "startup/log_routes.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "store/save.h"
#include "streams/session.h"
#include "torrent/engine.h"
#include "updater/updater.h"

#include <cstdlib>
#include <system_error>

namespace vt::startup {
namespace {

namespace fs = std::filesystem;

constinit cells::Cell<fs::path> cache_dir_cell;
constinit cells::Cell<std::shared_ptr<CoreApp>> application_cell;
// The data folder's lock, held until the process ends.
constinit cells::Cell<platform::FileLock> data_dir_lock_cell;

// Two cores on one data folder would each rewrite the whole stores from their own memory and
// lose the other's changes, so the first start-up holds this lock for the life of the process.
bool lock_data_dir(const fs::path& data_dir) {
    auto lock = platform::lock_file((data_dir / "vantrel.lock").string());
    if (!lock) {
        // A folder that can't hold the file fails its stores' saves too; only a live owner stops
        // us.
        log::line("core", lock.error());
        return lock.error() != platform::kLockHeldElsewhere;
    }
    data_dir_lock_cell.set(std::move(*lock));
    return true;
}

void finish_saves() {
    for (const auto& area : areas())
        if (area.stop) area.stop();
    store::flush_all();
}

// A later vt_init (the interface restarted): keep everything, only publish every state again.
void restart() {
    bridge::clear_last_events();
    async::post([] {
        if (auto app = current()) publish_all(app);
    });
}

} // namespace

// The order follows what each step needs: the folders and their lock before anything touches
// them; the slow probe early, on its own thread; the stores before everything that reads them;
// the command table only once the record it serves is complete; the background task last.
void start(fs::path data_dir, fs::path cache_dir, std::string version) {
    if (application_cell.is_set()) {
        restart();
        return;
    }
    // Lines of the areas that start below already go where the start-up's table says.
    install_log_routes();
    // The data folder holds sign-ins and keys: only its owner may enter it. A failure here
    // shows later as stores that fail to save.
    std::error_code ignored;
    save::make_private_dir(data_dir);
    fs::create_directories(cache_dir, ignored);
    // Another running core owns this data folder: stay unstarted, so every command answers
    // that the core isn't started and nothing here is overwritten.
    if (!lock_data_dir(data_dir)) return;
    // Every local player, phone and store file holds a descriptor: as many as the system allows.
    platform::raise_descriptor_limit();
    // The hardware-decoding answer takes seconds to probe: start it first, on its own thread.
    display::start_hwdecode_probe(data_dir);
    // The retro library's stores; its first scan runs on a thread of its own.
    retro::init(data_dir);
    // The remote layer reads the running game's flags and pauses it (Back, Home or Menu while
    // the game is in front) through this link; the retro state is the one place they live.
    remotes::shared().game.set(
        remotes::GameLink{[] {
                              const auto state = retro::current();
                              return state ? remotes::GameState{state->session_active,
                                                                state->playing, state->pad_capture}
                                           : remotes::GameState{};
                          },
                          [] {
                              if (auto state = retro::current()) retro::handle_pause(*state);
                          }});
    // The PC-games state from its file; its start-up job runs once the record exists.
    pcgames::init(data_dir);
    // Device arrivals may already have reached the registry; its profiles load once, here.
    remotes::init(data_dir);
    cache_dir_cell.set(cache_dir);
    // Every command and task borrows a clone of the one HTTP client.
    auto client = http::build_client();
    // The preferences before the records: the current profile is read from them. Pending
    // record saves are finished when the process exits normally.
    auto prefs = store::load_prefs(data_dir / "prefs.json");
    // Stream choice reads the torrent-direct flag without the settings; set it before any
    // command can run.
    auto torrent_direct = std::make_shared<std::atomic<bool>>(
        player::player_settings::get_setting(*prefs, "torrentDirect") == Json(true));
    auto records = store::open(data_dir / "records.json");
    companion::init_with_stores(data_dir, version, records, prefs);
    std::atexit(finish_saves);
    // The updater only prepares here; its schedule starts with the background task.
    auto update = updater::create(cache_dir / "updates", version);
    auto upcoming = std::make_shared<episodes::Upcoming>(episodes::load_upcoming_cache(*prefs));
    auto core = std::make_shared<CoreApp>();
    core->prefs = std::move(prefs);
    core->records = std::move(records);
    core->client = std::move(client);
    core->debrid = debrid::load_accounts(core->prefs, core->client);
    core->resolver = debrid::build_resolver(core->debrid);
    retro::hand_client(core->client);
    core->updater = std::move(update);
    core->manifests = std::make_shared<addons::ManifestCache>(core->client);
    core->series_meta = std::make_shared<addons::SeriesCache>();
    core->tmdb = std::make_shared<tmdb::Caches>();
    core->upcoming = std::move(upcoming);
    core->calendar = episodes::load_calendar_cache(cache_dir, wall_ms());
    core->alerts = std::make_shared<episodes::AlertsTask>();
    // Creates the folder and trims it once on a thread of its own.
    core->images = images::open_cache(cache_dir / "images", core->client);
    core->background = build_background_hooks();
    core->profile_states = std::make_shared<library::StateCache>();
    core->dubs = std::make_shared<discover::DubLists>(cache_dir / "english_dubs.json");
    core->warnings = std::make_shared<warnings::WarningsCache>();
    core->collections = std::make_shared<collections::Caches>();
    core->home = std::make_shared<home::Rows>();
    core->torrents = torrent::open_holder(cache_dir);
    core->torrent_direct = std::move(torrent_direct);
    core->streams = std::make_shared<streams::play::StreamSessionTable>(
        streams::play::StreamSessionTable::Poster{}, torrent_direct_setting(*core));
    // Sets the downloads cell; interrupted and queued downloads carry on by themselves.
    core->downloads = downloads::init_store(data_dir);
    core->skip = std::make_shared<skip::Caches>();
    core->community = std::make_shared<addons::CommunityCache>();
    // Its loops start with the background task.
    core->plenwick = accounts::new_plenwick_sync(core->client, core->records, core->prefs);
    core->scrobblers =
        accounts::new_scrobblers(core->client, core->prefs,
                                 accounts::scrobbler_settings(
                                     [records = core->records, prefs = core->prefs] {
                                         return profiles::current(*records, *prefs).id;
                                     },
                                     core->records));
    // Its threads start with the first report; its scrobbles go to Trakt and SIMKL.
    core->playback = playback::open_playback(
        core->prefs, [s = core->scrobblers](std::string_view action, std::string_view type,
                                            std::string_view video_id, double percent) {
            accounts::trakt::scrobble(s, action, type, video_id, percent);
        });
    core->stremio = accounts::new_stremio_sync(core->client, core->records, core->prefs);
    core->cast = std::make_shared<cast::SessionSlot>();
    // A concurrent first start-up may have won the cell; its record stays, and only the winner
    // installs its command table and runs a background task (never awaited).
    const CoreApp* built = core.get();
    application_cell.set(std::move(core));
    auto app = current();
    if (app.get() != built) return;
    CoreApp* record = app.get();
    // Before the first command and the first publish, so no change goes unposted.
    install_listeners(*record);
    dispatch::install(build_commands(*record), [record] { return current_profile_id(*record); });
    async::spawn([app](async::CancelToken) { return background_task(app); });
}

std::shared_ptr<CoreApp> current() {
    auto app = application_cell.get();
    return app ? *app : nullptr;
}

fs::path cache_dir() {
    auto dir = cache_dir_cell.get();
    return dir ? *dir : fs::path();
}

std::string current_profile_id(CoreApp& app) {
    return profiles::current(*app.records, *app.prefs).id;
}

} // namespace vt::startup
