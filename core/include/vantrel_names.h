#pragma once
// The names of the core's commands and events: the one list that the core's command rows and
// publishers, the interface's calls and listeners and the interface's fake core all spell
// their names from, so that a misspelt name is a compile error instead of a silent "unknown
// method". A command "area.verb" is cmd::area_verb; an event keeps its name (event::home).
// C++ only; the C boundary itself (vantrel_core.h) takes the names as texts.

#include <array>
#include <string_view>

namespace vt::names {

namespace cmd {
inline constexpr char addons_community[] = "addons.community";
inline constexpr char addons_install[] = "addons.install";
inline constexpr char addons_manifest[] = "addons.manifest";
inline constexpr char addons_moveUp[] = "addons.moveUp";
inline constexpr char addons_remove[] = "addons.remove";
inline constexpr char addons_toggleStreams[] = "addons.toggleStreams";
inline constexpr char aisubs_setKey[] = "aisubs.setKey";
inline constexpr char aisubs_status[] = "aisubs.status";
inline constexpr char aisubs_transcribe[] = "aisubs.transcribe";
inline constexpr char ambient_set[] = "ambient.set";
inline constexpr char ambient_slides[] = "ambient.slides";
inline constexpr char calendar_load[] = "calendar.load";
inline constexpr char calendar_retry[] = "calendar.retry";
inline constexpr char cast_control[] = "cast.control";
inline constexpr char cast_discover[] = "cast.discover";
inline constexpr char cast_start[] = "cast.start";
inline constexpr char cloud_list[] = "cloud.list";
inline constexpr char cloud_play[] = "cloud.play";
inline constexpr char collections_folder[] = "collections.folder";
inline constexpr char collections_import[] = "collections.import";
inline constexpr char collections_list[] = "collections.list";
inline constexpr char collections_remove[] = "collections.remove";
inline constexpr char collections_setBuiltin[] = "collections.setBuiltin";
inline constexpr char companion_cancelPin[] = "companion.cancelPin";
inline constexpr char companion_forget[] = "companion.forget";
inline constexpr char companion_screen[] = "companion.screen";
inline constexpr char companion_setEnabled[] = "companion.setEnabled";
inline constexpr char companion_state[] = "companion.state";
inline constexpr char debrid_connectKey[] = "debrid.connectKey";
inline constexpr char debrid_pollCode[] = "debrid.pollCode";
inline constexpr char debrid_remove[] = "debrid.remove";
inline constexpr char debrid_startCode[] = "debrid.startCode";
inline constexpr char discover[] = "discover";
inline constexpr char display_matchRate[] = "display.matchRate";
inline constexpr char display_restoreRate[] = "display.restoreRate";
inline constexpr char downloads_add[] = "downloads.add";
inline constexpr char downloads_folder[] = "downloads.folder";
inline constexpr char downloads_list[] = "downloads.list";
inline constexpr char downloads_local[] = "downloads.local";
inline constexpr char downloads_pause[] = "downloads.pause";
inline constexpr char downloads_remove[] = "downloads.remove";
inline constexpr char downloads_resume[] = "downloads.resume";
inline constexpr char downloads_show[] = "downloads.show";
inline constexpr char episodes_next[] = "episodes.next";
inline constexpr char external_close[] = "external.close";
inline constexpr char external_launch[] = "external.launch";
inline constexpr char external_players[] = "external.players";
inline constexpr char home_layout[] = "home.layout";
inline constexpr char home_reload[] = "home.reload";
inline constexpr char home_rows[] = "home.rows";
inline constexpr char home_setLayout[] = "home.setLayout";
inline constexpr char image[] = "image";
inline constexpr char integrations_info[] = "integrations.info";
inline constexpr char library_add[] = "library.add";
inline constexpr char library_remove[] = "library.remove";
inline constexpr char livetv_addSource[] = "livetv.addSource";
inline constexpr char livetv_catchup[] = "livetv.catchup";
inline constexpr char livetv_channels[] = "livetv.channels";
inline constexpr char livetv_favorite[] = "livetv.favorite";
inline constexpr char livetv_guide[] = "livetv.guide";
inline constexpr char livetv_hockey[] = "livetv.hockey";
inline constexpr char livetv_play[] = "livetv.play";
inline constexpr char livetv_refresh[] = "livetv.refresh";
inline constexpr char livetv_removeSource[] = "livetv.removeSource";
inline constexpr char livetv_setCountries[] = "livetv.setCountries";
inline constexpr char livetv_setEnglishOnly[] = "livetv.setEnglishOnly";
inline constexpr char livetv_state[] = "livetv.state";
inline constexpr char mdblist_setKey[] = "mdblist.setKey";
inline constexpr char mdblist_status[] = "mdblist.status";
inline constexpr char meta_find[] = "meta.find";
inline constexpr char party_call[] = "party.call";
inline constexpr char pcgames_cancel[] = "pcgames.cancel";
inline constexpr char pcgames_cancelLogin[] = "pcgames.cancelLogin";
inline constexpr char pcgames_clearDownloads[] = "pcgames.clearDownloads";
inline constexpr char pcgames_install[] = "pcgames.install";
inline constexpr char pcgames_installInfo[] = "pcgames.installInfo";
inline constexpr char pcgames_launch[] = "pcgames.launch";
inline constexpr char pcgames_loginCode[] = "pcgames.loginCode";
inline constexpr char pcgames_loginUrl[] = "pcgames.loginUrl";
inline constexpr char pcgames_logout[] = "pcgames.logout";
inline constexpr char pcgames_pause[] = "pcgames.pause";
inline constexpr char pcgames_refresh[] = "pcgames.refresh";
inline constexpr char pcgames_repair[] = "pcgames.repair";
inline constexpr char pcgames_resume[] = "pcgames.resume";
inline constexpr char pcgames_setInstallDir[] = "pcgames.setInstallDir";
inline constexpr char pcgames_state[] = "pcgames.state";
inline constexpr char pcgames_steamGuard[] = "pcgames.steamGuard";
inline constexpr char pcgames_steamLogin[] = "pcgames.steamLogin";
inline constexpr char pcgames_steamQr[] = "pcgames.steamQr";
inline constexpr char pcgames_stop[] = "pcgames.stop";
inline constexpr char pcgames_uninstall[] = "pcgames.uninstall";
inline constexpr char pcgames_update[] = "pcgames.update";
inline constexpr char pipwin_close[] = "pipwin.close";
inline constexpr char pipwin_open[] = "pipwin.open";
inline constexpr char pipwin_pause[] = "pipwin.pause";
inline constexpr char play_best[] = "play.best";
inline constexpr char play_fallback[] = "play.fallback";
inline constexpr char playback_stop[] = "playback.stop";
inline constexpr char playback_update[] = "playback.update";
inline constexpr char player_set[] = "player.set";
inline constexpr char player_settings[] = "player.settings";
inline constexpr char plenwick_cancelLink[] = "plenwick.cancelLink";
inline constexpr char plenwick_signOut[] = "plenwick.signOut";
inline constexpr char plenwick_startLink[] = "plenwick.startLink";
inline constexpr char plenwick_sync[] = "plenwick.sync";
inline constexpr char profiles_add[] = "profiles.add";
inline constexpr char profiles_remove[] = "profiles.remove";
inline constexpr char profiles_rename[] = "profiles.rename";
inline constexpr char profiles_select[] = "profiles.select";
inline constexpr char profiles_setKids[] = "profiles.setKids";
inline constexpr char profiles_setPin[] = "profiles.setPin";
inline constexpr char progress_hideFromContinue[] = "progress.hideFromContinue";
inline constexpr char progress_markWatched[] = "progress.markWatched";
inline constexpr char progress_remove[] = "progress.remove";
inline constexpr char progress_save[] = "progress.save";
inline constexpr char ratings[] = "ratings";
inline constexpr char remotes_focus[] = "remotes.focus";
inline constexpr char remotes_forget[] = "remotes.forget";
inline constexpr char remotes_learn[] = "remotes.learn";
inline constexpr char remotes_list[] = "remotes.list";
inline constexpr char remotes_log[] = "remotes.log";
inline constexpr char remotes_reset[] = "remotes.reset";
inline constexpr char remotes_setAction[] = "remotes.setAction";
inline constexpr char remotes_setRemote[] = "remotes.setRemote";
inline constexpr char retro_addCheat[] = "retro.addCheat";
inline constexpr char retro_capture[] = "retro.capture";
inline constexpr char retro_cheats[] = "retro.cheats";
inline constexpr char retro_complete[] = "retro.complete";
inline constexpr char retro_coreOptions[] = "retro.coreOptions";
inline constexpr char retro_deleteCheat[] = "retro.deleteCheat";
inline constexpr char retro_describe[] = "retro.describe";
inline constexpr char retro_dismissError[] = "retro.dismissError";
inline constexpr char retro_downloadCheats[] = "retro.downloadCheats";
inline constexpr char retro_editCheat[] = "retro.editCheat";
inline constexpr char retro_fastForward[] = "retro.fastForward";
inline constexpr char retro_launch[] = "retro.launch";
inline constexpr char retro_loadCheatFile[] = "retro.loadCheatFile";
inline constexpr char retro_loadSlot[] = "retro.loadSlot";
inline constexpr char retro_pause[] = "retro.pause";
inline constexpr char retro_pauseShown[] = "retro.pauseShown";
inline constexpr char retro_quitGame[] = "retro.quitGame";
inline constexpr char retro_removeCheats[] = "retro.removeCheats";
inline constexpr char retro_resetCoreOptions[] = "retro.resetCoreOptions";
inline constexpr char retro_resume[] = "retro.resume";
inline constexpr char retro_saveSlot[] = "retro.saveSlot";
inline constexpr char retro_scan[] = "retro.scan";
inline constexpr char retro_setCheat[] = "retro.setCheat";
inline constexpr char retro_setCheatFavorite[] = "retro.setCheatFavorite";
inline constexpr char retro_setControls[] = "retro.setControls";
inline constexpr char retro_setCoreOption[] = "retro.setCoreOption";
inline constexpr char retro_setDisc[] = "retro.setDisc";
inline constexpr char retro_setFolders[] = "retro.setFolders";
inline constexpr char retro_setSetting[] = "retro.setSetting";
inline constexpr char retro_settings[] = "retro.settings";
inline constexpr char retro_slots[] = "retro.slots";
inline constexpr char retro_state[] = "retro.state";
inline constexpr char retro_stats[] = "retro.stats";
inline constexpr char retro_update[] = "retro.update";
inline constexpr char runtime_minutes[] = "runtime.minutes";
inline constexpr char search[] = "search";
inline constexpr char search_clearHistory[] = "search.clearHistory";
inline constexpr char search_history[] = "search.history";
inline constexpr char search_remember[] = "search.remember";
inline constexpr char series_meta[] = "series.meta";
inline constexpr char simkl_cancel[] = "simkl.cancel";
inline constexpr char simkl_connect[] = "simkl.connect";
inline constexpr char simkl_disconnect[] = "simkl.disconnect";
inline constexpr char simkl_state[] = "simkl.state";
inline constexpr char simkl_sync[] = "simkl.sync";
inline constexpr char skip_segments[] = "skip.segments";
inline constexpr char streams_close[] = "streams.close";
inline constexpr char streams_open[] = "streams.open";
inline constexpr char streams_play[] = "streams.play";
inline constexpr char stremio_disconnect[] = "stremio.disconnect";
inline constexpr char stremio_login[] = "stremio.login";
inline constexpr char stremio_sync[] = "stremio.sync";
inline constexpr char subsync_align[] = "subsync.align";
inline constexpr char subtitles_choice[] = "subtitles.choice";
inline constexpr char subtitles_list[] = "subtitles.list";
inline constexpr char subtitles_setChoice[] = "subtitles.setChoice";
inline constexpr char tmdb_setKey[] = "tmdb.setKey";
inline constexpr char tmdb_status[] = "tmdb.status";
inline constexpr char torrent_keepOnly[] = "torrent.keepOnly";
inline constexpr char torrent_stats[] = "torrent.stats";
inline constexpr char torrent_stop[] = "torrent.stop";
inline constexpr char trakt_cancel[] = "trakt.cancel";
inline constexpr char trakt_connect[] = "trakt.connect";
inline constexpr char trakt_disconnect[] = "trakt.disconnect";
inline constexpr char trakt_state[] = "trakt.state";
inline constexpr char trakt_sync[] = "trakt.sync";
inline constexpr char update_check[] = "update.check";
inline constexpr char update_install[] = "update.install";
inline constexpr char warnings[] = "warnings";
} // namespace cmd

namespace event {
inline constexpr char addons[] = "addons";
inline constexpr char ambient[] = "ambient";
inline constexpr char calendar[] = "calendar";
inline constexpr char cast[] = "cast";
inline constexpr char companionInput[] = "companionInput";
inline constexpr char companionState[] = "companionState";
inline constexpr char debrid[] = "debrid";
inline constexpr char downloadDone[] = "downloadDone";
inline constexpr char downloads[] = "downloads";
inline constexpr char external[] = "external";
inline constexpr char home[] = "home";
inline constexpr char library[] = "library";
inline constexpr char livetv[] = "livetv";
inline constexpr char livetvChannels[] = "livetvChannels";
inline constexpr char media[] = "media";
inline constexpr char newEpisode[] = "newEpisode";
inline constexpr char pad[] = "pad";
inline constexpr char padConnected[] = "padConnected";
inline constexpr char padRaw[] = "padRaw";
inline constexpr char padScroll[] = "padScroll";
inline constexpr char pcgameEnded[] = "pcgameEnded";
inline constexpr char pcgames[] = "pcgames";
inline constexpr char pcgamesLogin[] = "pcgamesLogin";
inline constexpr char pipWindow[] = "pipWindow";
inline constexpr char playStatus[] = "playStatus";
inline constexpr char playerSettings[] = "playerSettings";
inline constexpr char plenwick[] = "plenwick";
inline constexpr char profiles[] = "profiles";
inline constexpr char progress[] = "progress";
inline constexpr char remoteActivity[] = "remoteActivity";
inline constexpr char remoteButton[] = "remoteButton";
inline constexpr char remoteConnected[] = "remoteConnected";
inline constexpr char remoteLearn[] = "remoteLearn";
inline constexpr char remoteUnmapped[] = "remoteUnmapped";
inline constexpr char remotes[] = "remotes";
inline constexpr char retro[] = "retro";
inline constexpr char retroEnded[] = "retroEnded";
inline constexpr char retroPause[] = "retroPause";
inline constexpr char retroSettings[] = "retroSettings";
inline constexpr char retroToast[] = "retroToast";
inline constexpr char retroUpdated[] = "retroUpdated";
inline constexpr char simkl[] = "simkl";
inline constexpr char streams[] = "streams";
inline constexpr char stremio[] = "stremio";
inline constexpr char trakt[] = "trakt";
inline constexpr char upcoming[] = "upcoming";
inline constexpr char update[] = "update";
} // namespace event

// Every command and every event, for checks that a name is known. The sizes are counted by the
// compiler, so adding a name is a one-line change.
inline constexpr auto commands = std::to_array<std::string_view>({
    cmd::addons_community,
    cmd::addons_install,
    cmd::addons_manifest,
    cmd::addons_moveUp,
    cmd::addons_remove,
    cmd::addons_toggleStreams,
    cmd::aisubs_setKey,
    cmd::aisubs_status,
    cmd::aisubs_transcribe,
    cmd::ambient_set,
    cmd::ambient_slides,
    cmd::calendar_load,
    cmd::calendar_retry,
    cmd::cast_control,
    cmd::cast_discover,
    cmd::cast_start,
    cmd::cloud_list,
    cmd::cloud_play,
    cmd::collections_folder,
    cmd::collections_import,
    cmd::collections_list,
    cmd::collections_remove,
    cmd::collections_setBuiltin,
    cmd::companion_cancelPin,
    cmd::companion_forget,
    cmd::companion_screen,
    cmd::companion_setEnabled,
    cmd::companion_state,
    cmd::debrid_connectKey,
    cmd::debrid_pollCode,
    cmd::debrid_remove,
    cmd::debrid_startCode,
    cmd::discover,
    cmd::display_matchRate,
    cmd::display_restoreRate,
    cmd::downloads_add,
    cmd::downloads_folder,
    cmd::downloads_list,
    cmd::downloads_local,
    cmd::downloads_pause,
    cmd::downloads_remove,
    cmd::downloads_resume,
    cmd::downloads_show,
    cmd::episodes_next,
    cmd::external_close,
    cmd::external_launch,
    cmd::external_players,
    cmd::home_layout,
    cmd::home_reload,
    cmd::home_rows,
    cmd::home_setLayout,
    cmd::image,
    cmd::integrations_info,
    cmd::library_add,
    cmd::library_remove,
    cmd::livetv_addSource,
    cmd::livetv_catchup,
    cmd::livetv_channels,
    cmd::livetv_favorite,
    cmd::livetv_guide,
    cmd::livetv_hockey,
    cmd::livetv_play,
    cmd::livetv_refresh,
    cmd::livetv_removeSource,
    cmd::livetv_setCountries,
    cmd::livetv_setEnglishOnly,
    cmd::livetv_state,
    cmd::mdblist_setKey,
    cmd::mdblist_status,
    cmd::meta_find,
    cmd::party_call,
    cmd::pcgames_cancel,
    cmd::pcgames_cancelLogin,
    cmd::pcgames_clearDownloads,
    cmd::pcgames_install,
    cmd::pcgames_installInfo,
    cmd::pcgames_launch,
    cmd::pcgames_loginCode,
    cmd::pcgames_loginUrl,
    cmd::pcgames_logout,
    cmd::pcgames_pause,
    cmd::pcgames_refresh,
    cmd::pcgames_repair,
    cmd::pcgames_resume,
    cmd::pcgames_setInstallDir,
    cmd::pcgames_state,
    cmd::pcgames_steamGuard,
    cmd::pcgames_steamLogin,
    cmd::pcgames_steamQr,
    cmd::pcgames_stop,
    cmd::pcgames_uninstall,
    cmd::pcgames_update,
    cmd::pipwin_close,
    cmd::pipwin_open,
    cmd::pipwin_pause,
    cmd::play_best,
    cmd::play_fallback,
    cmd::playback_stop,
    cmd::playback_update,
    cmd::player_set,
    cmd::player_settings,
    cmd::plenwick_cancelLink,
    cmd::plenwick_signOut,
    cmd::plenwick_startLink,
    cmd::plenwick_sync,
    cmd::profiles_add,
    cmd::profiles_remove,
    cmd::profiles_rename,
    cmd::profiles_select,
    cmd::profiles_setKids,
    cmd::profiles_setPin,
    cmd::progress_hideFromContinue,
    cmd::progress_markWatched,
    cmd::progress_remove,
    cmd::progress_save,
    cmd::ratings,
    cmd::remotes_focus,
    cmd::remotes_forget,
    cmd::remotes_learn,
    cmd::remotes_list,
    cmd::remotes_log,
    cmd::remotes_reset,
    cmd::remotes_setAction,
    cmd::remotes_setRemote,
    cmd::retro_addCheat,
    cmd::retro_capture,
    cmd::retro_cheats,
    cmd::retro_complete,
    cmd::retro_coreOptions,
    cmd::retro_deleteCheat,
    cmd::retro_describe,
    cmd::retro_dismissError,
    cmd::retro_downloadCheats,
    cmd::retro_editCheat,
    cmd::retro_fastForward,
    cmd::retro_launch,
    cmd::retro_loadCheatFile,
    cmd::retro_loadSlot,
    cmd::retro_pause,
    cmd::retro_pauseShown,
    cmd::retro_quitGame,
    cmd::retro_removeCheats,
    cmd::retro_resetCoreOptions,
    cmd::retro_resume,
    cmd::retro_saveSlot,
    cmd::retro_scan,
    cmd::retro_setCheat,
    cmd::retro_setCheatFavorite,
    cmd::retro_setControls,
    cmd::retro_setCoreOption,
    cmd::retro_setDisc,
    cmd::retro_setFolders,
    cmd::retro_setSetting,
    cmd::retro_settings,
    cmd::retro_slots,
    cmd::retro_state,
    cmd::retro_stats,
    cmd::retro_update,
    cmd::runtime_minutes,
    cmd::search,
    cmd::search_clearHistory,
    cmd::search_history,
    cmd::search_remember,
    cmd::series_meta,
    cmd::simkl_cancel,
    cmd::simkl_connect,
    cmd::simkl_disconnect,
    cmd::simkl_state,
    cmd::simkl_sync,
    cmd::skip_segments,
    cmd::streams_close,
    cmd::streams_open,
    cmd::streams_play,
    cmd::stremio_disconnect,
    cmd::stremio_login,
    cmd::stremio_sync,
    cmd::subsync_align,
    cmd::subtitles_choice,
    cmd::subtitles_list,
    cmd::subtitles_setChoice,
    cmd::tmdb_setKey,
    cmd::tmdb_status,
    cmd::torrent_keepOnly,
    cmd::torrent_stats,
    cmd::torrent_stop,
    cmd::trakt_cancel,
    cmd::trakt_connect,
    cmd::trakt_disconnect,
    cmd::trakt_state,
    cmd::trakt_sync,
    cmd::update_check,
    cmd::update_install,
    cmd::warnings,
});
// One name a line, so that adding one is a one-line change.
// clang-format off
inline constexpr auto events = std::to_array<std::string_view>({
    event::addons,
    event::ambient,
    event::calendar,
    event::cast,
    event::companionInput,
    event::companionState,
    event::debrid,
    event::downloadDone,
    event::downloads,
    event::external,
    event::home,
    event::library,
    event::livetv,
    event::livetvChannels,
    event::media,
    event::newEpisode,
    event::pad,
    event::padConnected,
    event::padRaw,
    event::padScroll,
    event::pcgameEnded,
    event::pcgames,
    event::pcgamesLogin,
    event::pipWindow,
    event::playStatus,
    event::playerSettings,
    event::plenwick,
    event::profiles,
    event::progress,
    event::remoteActivity,
    event::remoteButton,
    event::remoteConnected,
    event::remoteLearn,
    event::remoteUnmapped,
    event::remotes,
    event::retro,
    event::retroEnded,
    event::retroPause,
    event::retroSettings,
    event::retroToast,
    event::retroUpdated,
    event::simkl,
    event::streams,
    event::stremio,
    event::trakt,
    event::upcoming,
    event::update,
});
// clang-format on

} // namespace vt::names
