// "retro.setFolders" needs its "folders" list: a missing or mistyped member must not clear the
// library, so only an explicit [] empties it.
#include "retro/commands.h"
#include "names/retro.h"

#include "dispatch/command_table.h"
#include "retro/assets.h"
#include "retro/cheats.h"
#include "retro/control.h"
#include "retro/descriptions.h"
#include "retro/launch.h"
#include "retro/library_state.h"
#include "retro/options.h"
#include "retro/scan.h"
#include "retro/settings.h"
#include "retro/state.h"
#include "runtime/lenient.h"

namespace vt::retro {
namespace {

// Folds a handler's void result into the answer a row sends: an error text goes out as the
// failure, and success becomes JSON null because there is nothing more to report.
Outcome done(const tl::expected<void, std::string>& result) {
    if (!result) return tl::unexpected(result.error());
    return Json(nullptr);
}

// The one row that answers with a TextOutcome: the text from state_text goes out as JSON as it
// stands and isn't turned into a Json value here. That return type is why it is registered with
// add_written while the other rows use add.
awaitable<dispatch::TextOutcome> state_row(Services s, dispatch::Request, dispatch::Args) {
    co_return dispatch::JsonText{state_text(*s.state())};
}

// Nothing is awaited, so the answer carries only an error that spawn_scan itself reports, not what
// a scan finds.
awaitable<Outcome> scan_row(Services s, dispatch::Request, dispatch::Args) {
    co_return done(spawn_scan(s.state()));
}

awaitable<Outcome> set_folders_row(Services s, dispatch::Request, dispatch::Args a) {
    const Json& list = a.value("folders");
    // An object, a text or null stops here with an error, before handle_set_folders is reached, so
    // the folders stay as they were.
    if (!list.is_array()) co_return tl::unexpected(std::string("missing folders"));
    std::vector<std::string> folders;
    // Items that aren't strings are skipped rather than refusing the whole list: ["/a", 5, "/b"]
    // becomes /a and /b, in that order.
    for (const auto& item : list)
        if (item.is_string()) folders.push_back(item.get<std::string>());
    co_return done(handle_set_folders(s.state(), std::move(folders)));
}

awaitable<Outcome> complete_row(Services s, dispatch::Request, dispatch::Args a) {
    const Json& completed = a.value("completed");
    // Traced for false: is_boolean() holds and !get<bool>() is true, so the outer negation gives
    // false. For null, 0 or the text "false" the first test fails and the result is true. The type
    // is tested first because get<bool> throws on a value that isn't a boolean.
    handle_complete(s.state(), a.text("id"), !(completed.is_boolean() && !completed.get<bool>()));
    co_return Json(nullptr);
}

awaitable<Outcome> dismiss_error_row(Services s, dispatch::Request, dispatch::Args) {
    // An empty optional clears the error. Dismissing when no error is set takes the same path and
    // isn't refused here.
    set_last_error(s.state(), std::nullopt);
    co_return Json(nullptr);
}

awaitable<Outcome> describe_row(Services s, dispatch::Request, dispatch::Args a) {
    // The handler's outcome is passed through unchanged, so its error text, if it has one, becomes
    // the row's error.
    co_return co_await handle_describe(s.state(), a.text("id"));
}

awaitable<Outcome> settings_row(Services s, dispatch::Request, dispatch::Args) {
    co_return build_settings(*s.state());
}

// A text as it is; any other value as its compact JSON text; null as no value.
std::optional<std::string> setting_value(const Json& value) {
    // Null has to be caught before the dump below, which would turn it into the four-letter text
    // "null" and so into a real value.
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    // The number 3 becomes "3" and true becomes "true". The string "3" has already been returned
    // above without quotes, so both spellings of a number reach the handler alike.
    return json::dump(value);
}

// A missing "value" arrives as null through optional_value, so it ends as an empty optional just
// like an explicit null. A missing "system" arrives as null in the same way.
awaitable<Outcome> set_setting_row(Services s, dispatch::Request, dispatch::Args a) {
    const Json& system = a.value("system");
    co_return done(handle_set_setting(s.state(), a.text("key"), setting_value(a.value("value")),
                                      lenient::value_text(system)));
}

awaitable<Outcome> set_controls_row(Services s, dispatch::Request, dispatch::Args a) {
    const Json& binds = a.value("binds");
    // Stays empty for null, a missing member or a value of another type, while any object fills
    // it. The handler can therefore tell an object without binds from no object at all.
    std::optional<Binds> list;
    if (binds.is_object()) list = lenient::text_members(binds);
    handle_set_controls(s.state(), std::move(list));
    co_return Json(nullptr);
}

awaitable<Outcome> capture_row(Services s, dispatch::Request, dispatch::Args a) {
    // Relaxed order is enough for a flag that stands alone. If other data were ever handed over
    // together with it, the store and its readers would need release and acquire order.
    s.state()->pad_capture.store(a.flag("on"), std::memory_order_relaxed);
    co_return Json(nullptr);
}

awaitable<Outcome> launch_row(Services s, dispatch::Request, dispatch::Args a) {
    // The slot may be left out of the call; launch_slot then gets null and decides what that means
    // for the launch.
    auto slot = launch_slot(a.value("slot"));
    co_return done(co_await handle_launch(s.state(), a.text("id"), slot));
}

// The null answer means that the request was handled, not that the game has paused: handle_pause
// sends a command or posts the menu again, and does nothing without a session.
awaitable<Outcome> pause_row(Services s, dispatch::Request, dispatch::Args) {
    handle_pause(*s.state());
    co_return Json(nullptr);
}

awaitable<Outcome> pause_shown_row(Services s, dispatch::Request, dispatch::Args) {
    handle_pause_shown(*s.state());
    co_return Json(nullptr);
}

awaitable<Outcome> resume_row(Services s, dispatch::Request, dispatch::Args) {
    // The jobs are named before their await (GCC 12 and lambda temporaries in co_await).
    auto resume = [state = s.state()] { resume_game(*state); };
    // resume_game can wait seconds for the player, so it runs as a blocking job and not in the
    // coroutine itself. The job holds its own shared_ptr, which keeps the state alive until it has
    // ended.
    co_await async::run_blocking(std::move(resume));
    co_return Json(nullptr);
}

// Like the statistics and disc rows below, this one doesn't wait for the player and answers null
// whether or not a game runs.
awaitable<Outcome> fast_forward_row(Services s, dispatch::Request, dispatch::Args a) {
    handle_fast_forward(*s.state(), a.flag("on"));
    co_return Json(nullptr);
}

awaitable<Outcome> stats_row(Services s, dispatch::Request, dispatch::Args a) {
    handle_stats(*s.state(), a.flag("on"));
    co_return Json(nullptr);
}

awaitable<Outcome> set_disc_row(Services s, dispatch::Request, dispatch::Args a) {
    handle_set_disc(*s.state(), std::uint32_t(a.integer("index")));
    co_return Json(nullptr);
}

awaitable<Outcome> save_slot_row(Services s, dispatch::Request, dispatch::Args a) {
    const auto slot = std::uint32_t(a.integer("slot"));
    auto result = co_await save_slot(s.state(), slot);
    if (!result) co_return tl::unexpected(result.error());
    // The answer is the slot list read after the save, so the caller needs no separate
    // "retro.slots" call. It is an empty array when no game runs.
    co_return std::move(*result);
}

awaitable<Outcome> load_slot_row(Services s, dispatch::Request, dispatch::Args a) {
    const auto slot = std::uint32_t(a.integer("slot"));
    auto loaded = co_await load_slot(s.state(), slot);
    // A failed load has to leave before the resume below: the game then stays paused and the
    // caller can pick another slot.
    if (!loaded) co_return tl::unexpected(loaded.error());
    auto resume = [state = s.state()] { resume_game(*state); };
    // load_slot also succeeds when there is no session. resume_game then finds nothing to resume
    // and returns at once, so that case needs no test here.
    co_await async::run_blocking(std::move(resume));
    co_return Json(nullptr);
}

awaitable<Outcome> quit_game_row(Services s, dispatch::Request, dispatch::Args) {
    // False means that the thread which waits out the grace time couldn't be started. Having no
    // running game counts as success, so quitting then answers null and not an error.
    if (!handle_quit_game(s.state()))
        co_return tl::unexpected(std::string(dispatch::kSomethingWrong));
    co_return Json(nullptr);
}

awaitable<Outcome> slots_row(Services s, dispatch::Request, dispatch::Args a) {
    // An id that the library doesn't hold gives an empty array, not an error.
    co_return handle_slots(*s.state(), a.text("id"));
}

awaitable<Outcome> update_row(Services s, dispatch::Request, dispatch::Args) {
    // The answer goes out without the outcome of the update.
    spawn_update(s.state());
    co_return Json(nullptr);
}

awaitable<Outcome> download_cheats_row(Services s, dispatch::Request, dispatch::Args) {
    // Unlike the update row, this one stays open until the download has finished, so its error
    // reaches the caller.
    co_return done(co_await download_cheat_database(s.state()));
}

awaitable<Outcome> core_options_row(Services s, dispatch::Request, dispatch::Args a) {
    auto list = co_await handle_core_options(s.state(), a.text("system"), a.text("gameId"));
    if (!list) co_return tl::unexpected(list.error());
    co_return std::move(*list);
}

// Reading, setting and resetting core options all answer with the list their handler returns, so a
// change has the same form of answer as a plain read.
awaitable<Outcome> set_core_option_row(Services s, dispatch::Request, dispatch::Args a) {
    auto list = co_await handle_set_core_option(s.state(), a.text("system"), a.text("gameId"),
                                                a.text("key"), a.text("value"), a.text("scope"));
    if (!list) co_return tl::unexpected(list.error());
    co_return std::move(*list);
}

awaitable<Outcome> reset_core_options_row(Services s, dispatch::Request, dispatch::Args a) {
    auto list = co_await handle_reset_core_options(s.state(), a.text("system"), a.text("gameId"),
                                                   a.text("scope"));
    if (!list) co_return tl::unexpected(list.error());
    co_return std::move(*list);
}

// The cheat commands read and write files: each runs as a blocking job, holding the state.
template <class Job> awaitable<Outcome> cheat_job(Services s, Job job) {
    // The lambda isn't mutable, so job is const inside it: a job needs a const call operator,
    // which a plain lambda has. The captured shared_ptr keeps the RetroState behind the reference
    // alive for as long as the job runs.
    auto run = [state = s.state(), job = std::move(job)] { return job(*state); };
    auto result = co_await async::run_blocking(std::move(run));
    // A job must return an expected-like result: its error is passed on as the row's error, and
    // its value is moved out as the answer.
    if (!result) co_return tl::unexpected(result.error());
    co_return std::move(*result);
}

awaitable<Outcome> cheats_row(Services s, dispatch::Request, dispatch::Args a) {
    // This row is a plain function that returns cheat_job's awaitable, as are the cheat rows
    // below. Its parameters are gone once it returns, so the lambda reads the arguments in its
    // init captures; capturing `a` by reference would leave the job with a dangling reference.
    return cheat_job(s, [id = a.text("gameId")](RetroState& st) { return handle_cheats(st, id); });
}

awaitable<Outcome> add_cheat_row(Services s, dispatch::Request, dispatch::Args a) {
    return cheat_job(s, [id = a.text("gameId"), desc = a.text("desc"), code = a.text("code"),
                         on = a.flag("enabled")](RetroState& st) {
        return handle_add_cheat(st, id, desc, code, on);
    });
}

awaitable<Outcome> edit_cheat_row(Services s, dispatch::Request, dispatch::Args a) {
    return cheat_job(s, [id = a.text("gameId"), index = a.integer("index"), desc = a.text("desc"),
                         code = a.text("code")](RetroState& st) {
        return handle_edit_cheat(st, id, index, desc, code);
    });
}

awaitable<Outcome> delete_cheat_row(Services s, dispatch::Request, dispatch::Args a) {
    return cheat_job(s, [id = a.text("gameId"), index = a.integer("index")](RetroState& st) {
        return handle_delete_cheat(st, id, index);
    });
}

awaitable<Outcome> set_cheat_row(Services s, dispatch::Request, dispatch::Args a) {
    return cheat_job(s, [id = a.text("gameId"), index = a.integer("index"), on = a.flag("on")](
                            RetroState& st) { return handle_set_cheat(st, id, index, on); });
}

awaitable<Outcome> set_cheat_favorite_row(Services s, dispatch::Request, dispatch::Args a) {
    return cheat_job(
        s, [id = a.text("gameId"), desc = a.text("desc"), on = a.flag("on")](RetroState& st) {
            // A favorite is named by its description, where the edit, delete and switch rows use
            // an index. That is why "desc" has no default in this command's argument list.
            return handle_set_cheat_favorite(st, id, desc, on);
        });
}

awaitable<Outcome> load_cheat_file_row(Services s, dispatch::Request, dispatch::Args a) {
    return cheat_job(s, [id = a.text("gameId"), name = a.text("name")](RetroState& st) {
        return handle_load_cheat_file(st, id, name);
    });
}

awaitable<Outcome> remove_cheats_row(Services s, dispatch::Request, dispatch::Args a) {
    return cheat_job(
        s, [id = a.text("gameId")](RetroState& st) { return handle_remove_cheats(st, id); });
}

// The member as it is, null when absent.
dispatch::Arg optional_value(std::string_view name) {
    auto a = dispatch::arg::value(name);
    // With this default a row sees null for both a missing member and an explicit null, and needs
    // only one test for the two.
    a.absent = dispatch::ArgValue(Json(nullptr));
    return a;
}

// Absent counts as true; only the JSON value false unmarks.
dispatch::Arg completed_arg() {
    auto a = dispatch::arg::value("completed");
    // A call of "retro.complete" with nothing but an id therefore marks the game as completed.
    a.absent = dispatch::ArgValue(Json(true));
    return a;
}

} // namespace

// Ties each command name to its argument list and its row. A row reads its arguments by the same
// names and kinds, so a change to an entry here needs the matching a.text, a.value, a.flag or
// a.integer call in the row changed with it.
void register_commands(dispatch::CommandTable& table, Services services) {
    namespace arg = dispatch::arg;
    table.add_written(names::cmd::retro_state, {}, dispatch::with(services, state_row));
    table.add(names::cmd::retro_scan, {}, dispatch::with(services, scan_row));
    table.add(names::cmd::retro_setFolders, {arg::value("folders")},
              dispatch::with(services, set_folders_row));
    table.add(names::cmd::retro_complete, {arg::text("id"), completed_arg()},
              dispatch::with(services, complete_row));
    table.add(names::cmd::retro_dismissError, {}, dispatch::with(services, dismiss_error_row));
    table.add(names::cmd::retro_describe, {arg::text("id")},
              dispatch::with(services, describe_row));
    table.add(names::cmd::retro_settings, {}, dispatch::with(services, settings_row));
    table.add(names::cmd::retro_setSetting,
              {optional_value("value"), arg::text("key"), optional_value("system")},
              dispatch::with(services, set_setting_row));
    table.add(names::cmd::retro_setControls, {optional_value("binds")},
              dispatch::with(services, set_controls_row));
    table.add(names::cmd::retro_capture, {arg::flag("on", false)},
              dispatch::with(services, capture_row));
    table.add(names::cmd::retro_launch, {optional_value("slot"), arg::text("id")},
              dispatch::with(services, launch_row));
    table.add(names::cmd::retro_pause, {}, dispatch::with(services, pause_row));
    table.add(names::cmd::retro_pauseShown, {}, dispatch::with(services, pause_shown_row));
    table.add(names::cmd::retro_resume, {}, dispatch::with(services, resume_row));
    table.add(names::cmd::retro_fastForward, {arg::flag("on", false)},
              dispatch::with(services, fast_forward_row));
    table.add(names::cmd::retro_stats, {arg::flag("on", false)},
              dispatch::with(services, stats_row));
    table.add(names::cmd::retro_setDisc, {arg::integer("index")},
              dispatch::with(services, set_disc_row));
    table.add(names::cmd::retro_saveSlot, {arg::integer("slot")},
              dispatch::with(services, save_slot_row));
    table.add(names::cmd::retro_loadSlot, {arg::integer("slot")},
              dispatch::with(services, load_slot_row));
    table.add(names::cmd::retro_quitGame, {}, dispatch::with(services, quit_game_row));
    table.add(names::cmd::retro_slots, {arg::text("id")}, dispatch::with(services, slots_row));
    table.add(names::cmd::retro_cheats, {arg::text("gameId")},
              dispatch::with(services, cheats_row));
    // "desc" and "enabled" have defaults and "gameId" and "code" have none. A cheat added without
    // "enabled" is passed to the handler as switched off.
    table.add(names::cmd::retro_addCheat,
              {arg::text("gameId"), arg::text("desc", ""), arg::text("code"),
               arg::flag("enabled", false)},
              dispatch::with(services, add_cheat_row));
    table.add(
        names::cmd::retro_editCheat,
        {arg::text("gameId"), arg::integer("index"), arg::text("desc", ""), arg::text("code")},
        dispatch::with(services, edit_cheat_row));
    table.add(names::cmd::retro_deleteCheat, {arg::text("gameId"), arg::integer("index")},
              dispatch::with(services, delete_cheat_row));
    table.add(names::cmd::retro_setCheat,
              {arg::text("gameId"), arg::integer("index"), arg::flag("on", false)},
              dispatch::with(services, set_cheat_row));
    table.add(names::cmd::retro_setCheatFavorite,
              {arg::text("gameId"), arg::text("desc"), arg::flag("on", false)},
              dispatch::with(services, set_cheat_favorite_row));
    table.add(names::cmd::retro_loadCheatFile, {arg::text("gameId"), arg::text("name")},
              dispatch::with(services, load_cheat_file_row));
    table.add(names::cmd::retro_removeCheats, {arg::text("gameId")},
              dispatch::with(services, remove_cheats_row));
    table.add(names::cmd::retro_coreOptions, {arg::text("system"), arg::text("gameId", "")},
              dispatch::with(services, core_options_row));
    // "gameId" has a default, so a call may name just the system; "scope" has none and has to be
    // given for a set or a reset.
    table.add(names::cmd::retro_setCoreOption,
              {arg::text("system"), arg::text("gameId", ""), arg::text("key"), arg::text("value"),
               arg::text("scope")},
              dispatch::with(services, set_core_option_row));
    table.add(names::cmd::retro_resetCoreOptions,
              {arg::text("system"), arg::text("gameId", ""), arg::text("scope")},
              dispatch::with(services, reset_core_options_row));
    table.add(names::cmd::retro_update, {}, dispatch::with(services, update_row));
    table.add(names::cmd::retro_downloadCheats, {}, dispatch::with(services, download_cheats_row));
    // The rows dereference s.state() without a null test and rely on this gate. The function
    // object is tested before it is called, because calling an empty std::function throws.
    table.set_ready("retro.", [get = services.state] { return get && get() != nullptr; });
}

} // namespace vt::retro
