/*
 * Turns user requests into commands for the player of the running game and gathers what the pause
 * menu shows. The fields of RetroState that both sides touch are read and written under its lock,
 * and a copied shared_ptr to the session carries the work on after the lock is released. A pause
 * takes two steps: handle_pause asks the player, and post_pause_menu sets the paused flag and
 * posts the menu. resume_game works only while that flag is set and clears it again. Saving and
 * loading a slot send a command and await the event that names the same slot.
 */
#include "retro/control.h"

#include "dispatch/bridge.h"
#include "names/retro.h"
#include "platform/app_window.h"
#include "platform/process.h"
#include "retro/scan.h"
#include "retro/session.h"
#include "retro/settings.h"
#include "retro/state.h"
#include "runtime/async.h"
#include "runtime/log.h"

#include <base/paths.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <thread>

namespace vt::retro {

namespace fs = std::filesystem;

namespace {

// Running out of this wait is only logged, whereas running out of kSlotWait turns into an error
// for the caller.
constexpr auto kResumeWait = std::chrono::seconds(3);
constexpr auto kSlotWait = std::chrono::seconds(6);

// The returned shared_ptr keeps the session alive even if the game ends after the lock is
// released. Null stands both for no running game and for a game without a connection, and callers
// treat the two alike.
std::shared_ptr<PlayerSession> take_session(RetroState& state) {
    std::lock_guard guard(state.lock);
    return state.running ? state.running->connection : nullptr;
}

// There are three outcomes: no value when no game runs, an empty text when the running game isn't
// in the library, and otherwise its system.
std::optional<std::string> running_system(RetroState& state) {
    std::lock_guard guard(state.lock);
    if (!state.running) return std::nullopt;
    for (const auto& game : state.library)
        if (game.id == state.running->game_id) return game.system;
    return std::string();
}

// A reply as the log shows it.
std::string diagnostic(const std::optional<Event>& event) {
    if (!event) return "no reply";
    // The cut at 200 bytes keeps a long event from flooding the log.
    return retro_common::write_event(*event).substr(0, 200);
}

// The file's modification time in Unix ms, when its details can be read.
std::optional<std::int64_t> modified_ms(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Whole seconds and nanoseconds are both brought to ms, and the rest is cut off: 12 s and
    // 345,678,901 ns give 12,345. The cast comes first so that the product is computed in 64 bits.
    return std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

} // namespace

Json slot_list(const std::string& game_path, const fs::path& states) {
    Json out = Json::array();
    // Slots count from 1, and a slot without files still gets its entry, so the array has four
    // entries whatever is on the disk.
    for (std::uint32_t n = 1; n <= 4; ++n) {
        const auto paths = retro_common::state_file_paths(states.string(), game_path, n);
        const auto modified = modified_ms(paths.state);
        // A time before 1970 is negative and counts as no save: -1 gives "save" false and
        // "modified" null.
        const bool save = modified && *modified >= 0;
        struct stat st {};
        // The picture is looked up on its own, so a slot can have a save without an image or an
        // image without a save.
        const bool image = ::stat(paths.thumbnail.c_str(), &st) == 0;
        out.push_back(Json{{"slot", n},
                           {"save", save},
                           {"modified", save ? Json(*modified) : Json(nullptr)},
                           {"image", image ? Json(paths.thumbnail) : Json(nullptr)}});
    }
    return out;
}

Json handle_slots(RetroState& state, const std::string& game_id) {
    std::optional<std::string> path;
    {
        std::lock_guard guard(state.lock);
        for (const auto& game : state.library)
            if (game.id == game_id) {
                // The path is copied, since a reference into the library would no longer be
                // protected once the lock is released.
                path = game.path;
                break;
            }
    }
    if (!path) return Json::array();
    return slot_list(*path, state.folder / "states");
}

void post_pause_menu(RetroState& state, std::optional<std::string> screenshot, bool fast_forward) {
    std::string id;
    std::string system;
    bool in_library = false;
    bool system_settings = false;
    {
        std::lock_guard guard(state.lock);
        if (!state.running) return;
        id = state.running->game_id;
        for (const auto& game : state.library)
            if (game.id == id) {
                system = game.system;
                in_library = true;
                break;
            }
        // Set before the event goes out, so that a resume sent in answer to the menu gets past the
        // paused test in resume_game.
        state.paused = true;
        const auto own = state.settings.systems.find(system);
        // An entry for the system that holds no settings counts the same as no entry.
        system_settings = own != state.settings.systems.end() && !own->second.empty();
    }
    log::line("retro", fmt::format("pause menu for {}", id));
    // handle_slots takes the state lock itself and looks at files, so it is called between the two
    // locked blocks and not inside one.
    Json slots = in_library ? handle_slots(state, id) : Json::array();
    bool stats = false;
    Json discs = Json::array();
    std::uint32_t disc = 0;
    {
        std::lock_guard guard(state.lock);
        stats = state.frame_stats;
        for (const auto& d : state.discs)
            discs.push_back(d);
        disc = state.disc;
    }
    bridge::emit(names::event::retroPause,
                 Json{{"id", id},
                      {"system", system},
                      {"systemSettings", system_settings},
                      {"slots", std::move(slots)},
                      {"screenshot", screenshot ? Json(*screenshot) : Json(nullptr)},
                      {"player", true},
                      {"stats", stats},
                      {"fastForward", fast_forward},
                      {"discs", std::move(discs)},
                      {"disc", disc}});
}

void handle_pause(RetroState& state) {
    auto session = take_session(state);
    if (!session) return;
    bool paused = false;
    {
        std::lock_guard guard(state.lock);
        paused = state.paused;
    }
    // The first request only asks the player to pause, and paused isn't set here. A request while
    // the game is already paused posts the menu again, with the picture still on disk if there is
    // one.
    if (!paused) {
        session->send({Command::Pause{}});
        return;
    }
    const fs::path picture = state.folder / "paused.png";
    struct stat st {};
    std::optional<std::string> screenshot;
    if (::stat(picture.c_str(), &st) == 0) screenshot = picture.string();
    post_pause_menu(state, std::move(screenshot), false);
}

void handle_pause_shown(RetroState& state) {
    auto session = take_session(state);
    if (!session) return;
    (void)state.window->raise();
    // Sent after the app window has been raised, so the player hears of the menu only when the
    // window has been asked to come forward.
    session->send({Command::PauseShown{}});
}

void resume_game(RetroState& state) {
    {
        std::lock_guard guard(state.lock);
        // Without this test a stray resume would send settings to a game that isn't paused and
        // then wait for its answer.
        if (!state.running || !state.paused) return;
    }
    auto session = take_session(state);
    if (!session) return;
    const auto system = running_system(state);
    auto settings = build_player_settings(state, system ? *system : std::string());
    // The settings go first, so the player has any values changed during the pause before it is
    // told to go on.
    session->send({Command::Settings{std::move(settings.settings), std::move(settings.shader)}});
    const auto answer = session->request(
        {Command::Resume{}},
        [](const Event& e) { return std::holds_alternative<Event::Resumed>(e.value); },
        kResumeWait);
    if (!answer) log::line("retro", "the player didn't say it resumed");
    std::lock_guard guard(state.lock);
    // Cleared even when no answer came. Otherwise the next handle_pause would post the menu again
    // instead of sending Pause.
    state.paused = false;
}

void handle_fast_forward(RetroState& state, bool on) {
    if (auto session = take_session(state)) session->send({Command::FastForward{on}});
}

void handle_stats(RetroState& state, bool on) {
    {
        std::lock_guard guard(state.lock);
        // Kept even without a session, because post_pause_menu reports this value as "stats".
        state.frame_stats = on;
    }
    if (auto session = take_session(state)) session->send({Command::Stats{on}});
}

void handle_set_disc(RetroState& state, std::uint32_t index) {
    if (auto session = take_session(state)) session->send({Command::Disc{index}});
}

awaitable<tl::expected<Json, std::string>> save_slot(std::shared_ptr<RetroState> state,
                                                     std::uint32_t slot) {
    std::string id;
    std::shared_ptr<PlayerSession> session;
    {
        std::lock_guard guard(state->lock);
        if (!state->running) co_return Json::array();
        id = state->running->game_id;
        session = state->running->connection;
    }
    // Named before the await (GCC 12 and lambda temporaries in co_await).
    std::function<bool(const Event&)> saved = [slot](const Event& e) {
        const auto* event = std::get_if<Event::StateSaved>(&e.value);
        // Only the answer for this slot ends the wait: a late event for slot 2 doesn't complete a
        // save to slot 3.
        return event && event->slot == slot;
    };
    std::optional<Event> answer;
    if (session)
        answer = co_await PlayerSession::request_async(session, Command{Command::SaveSlot{slot}},
                                                       std::move(saved), kSlotWait);
    // Without a session the answer stays empty and fails like a timeout. std::get can't throw
    // here, because the filter accepts nothing but StateSaved.
    if (!answer || !std::get<Event::StateSaved>(answer->value).ok) {
        log::line("retro", fmt::format("saving slot {} failed ({})", slot, diagnostic(answer)));
        co_return tl::unexpected(std::string(kSaveFailed));
    }
    // The id was taken before the wait, so the list belongs to the game that was saved even if
    // another one has started since.
    co_return handle_slots(*state, id);
}

awaitable<tl::expected<void, std::string>> load_slot(std::shared_ptr<RetroState> state,
                                                     std::uint32_t slot) {
    auto session = take_session(*state);
    // No session counts as success, not as a failed load.
    if (!session) co_return tl::expected<void, std::string>{};
    std::function<bool(const Event&)> loaded = [slot](const Event& e) {
        const auto* event = std::get_if<Event::StateLoaded>(&e.value);
        return event && event->slot == slot;
    };
    const auto answer = co_await PlayerSession::request_async(
        session, Command{Command::LoadSlot{slot}}, std::move(loaded), kSlotWait);
    if (!answer || !std::get<Event::StateLoaded>(answer->value).ok) {
        log::line("retro", fmt::format("loading slot {} failed ({})", slot, diagnostic(answer)));
        co_return tl::unexpected(std::string(kLoadFailed));
    }
    co_return tl::expected<void, std::string>{};
}

bool handle_quit_game(const std::shared_ptr<RetroState>& state) {
    std::shared_ptr<platform::Process> player;
    std::shared_ptr<PlayerSession> session;
    {
        std::lock_guard guard(state->lock);
        if (!state->running) return true;
        player = state->running->process;
        session = state->running->connection;
        state->paused = false;
    }
    if (session) session->send({Command::Quit{}});
    // The thread owns both pointers. Holding the old process also means that its address can't be
    // reused, so the comparison below can't mistake a new player for it.
    return async::start_detached([state, player] {
        std::this_thread::sleep_for(state->quit_grace);
        {
            std::lock_guard guard(state->lock);
            // A player that ended, or the player of a game started since, is left alone.
            if (!state->running || state->running->process != player) return;
        }
        // kill_player takes the lock itself, so the block above has to end first.
        kill_player(*state);
    });
}

bool kill_player(RetroState& state) {
    std::shared_ptr<platform::Process> player;
    std::uint32_t pid = 0;
    {
        std::lock_guard guard(state.lock);
        if (!state.running) return false;
        player = state.running->process;
        pid = state.running->pid;
    }
    log::line("retro", fmt::format("ending the game player (pid {})", pid));
    // The result of the kill is dropped: true means that a game was running, not that its process
    // has ended. state.running isn't cleared here.
    if (player) (void)player->kill();
    return true;
}

} // namespace vt::retro
