/*
 * Ties the feature areas to the core through one table, kAreas, whose rows hold plain function
 * pointers. The small functions above the table pick the members of CoreApp that a feature needs
 * and pass them to its register, publish or start call. build_commands, install_listeners and
 * build_background_hooks then walk the rows and gather what they find, and area_of uses the same
 * rows to find the area behind a command name. Row order matters: it sets the order of
 * registration, posting and starting, and the first matching prefix wins. Optional members of the
 * record are mostly tested before use, so an area without its state stays quiet.
 */
#include "startup/areas.h"
#include "names/ambient.h"
#include "names/updater.h"

#include "accounts/commands.h"
#include "accounts/trakt_simkl.h"
#include "accounts/trakt_simkl_sync.h"
#include "addons/commands.h"
#include "aisubs/commands.h"
#include "ambient/ambient.h"
#include "cast/commands.h"
#include "catalog/commands.h"
#include "collections/commands.h"
#include "collections/sources.h"
#include "companion/area.h"
#include "debrid/commands.h"
#include "debrid/resolver.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "display/commands.h"
#include "downloads/commands.h"
#include "downloads/state.h"
#include "episodes/alerts.h"
#include "episodes/calendar.h"
#include "episodes/commands.h"
#include "episodes/upcoming.h"
#include "external/commands.h"
#include "external/launch.h"
#include "extras/commands.h"
#include "home/commands.h"
#include "integrations/integrations.h"
#include "library/commands.h"
#include "library/state.h"
#include "links/scheme.h"
#include "livetv/commands.h"
#include "livetv/refresh.h"
#include "party/commands.h"
#include "pcgames/commands.h"
#include "pcgames/state.h"
#include "pcgames/tool_mark.h"
#include "pipwin/commands.h"
#include "platform/file_manager.h"
#include "platform/user_country.h"
#include "playback/commands.h"
#include "playback/presence.h"
#include "player/commands.h"
#include "player/settings.h"
#include "profiles/current.h"
#include "profiles/kids.h"
#include "remotes/commands.h"
#include "retro/commands.h"
#include "retro/library_state.h"
#include "retro/state.h"
#include "runtime/log.h"
#include "runtime/wall_clock.h"
#include "skip/commands.h"
#include "startup/core_app.h"
#include "streams/commands.h"
#include "subtitles/commands.h"
#include "torrent/commands.h"
#include "torrent/engine.h"
#include "torrent/stream_start.h"
#include "updater/updater.h"

namespace vt::startup {
namespace {

// The Trakt and SIMKL states follow the current profile.
void profile_commands(dispatch::CommandTable& table, CoreApp& app) {
    // The callback holds its own copy of the scrobblers pointer instead of a reference to app, and
    // does nothing when the record has none.
    profiles::register_commands(table, {*app.records, *app.prefs, [s = app.scrobblers] {
                                            if (s) accounts::publish_trakt(*s);
                                        }});
}

// The watchlist and history changes reach Trakt and SIMKL.
void library_commands(dispatch::CommandTable& table, CoreApp& app) {
    // Without scrobblers both callbacks stay unset, and the library commands are registered all
    // the same.
    library::AccountPushes pushes;
    if (auto s = app.scrobblers) {
        pushes.watchlist = [s](const std::string& type, const std::string& id, bool add) {
            accounts::trakt::push_watchlist(s, type, id, add);
        };
        // The watchlist call takes the add flag along, while history has a separate call for each
        // direction, so the flag is resolved here.
        pushes.history = [s](const std::string& type, const std::string& id, bool add) {
            if (add)
                accounts::trakt::push_history_add(s, type, id);
            else
                accounts::trakt::push_history_remove(s, type, id);
        };
    }
    library::register_commands(table, {*app.records, std::move(pushes)});
}

// Also posts the profiles' and the add-ons' states: all four follow the current profile.
void publish_library(CoreApp& app, ProfileFacts& facts) {
    // The profile states are an optional part of the record; the shorter overload serves a record
    // without them. Either way the result fills the facts that the home and episodes rows later
    // add their own fields to.
    auto states = app.profile_states ? library::publish_profile_states(*app.records, *app.prefs,
                                                                       *app.profile_states)
                                     : library::publish_profile_states(*app.records, *app.prefs);
    facts.profile_id = std::move(states.profile_id);
    facts.kids = states.kids;
    facts.finished_key = std::move(states.finished_key);
    facts.addon_urls = std::move(states.addon_urls);
}

// The starred members are dereferenced while the table is being built, so they must be set before
// build_commands runs. client, images, dubs and warnings are passed as they are.
void catalog_commands(dispatch::CommandTable& table, CoreApp& app) {
    catalog::register_commands(table, {*app.records, *app.prefs, *app.manifests, *app.series_meta,
                                       app.client, *app.tmdb, app.images, app.dubs, app.warnings});
}

void extras_commands(dispatch::CommandTable& table, CoreApp& app) {
    extras::register_commands(table, {*app.records, *app.prefs, app.client, {}});
}

void addon_commands(dispatch::CommandTable& table, CoreApp& app) {
    addons::register_commands(table, {*app.records, *app.prefs, *app.manifests});
}

constexpr std::string_view kCommunityPrefixes[] = {"addons.community"};

void community_commands(dispatch::CommandTable& table, CoreApp& app) {
    addons::register_community_commands(table,
                                        {*app.records, *app.prefs, *app.community, app.client});
}

void collection_commands(dispatch::CommandTable& table, CoreApp& app) {
    collections::register_commands(
        table, {*app.records, *app.prefs, app.client, *app.manifests, *app.tmdb, *app.collections});
}

// Put together anew for the commands and for each rebuild. An empty cache folder stays an empty
// path: joined with the file name it would turn into a relative path, and so point into the
// working directory.
home::Services home_services(CoreApp& app) {
    const auto cache = cache_dir();
    return {app.records, app.prefs,  app.manifests,
            app.home,    app.client, cache.empty() ? cache : cache / "last_home.json"};
}

void home_commands(dispatch::CommandTable& table, CoreApp& app) {
    home::register_commands(table, home_services(app));
}

// The layout is part of home_key, so a changed layout rebuilds the rows.
void publish_home_layout(CoreApp& app, ProfileFacts& facts) {
    facts.home_layout = home::get_layout(*app.records, *app.prefs);
}

void publish_home(CoreApp& app) {
    if (app.home) home::publish(*app.home);
}

void rebuild_home(CoreApp& app) {
    if (app.home) home::spawn_reload(home_services(app));
}

// Gives a copy of the handle in the home state's slot, or nothing when the record has no home
// state. The copy is made before the guard lets go of slot_lock, so the caller can use it without
// the lock.
std::optional<async::TaskHandle<void>> home_rebuild(const std::shared_ptr<CoreApp>& app) {
    if (!app->home) return std::nullopt;
    std::lock_guard slot(app->home->slot_lock);
    return app->home->running;
}

void update_commands(dispatch::CommandTable& table, CoreApp& app) {
    updater::register_commands(table, {app.updater});
}

void publish_update(CoreApp& app) {
    if (app.updater)
        bridge::emit_state(names::event::update, updater::write_update_state(app.updater->state()));
}

// The updates folder is cleared before the periodic check is spawned, so the clearing can't hit
// anything that check puts there. The task holds its own pointer to the updater and so doesn't
// lean on the record.
void start_update_schedule(CoreApp& app) {
    if (!app.updater) return;
    updater::clear_updates_folder(*app.updater);
    async::spawn([u = app.updater](async::CancelToken) { return updater::check_periodically(u); });
}

void debrid_commands(dispatch::CommandTable& table, CoreApp& app) {
    debrid::register_commands(
        table, {app.debrid, app.resolver, profiles::household_guard(*app.records, *app.prefs)});
}

void publish_debrid(CoreApp& app) {
    if (app.debrid) debrid::publish(*app.debrid);
}

// Every change of an account posts "debrid" again.
void listen_debrid(CoreApp& app) {
    if (!app.debrid) return;
    // The service stores this callback in itself, so a shared pointer in the capture would form a
    // cycle and the service would never be freed. With the weak one, a call that comes too late
    // finds nothing to lock and posts nothing.
    std::weak_ptr<debrid::DebridService> service = app.debrid;
    app.debrid->set_on_change([service] {
        if (auto s = service.lock()) debrid::publish(*s);
    });
}

void ambient_commands(dispatch::CommandTable& table, CoreApp& app) {
    ambient::register_commands(table, {*app.prefs});
}

void publish_ambient(CoreApp& app) {
    bridge::emit_state(names::event::ambient, ambient::ambient_settings(*app.prefs));
}

void integration_commands(dispatch::CommandTable& table, CoreApp& app) {
    // A predicate instead of a plain bool, so the client id is looked up in the preferences at
    // each call and not fixed when the table is built.
    integrations::register_commands(
        table, {[prefs = app.prefs] { return playback::discord::client_id(*prefs).has_value(); }});
}

} // namespace

// Sits between two unnamed namespaces because it needs external linkage. Without a flag in the
// record the result is an empty function, which must be tested before it is called. Otherwise each
// call reads the current value, so a setting changed later is seen. Relaxed order is enough, as
// the flag stands alone and announces no other data.
std::function<bool()> torrent_direct_setting(const CoreApp& app) {
    if (!app.torrent_direct) return {};
    return [flag = app.torrent_direct] { return flag->load(std::memory_order_relaxed); };
}

namespace {

// Opening a source reaches the debrid resolver and, through these two calls, the torrent engine
// of an area above the streams.
streams::play::PlayServices play_services(CoreApp& app) {
    streams::play::PlayServices play;
    play.resolver = app.resolver;
    play.torrent_direct = torrent_direct_setting(app);
    // The two lambdas capture the torrent holder, not app, and work on the same one that
    // torrent_commands and external_commands get. This one only forwards its arguments, moving
    // those it owns.
    play.torrents.open = [holder = app.torrents](addons::Stream stream, std::string addon_name,
                                                 std::optional<std::int32_t> season,
                                                 std::optional<std::int32_t> episode,
                                                 std::optional<std::string> binge_group,
                                                 async::CancelToken cancel,
                                                 streams::play::PeersFound peers) {
        return torrent::open_torrent(holder, std::move(stream), std::move(addon_name), season,
                                     episode, std::move(binge_group), std::move(cancel),
                                     std::move(peers));
    };
    play.torrents.stop = [holder = app.torrents](std::string url) {
        return torrent::stop_stream(holder, std::move(url));
    };
    return play;
}

// Torrent rows are marked through the debrid resolver's cache checks.
void stream_commands(dispatch::CommandTable& table, CoreApp& app) {
    auto prefs = app.prefs;
    // The comparison with Json(true) counts only a real boolean true as on; a null, a number or
    // the text "true" means off. The setting is read again at each call.
    auto cached_only = [prefs] {
        return player::player_settings::get_setting(*prefs, "cachedOnly") == Json(true);
    };
    streams::register_commands(
        table,
        {app.client, app.prefs, app.records, app.manifests, app.streams, app.resolver, cached_only},
        play_services(app));
}

// A changed "discord" setting refreshes the Discord presence; a changed "torrentDirect" the
// record's flag.
void player_commands(dispatch::CommandTable& table, CoreApp& app) {
    // The same pair of playback state and preferences that playback_commands registers, so a
    // changed setting acts on the state those commands work with.
    playback::Services reports{app.playback, app.prefs};
    player::register_commands(
        table,
        {*app.prefs,
         [reports, prefs = app.prefs, direct = app.torrent_direct](const std::string& key) {
             // Every changed key goes to the playback side; "torrentDirect" also updates the flag
             // that torrent_direct_setting reads, which spares those readers a look into the
             // preferences. Without this store they would keep the old value.
             playback::setting_changed(reports, key);
             if (key == "torrentDirect" && direct)
                 direct->store(player::player_settings::get_setting(*prefs, key) == Json(true));
         }});
}

void publish_player(CoreApp& app) {
    player::publish_settings(*app.prefs);
}

// The party server is PLENWICK_PARTY, read once when the table is built.
void party_commands(dispatch::CommandTable& table, CoreApp& app) {
    party::register_commands(table,
                             {app.client, endpoints::address(endpoints::Service::PlenwickParty)});
}

void skip_commands(dispatch::CommandTable& table, CoreApp& app) {
    skip::register_commands(table, {app.client, app.skip});
}

// The preferred subtitle language is the player setting, read afresh at each list.
void subtitle_commands(dispatch::CommandTable& table, CoreApp& app) {
    auto prefs = app.prefs;
    subtitles::register_commands(
        table, {app.client, app.records, app.prefs, app.manifests, [prefs] {
                    return player::player_settings::get_setting(*prefs, "subtitleLanguage");
                }});
}

// The transcription reads the subtitle language afresh at every chunk.
void aisubs_commands(dispatch::CommandTable& table, CoreApp& app) {
    auto prefs = app.prefs;
    aisubs::register_commands(table, {app.prefs, app.client, [prefs] {
                                          return player::player_settings::get_setting(
                                              *prefs, "subtitleLanguage");
                                      }});
}

void playback_commands(dispatch::CommandTable& table, CoreApp& app) {
    playback::register_commands(table, {app.playback, app.prefs});
}

// The outside players on the process's launcher; a local torrent stream reaches them by a pass
// of the engine's.
void external_commands(dispatch::CommandTable& table, CoreApp& app) {
    // Gives nothing when there is no torrent holder or when the engine grants no pass for this
    // URL. A granted pass hands over its hold together with the address, so the receiver owns
    // both.
    auto pass = [holder = app.torrents](const std::string& url) {
        auto granted = holder ? torrent::stream_pass(*holder, url) : std::nullopt;
        if (!granted) return std::optional<external::PassedAddress>();
        return std::optional(
            external::PassedAddress{std::move(granted->url), std::move(granted->hold)});
    };
    external::register_commands(table,
                                {&external::process_launcher(), external::system_places, pass});
}

void torrent_commands(dispatch::CommandTable& table, CoreApp& app) {
    torrent::register_commands(table, {app.torrents});
}

// The preferences go in as a bare pointer, which doesn't keep them alive: the record has to hold
// them for as long as these commands can run.
void downloads_commands(dispatch::CommandTable& table, CoreApp& app) {
    downloads::register_commands(
        table, {app.downloads, app.prefs.get(), std::shared_ptr(platform::desktopFileManager())});
}

void publish_downloads(CoreApp& app) {
    if (app.downloads) downloads::publish(*app.downloads, true);
}

// Built anew for each use, by the commands as well as by the publish, refresh and alert functions
// below. Clock, country, Trakt client id and the alerts setting are passed as functions, so they
// are read when needed and a bundle kept for long doesn't go stale. Alerts count as on only for a
// boolean true.
episodes::Services episode_services(CoreApp& app) {
    auto prefs = app.prefs;
    return {app.records,
            app.prefs,
            app.manifests,
            app.series_meta,
            app.client,
            app.upcoming,
            app.calendar,
            [] { return wall_ms(); },
            [] { return platform::user_country(); },
            [](std::string_view line) { log::line("calendar", line); },
            [] { return collections::trakt_client_id(); },
            [prefs] {
                return player::player_settings::get_setting(*prefs, "episodeAlerts") == Json(true);
            }};
}

void episode_commands(dispatch::CommandTable& table, CoreApp& app) {
    episodes::register_commands(table, episode_services(app));
}

void publish_upcoming(CoreApp& app) {
    if (app.upcoming) episodes::publish_upcoming(*app.upcoming);
}

void refresh_upcoming(CoreApp& app) {
    if (app.upcoming) episodes::refresh_upcoming(episode_services(app), false);
}

// The alerts work on the calendar, so both states must be there; with either one missing nothing
// starts.
void start_episode_alerts(CoreApp& app) {
    if (app.calendar && app.alerts)
        episodes::start_episode_alerts(*app.alerts, episode_services(app));
}

// Leaves the calendar's key in the same facts that already carry the profile id and the home
// layout, since the episodes row comes after library and home.
void publish_calendar_key(CoreApp& app, ProfileFacts& facts) {
    facts.calendar_key = episodes::calendar_titles_key(episode_services(app));
}

void load_calendar(CoreApp& app) {
    if (app.calendar) episodes::load_calendar(episode_services(app), true);
}

// The Plenwick and Stremio services are handed over even when null, whereas the Trakt and SIMKL
// commands are registered only if the record has scrobblers.
void account_commands(dispatch::CommandTable& table, CoreApp& app) {
    accounts::register_commands(table, {app.plenwick, app.stremio});
    if (app.scrobblers) accounts::register_trakt_simkl_commands(table, app.scrobblers);
}

// Adds no fact. It has this signature to sit in the publish_profile slot, so that the state is
// posted again with the others that depend on the profile.
void publish_scrobblers(CoreApp& app, ProfileFacts&) {
    if (app.scrobblers) accounts::publish_trakt(*app.scrobblers);
}

void publish_accounts(CoreApp& app) {
    if (app.plenwick) accounts::publish_plenwick(*app.plenwick);
    if (app.stremio) accounts::publish_stremio(*app.stremio);
}

// Each service is tested by itself, so one that is missing doesn't hold back the syncs of the
// others.
void start_account_syncs(CoreApp& app) {
    if (app.plenwick) accounts::start_plenwick_loops(app.plenwick);
    if (app.stremio) accounts::start_stremio_loop(app.stremio);
    if (app.scrobblers) accounts::trakt::start_background_jobs(app.scrobblers);
}

// Registers a getter and not the state: livetv::current() is asked at the time of use, so the
// table can be built before start_livetv has made the state. PC Games and Retro Games do the same
// with theirs.
void livetv_commands(dispatch::CommandTable& table, CoreApp&) {
    livetv::register_commands(table, {[] { return livetv::current(); }});
}

// Made in the cache folder; the 6-hour loop runs on the toolkit's clock. A core record that no
// start-up made (the background task's tests) has no cache folder, and so no live TV.
void start_livetv(CoreApp& app) {
    const auto cache = startup::cache_dir();
    if (cache.empty()) return;
    // init may give no state, and then no loop is started.
    if (auto state = livetv::init(app.prefs, cache)) livetv::spawn_refresh_loop(std::move(state));
}

void pcgames_commands(dispatch::CommandTable& table, CoreApp&) {
    pcgames::register_commands(table, {[] { return pcgames::current(); }});
}

void publish_pcgames(CoreApp&) {
    if (auto state = pcgames::current()) pcgames::post_state(*state);
}

// The task captures the state it found, so it goes on with that one even if current() later
// answers differently.
void start_pcgames(CoreApp&) {
    if (auto state = pcgames::current())
        async::spawn([state](async::CancelToken) { return pcgames::resume_at_start(state); });
}

// The stop slot passes no record, so the state is fetched through current() here.
void stop_pcgames() {
    if (auto state = pcgames::current()) pcgames::stop_pcgames(*state);
}

void retro_commands(dispatch::CommandTable& table, CoreApp&) {
    retro::register_commands(table, {[] { return retro::current(); }});
}

void publish_retro(CoreApp&) {
    if (auto state = retro::current()) retro::publish_state(state);
}

// A record that no start-up made has no slot; its table keeps one of its own.
void cast_commands(dispatch::CommandTable& table, CoreApp& app) {
    if (app.cast)
        cast::register_commands(table, app.cast);
    else
        cast::register_commands(table);
}

void remote_commands(dispatch::CommandTable& table, CoreApp&) {
    remotes::register_commands(table, {&remotes::shared()});
}

void publish_remotes(CoreApp&) {
    remotes::post_state();
}

void register_link_scheme() {
    links::register_link_protocol();
}

// A row that lists prefixes is no longer matched by its own name, so "library." has to be named
// next to "progress.".
constexpr std::string_view kLibraryPrefixes[] = {"library.", "progress."};
constexpr std::string_view kCatalogPrefixes[] = {"tmdb.",    "image", "search", "discover",
                                                 "warnings", "meta.", "series."};
// Listed before the catalogue, whose "search" would take the history's names.
constexpr std::string_view kExtrasPrefixes[] = {"mdblist.", "ratings", "search.history",
                                                "search.remember", "search.clearHistory"};
// "ambient.slides" is answered by home although the ambient area takes the other "ambient." names.
// That works because the home row stands before the ambient row; swapped, area_of would give this
// name to ambient.
constexpr std::string_view kHomePrefixes[] = {"home.", "ambient.slides"};
// The area is called updater but its commands begin with "update.", which a match by name would
// miss.
constexpr std::string_view kUpdatePrefixes[] = {"update."};
constexpr std::string_view kDebridPrefixes[] = {"debrid.", "cloud."};
// The dot in "play." matters: without it the prefix would also take "player." and "playback."
// names, whose rows come later.
constexpr std::string_view kStreamPrefixes[] = {"runtime.", "streams.", "play."};
constexpr std::string_view kEpisodePrefixes[] = {"episodes.", "calendar."};
// The account services share one area; each adds its prefix here.
constexpr std::string_view kAccountPrefixes[] = {"plenwick.", "trakt.", "simkl.", "stremio."};
// Two commands under "subtitles." belong to the player. The subtitles row therefore lists its own
// prefixes instead of claiming the whole name.
constexpr std::string_view kPlayerPrefixes[] = {"player.", "subtitles.setChoice",
                                                "subtitles.choice"};
constexpr std::string_view kSubtitlePrefixes[] = {"subtitles.list", "subsync."};

// Areas whose names wait for a state the core doesn't build yet: their calls answer the
// readiness text instead of "unknown method".
constexpr Readiness kPcGames[] = {{"pcgames.", "PC Games isn't ready"}};
constexpr Readiness kRetro[] = {{"retro.", "Retro Games isn't ready"}};
constexpr Readiness kLiveTv[] = {{"livetv.", "Live TV isn't ready"}};
constexpr Readiness kDownloads[] = {{"downloads.", "Downloads aren't ready"}};

// One row per area, and a slot left out is skipped by the functions that walk the table. Without
// prefixes a row answers to its name followed by a dot. Designated initialisers must follow the
// order in which Area declares its members, so a new slot goes in at its declared place. Before
// moving a row, check the overlapping prefixes and the order in which states are posted and
// services started.
const Area kAreas[] = {
    {.name = "profiles", .commands = profile_commands},
    {.name = "library",
     .prefixes = kLibraryPrefixes,
     .commands = library_commands,
     .publish_profile = publish_library},
    {.name = "extras", .prefixes = kExtrasPrefixes, .commands = extras_commands},
    {.name = "catalog", .prefixes = kCatalogPrefixes, .commands = catalog_commands},
    {.name = "addons", .commands = addon_commands},
    {.name = "collections", .commands = collection_commands},
    {.name = "home",
     .prefixes = kHomePrefixes,
     .commands = home_commands,
     .publish_profile = publish_home_layout,
     .publish = publish_home,
     .rebuild = rebuild_home,
     .rebuild_step = RebuildStep::home},
    {.name = "accounts",
     .prefixes = kAccountPrefixes,
     .commands = account_commands,
     .publish_profile = publish_scrobblers,
     .publish = publish_accounts,
     .start = start_account_syncs},
    {.name = "updater",
     .prefixes = kUpdatePrefixes,
     .commands = update_commands,
     .publish = publish_update,
     .start = start_update_schedule},
    {.name = "debrid",
     .prefixes = kDebridPrefixes,
     .commands = debrid_commands,
     .publish = publish_debrid,
     .listen = listen_debrid},
    {.name = "ambient", .commands = ambient_commands, .publish = publish_ambient},
    {.name = "integrations", .commands = integration_commands},
    {.name = "links", .register_with_desktop = register_link_scheme},
    {.name = "streams", .prefixes = kStreamPrefixes, .commands = stream_commands},
    {.name = "player",
     .prefixes = kPlayerPrefixes,
     .commands = player_commands,
     .publish = publish_player},
    {.name = "torrent", .commands = torrent_commands},
    {.name = "skip", .commands = skip_commands},
    {.name = "subtitles", .prefixes = kSubtitlePrefixes, .commands = subtitle_commands},
    {.name = "aisubs", .commands = aisubs_commands},
    {.name = "playback", .commands = playback_commands},
    {.name = "pcgames",
     .readiness = kPcGames,
     .commands = pcgames_commands,
     .publish = publish_pcgames,
     .start = start_pcgames,
     .stop = stop_pcgames},
    {.name = "retro", .readiness = kRetro, .commands = retro_commands, .publish = publish_retro},
    {.name = "livetv", .readiness = kLiveTv, .commands = livetv_commands, .start = start_livetv},
    {.name = "companion",
     .commands = companion::area_commands,
     .publish = companion::area_publish,
     .start = companion::area_start},
    {.name = "cast", .commands = cast_commands},
    {.name = "downloads",
     .readiness = kDownloads,
     .commands = downloads_commands,
     .publish = publish_downloads},
    {.name = "remotes", .commands = remote_commands, .publish = publish_remotes},
    {.name = "display", .commands = display::area_commands},
    {.name = "pipwin", .commands = pipwin::area_commands},
    {.name = "external", .commands = external_commands},
    {.name = "party", .commands = party_commands},
    {.name = "community",
     .folder = "addons",
     .prefixes = kCommunityPrefixes,
     .commands = community_commands},
    // Upcoming and calendar rebuild on keys of their own, so each has its line; the first
    // holds the rows of both.
    {.name = "episodes",
     .prefixes = kEpisodePrefixes,
     .commands = episode_commands,
     .publish_profile = publish_calendar_key,
     .publish = publish_upcoming,
     .rebuild = refresh_upcoming,
     .rebuild_step = RebuildStep::upcoming,
     .start = start_episode_alerts},
    {.name = "calendar",
     .folder = "episodes",
     .prefixes = kEpisodePrefixes,
     .rebuild = load_calendar,
     .rebuild_step = RebuildStep::calendar},
};

} // namespace

// The span looks into a static array, so it and pointers to its rows stay valid for the whole run.
std::span<const Area> areas() {
    return kAreas;
}

// The calendar row gives "episodes" and the community row "addons"; a row without a folder gives
// its own name.
std::string_view folder_of(const Area& area) {
    return area.folder.empty() ? area.name : area.folder;
}

// Takes the first row that fits, not the longest prefix: "search.history" goes to extras because
// that row precedes catalog with its plain "search". The result points into the static table and
// is null when no row fits.
const Area* area_of(std::string_view command) {
    for (const auto& area : areas()) {
        // Asks for a dot right after the name, so "cast.stop" would belong to cast but
        // "casting.stop" would not.
        if (area.prefixes.empty() && command.starts_with(area.name) &&
            command.substr(area.name.size()).starts_with('.'))
            return &area;
        for (const auto& prefix : area.prefixes)
            if (command.starts_with(prefix)) return &area;
    }
    return nullptr;
}

// Fills the table in two passes, the readiness texts of all rows first and then the commands. It
// is returned as const, so users of the result can't add to it afterwards.
std::shared_ptr<const dispatch::CommandTable> build_commands(CoreApp& app) {
    auto table = std::make_shared<dispatch::CommandTable>();
    for (const auto& area : areas())
        for (const auto& r : area.readiness)
            table->add_readiness(std::string(r.prefix), std::string(r.not_ready));
    // Rows such as links and calendar have no commands of their own and are passed over.
    for (const auto& area : areas())
        if (area.commands) area.commands(*table, app);
    return table;
}

// Needs the services to be in the record already, since a listener attaches itself to an existing
// one. Debrid is the one row that has such a slot.
void install_listeners(CoreApp& app) {
    for (const auto& area : areas())
        if (area.listen) area.listen(app);
}

// Turns the rows into lists of callbacks that run later. The wrappers capture just the function
// pointer and get the record at each call, so the hooks neither keep a CoreApp alive nor depend on
// a certain one.
std::shared_ptr<const BackgroundHooks> build_background_hooks() {
    auto hooks = std::make_shared<BackgroundHooks>();
    std::vector<void (*)()> desktop;
    for (const auto& area : areas()) {
        // Called in table order with one shared facts object: library fills in the profile's
        // fields, home adds the layout, accounts only posts, and episodes adds the calendar key.
        if (auto publish = area.publish_profile)
            hooks->profile.push_back([publish](const std::shared_ptr<CoreApp>& app,
                                               ProfileFacts& facts) { publish(*app, facts); });
        if (auto publish = area.publish)
            hooks->states.push_back(
                [publish](const std::shared_ptr<CoreApp>& app) { publish(*app); });
        // Rebuilds are stored by step and not in a list, so each step holds one function and a
        // second row with the same step would replace the first. RebuildStep::count is the value
        // for no step; a row that has it is left out.
        if (area.rebuild && area.rebuild_step != RebuildStep::count)
            hooks->rebuild(area.rebuild_step) =
                [rebuild = area.rebuild](const std::shared_ptr<CoreApp>& app) { rebuild(*app); };
        // Services start in table order too, so accounts come before the updater and PC Games
        // before live TV.
        if (auto start = area.start)
            hooks->services.push_back(
                [start](const std::shared_ptr<CoreApp>& app) { start(*app); });
        if (area.register_with_desktop) desktop.push_back(area.register_with_desktop);
    }
    hooks->home_rebuild = home_rebuild;
    // The hook is a single function, so the registrations are gathered first and run together. The
    // list is captured by copy, because the local one is gone once this function returns.
    hooks->register_link_protocol = [desktop] {
        for (auto registration : desktop)
            registration();
    };
    return hooks;
}

} // namespace vt::startup
