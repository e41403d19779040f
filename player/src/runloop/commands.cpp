// Vantrel's commands while a game runs, and the pause that ties the game window to the
// interface's pause screen.
#include "runloop/session.h"

#include "discs/discs.h"
#include "frontend/state.h"
#include "gl/gl.h"
#include "log/log.h"

#include <SDL2/SDL.h>

#include <type_traits>

namespace vt::retro_player::runloop {

namespace {

using retro_common::Command;
using retro_common::Event;

// The seven keys the settings command changes; any other key of its map is ignored.
constexpr const char* kLiveKeys[] = {
    "video_smooth",   "video_scale_integer", "aspect_ratio_index",          "video_aspect_ratio",
    "video_rotation", "video_allow_rotate",  "video_black_frame_insertion",
};

// The command carries the full set of live keys: one it leaves out is erased, so its default
// applies again, rather than keeping the old value. The changes go to launch_copy, while
// session.launch keeps what the game was started with.
void apply_settings(PlayerSession& session, const Command::Settings& command) {
    auto& settings = session.launch_copy.settings;
    for (const char* key : kLiveKeys) {
        if (const auto found = command.settings.find(key); found != command.settings.end())
            settings[key] = found->second;
        else
            settings.erase(key);
    }
    apply_picture_settings(session);
    // An unchanged shader is left alone, so changing a picture setting doesn't set it up again. No
    // value means no shader.
    if (command.shader == session.launch_copy.shader) return;
    log::write_line("shader now " + command.shader.value_or("off"));
    video::set_shader(*session.video, command.shader);
    session.launch_copy.shader = command.shader;
}

} // namespace

// Has to run after the window and everything else that uses SDL is released.
SdlGuard::~SdlGuard() {
    SDL_Quit();
}

// Copies the value out under the lock, which is released on return; 0 turns when there is no
// callback state.
std::uint32_t core_rotation() {
    auto state = frontend::lock_state();
    return state ? state->rotation : 0;
}

// Turns the core's last frame the way the screen shows it, for the pause picture and the slot
// pictures alike.
saves::Picture capture_rotated(const retro_common::Launch& launch) {
    const auto frame = frontend::copy_last_frame();
    const std::uint32_t turns = video::rotation_quarter_turns(launch, core_rotation());
    return saves::rotate_pixels(frame.pixels, frame.width, frame.height, turns);
}

// Needs session.video to exist. It reads launch_copy, so it is run again after that copy changes.
void apply_picture_settings(PlayerSession& session) {
    session.video->picture = video::picture_settings(session.launch_copy);
    session.video->quarter_turns =
        video::rotation_quarter_turns(session.launch_copy, core_rotation());
}

void show_message(PlayerSession& session, const std::string& text) {
    session.overlay.show(text);
}

// Does nothing when already paused, or without an event pipe, as nobody would hear of the pause.
// The window stays visible here and is hidden only when PauseShown comes back, so the desktop
// doesn't show in between. A picture that can't be written leaves the screenshot empty, and the
// pause goes ahead.
void pause_game(PlayerSession& session, bool fast_forward) {
    if (session.paused || !session.link.has_event_pipe()) return;
    session.paused = true;
    // Sound already queued would otherwise play on into the pause.
    session.audio->clear_queue();
    const saves::Picture picture = capture_rotated(session.launch_copy);
    std::optional<std::string> screenshot;
    if (auto written = saves::write_png(session.launch.screenshot, picture))
        screenshot = session.launch.screenshot;
    else
        log::write_line("couldn't write the pause picture (" + std::to_string(picture.width) +
                        "\u00d7" + std::to_string(picture.height) + "): " + written.error());
    // Linux has no foreground lock to lift for Vantrel's window: its own raise is enough.
    auto discs = frontend::disc_status();
    session.link.send_event(
        Event{Event::Paused{screenshot, fast_forward, std::move(discs.labels), discs.index}});
}

// Returns the reason when the run must end, else nothing. The caller settles run-ahead first,
// because the commands that save, load or change cheats work on the core directly and need it at
// the real frame.
std::optional<std::string> handle_command(PlayerSession& session, const Command& command) {
    gl::make_current(); // states and resets of a hardware core need its context
    std::optional<std::string> end;
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Command::Pause>) {
                pause_game(session, session.speed.command);
            } else if constexpr (std::is_same_v<T, Command::PauseShown>) {
                // Leaves only the visitor, so a late answer to a pause that is already over is
                // ignored and the run goes on.
                if (!session.paused) return;
                game_window::hide(*session.window);
                game_window::clear_keys(); // keys held during the pause never reach the game
            } else if constexpr (std::is_same_v<T, Command::Resume>) {
                // The window and the input are made ready before `paused` is cleared, and the
                // interface is told last.
                if (!session.paused) return;
                game_window::show(*session.window);
                if (session.video) video::repaint_bars(*session.video);
                if (session.input) session.input->latch_held();
                session.audio->clear_queue();
                session.paused = false;
                session.link.send_event(Event{Event::Resumed{}});
            } else if constexpr (std::is_same_v<T, Command::SaveSlot>) {
                const bool ok = saves::save_state(*session.saves, *session.core, c.slot,
                                                  capture_rotated(session.launch_copy));
                session.link.send_event(Event{Event::StateSaved{c.slot, ok}});
            } else if constexpr (std::is_same_v<T, Command::LoadSlot>) {
                const bool ok = read_state_file(*session.saves, *session.core, c.slot);
                // Run-ahead's kept states come from before the load. They are dropped even if the
                // load failed, which costs no more than one rebuild.
                if (session.ahead) runahead::invalidate(*session.ahead);
                session.link.send_event(Event{Event::StateLoaded{c.slot, ok}});
            } else if constexpr (std::is_same_v<T, Command::Quit>) {
                // Written before the end is reported, since the loop returns at once and skips any
                // commands left in the batch.
                saves::save_memory(*session.saves, *session.core);
                end = "quit";
            } else if constexpr (std::is_same_v<T, Command::FastForward>) {
                // Only stores the wish; the loop reads it on its next passes, and a pause reports
                // it to the interface.
                session.speed.command = c.on;
            } else if constexpr (std::is_same_v<T, Command::Stats>) {
                session.overlay.stats_on = c.on;
            } else if constexpr (std::is_same_v<T, Command::Settings>) {
                apply_settings(session, c);
            } else if constexpr (std::is_same_v<T, Command::CoreOption>) {
                // The lock covers just the change to the option store, with no call into the core.
                if (auto state = frontend::lock_state())
                    core_options::set_value(state->options, c.key, c.value);
            } else if constexpr (std::is_same_v<T, Command::Disc>) {
                show_message(session, frontend::change_disc(c.index, session.launch.saveDir,
                                                            session.launch.rom)
                                          .text);
            } else if constexpr (std::is_same_v<T, Command::Cheats>) {
                cheats::reload(session.cheats, *session.core);
            }
        },
        command.value);
    return end;
}

} // namespace vt::retro_player::runloop
