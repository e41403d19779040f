// The run loop: start-up in a fixed order, then one frame a pass.
#include "runloop/runloop.h"
#include "runloop/session.h"

#include "cheats/cheats.h"
#include "discs/discs.h"
#include "frontend/state.h"
#include "gl/gl.h"
#include "log/log.h"

#include <base/launch.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace vt::retro_player::runloop {

namespace {

using Clock = std::chrono::steady_clock;
using retro_common::Event;
using retro_common::setting_is_true;
using retro_common::setting_number;
namespace fe = frontend;

using pacing::fixed;

// Rust-like shortest form of a float for the av-info line.
std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    for (int precision = 1; precision < 17; ++precision) {
        // Stops at the first precision whose text reads back as the same double: 59.94 fails with
        // 1 to 3 digits and is done at 4.
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    std::string out = text;
    // Text without a point, an exponent or the n of "nan" and "inf" is a whole number and gets a
    // ".0", so 4 becomes "4.0".
    if (out.find_first_of(".en") == std::string::npos) out += ".0";
    return out;
}

std::string describe_av(const retro_system_av_info& av) {
    const auto& g = av.geometry;
    return "retro_system_av_info { geometry: retro_game_geometry { base_width: " +
           std::to_string(g.base_width) + ", base_height: " + std::to_string(g.base_height) +
           ", max_width: " + std::to_string(g.max_width) +
           ", max_height: " + std::to_string(g.max_height) +
           ", aspect_ratio: " + number(g.aspect_ratio) +
           " }, timing: retro_system_timing { fps: " + number(av.timing.fps) +
           ", sample_rate: " + number(av.timing.sample_rate) + " } }";
}

// One less than the number of images, and at least 1: the default of 3 gives 2, while 0, 1 and 2
// all give 1. The negated comparison turns NaN into 0 along with negative values, and the upper
// limit keeps the conversion to 32 bits in range.
std::uint32_t max_latency(const retro_common::Launch& launch) {
    if (setting_is_true(launch, "video_hard_sync", false)) return 1;
    double n = setting_number(launch, "video_max_swapchain_images", 3);
    if (!(n > 0)) n = 0;
    const auto images = static_cast<std::uint32_t>(std::min(n, 4294967295.0));
    return std::max<std::uint32_t>(images, 2) - 1;
}

// Copies what the picture needs out of s.av, so it has to run again whenever s.av is replaced.
void take_geometry(PlayerSession& s) {
    const auto& g = s.av.geometry;
    s.video->base_width = g.base_width;
    s.video->base_height = g.base_height;
    s.video->core_aspect = g.aspect_ratio;
    s.video->frames_per_second = static_cast<float>(s.av.timing.fps);
    gl::grow_framebuffer(g.max_width, g.max_height); // a hardware core's framebuffer
}

// Works from the skew, the vsync wish, the core's timing and the screen's refresh rate, so those
// must be set before the first call, and a change in the timing or the refresh rate calls for
// another.
void choose_presentation(PlayerSession& s) {
    const auto chosen =
        pacing::choose_presentation(s.skew, s.vsync_setting, s.av.timing.fps,
                                    s.av.timing.sample_rate, s.video->mode, s.refresh_rate);
    s.audio_rate = chosen.audio_rate;
    s.pacing_rate = chosen.pacing_rate;
}

// Goes through seconds as a double, because the clock's own duration counts whole ticks and can't
// take a fraction.
Clock::duration scaled(Clock::duration d, double factor) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(d) * factor);
}

// Steps 2 to 25 of the start-up; the error text ends the run.
tl::expected<void, std::string> start(PlayerSession& s) {
    const retro_common::Launch& launch = s.launch;
    auto window = game_window::open(launch.title, launch.monitor);
    if (!window) return tl::unexpected(window.error());
    s.window.emplace(std::move(*window));
    game_window::pump_messages(*s.window);
    // The callback state and the pacing both start from this rate; show_frame later replaces it
    // with a measured one.
    s.refresh_rate = game_window::monitor_refresh_rate(*s.window);
    log::write_line("screen " + std::to_string(s.window->width) + "x" +
                    std::to_string(s.window->height) + " at " + fixed(s.refresh_rate, 3) + " Hz");

    s.info = content::read_core_info(launch.infoDir, launch.core);
    // Checked before the core is loaded, so the player reads which files are missing instead of a
    // failed start.
    if (const auto missing = content::missing_firmware(s.info, launch.systemDir); !missing.empty())
        return tl::unexpected(content::firmware_message(missing, launch.systemDir));

    auto store = core_options::set_paths(core_options::new_store(launch.coreOptions),
                                         launch.configDir, launch.rom);
    // Without the setting the value is -1, which leaves slow_pc false.
    store.slow_pc = setting_number(launch, "vt_speed", -1) >= 0.85;
    // Must exist before the core is bound and the game loaded, since a core calls back for its
    // folders and options, and registers its callbacks, during those steps. The hardware-render
    // hooks below are in place early for the same reason.
    fe::init_state(launch.systemDir, launch.saveDir, launch.core, std::move(store),
                   static_cast<float>(s.refresh_rate));
    fe::apply_crop_overscan(launch.settings);
    fe::use_hardware_render({gl::accept_hw_render, gl::is_active, gl::read_frame});

    auto core = fe::bind_core_symbols(launch.core);
    if (!core) return tl::unexpected(core.error());
    s.core.emplace(std::move(*core));
    log::write_line("core " + s.core->info.library_name + " " + s.core->info.library_version);

    // Needs the bound core's info, so it can't come earlier. The result is kept in the session
    // because a second run-ahead instance loads from the same bytes.
    auto content = content::unpack_archive(launch.rom, s.core->info);
    if (!content) return tl::unexpected(content.error());
    s.content.emplace(std::move(*content));
    fe::restore_disc_index(launch.saveDir, launch.rom);
    if (auto loaded = fe::load_game(*s.core, s.content->path, s.content->data); !loaded)
        return tl::unexpected(loaded.error());
    // A libretro core may be asked for this only once its game is loaded.
    s.core->retro_get_system_av_info(&s.av);
    log::write_line("game " + launch.rom + ": " + describe_av(s.av));
    // A core that draws with OpenGL: its context on a hidden window, current for its calls.
    std::optional<retro_hw_render_callback> hw;
    // Copied out so that the lock is free again while the context is made.
    if (auto state = fe::lock_state()) hw = state->hw_render;
    if (hw) {
        auto made = gl::create_context(*hw, s.av.geometry.max_width, s.av.geometry.max_height,
                                       gl::Platform::Sdl);
        if (!made) return tl::unexpected(made.error());
    }

    s.cheats = cheats::load(launch, *s.core);
    s.saves = saves::open(launch.saveDir, launch.stateDir, launch.rom,
                          setting_number(launch, "autosave_interval", 10));
    // Save memory goes in first and the slot's state after it, as a state brings its own memory
    // contents. A slot that can't be loaded is only logged, and the game starts without it.
    saves::load_memory(*s.saves, *s.core);
    if (launch.slot && !read_state_file(*s.saves, *s.core, *launch.slot))
        log::write_line("couldn't load slot " + std::to_string(*launch.slot));

    auto video = video::create(s.window->handle(), static_cast<std::uint32_t>(s.window->width),
                               static_cast<std::uint32_t>(s.window->height), max_latency(launch));
    if (!video) return tl::unexpected(video.error());
    s.video = std::move(*video);
    apply_picture_settings(s);
    take_geometry(s);
    // The wish is kept apart from mode.vsync, which show_frame switches while the game runs.
    s.vsync_setting = setting_is_true(launch, "video_vsync", true);
    s.video->mode.vsync = s.vsync_setting;
    s.video->mode.variable_refresh = setting_is_true(launch, "vrr_runloop_enable", false);
    // Variable refresh needs presents that may tear; without them the mode falls back to the
    // ordinary pacing.
    if (s.video->mode.variable_refresh && !s.video->mode.tearing_supported) {
        log::write_line("variable refresh asked for, but this screen or driver doesn't allow it");
        s.video->mode.variable_refresh = false;
    }
    if (launch.shader) video::set_shader(*s.video, launch.shader);

    s.audio = audio::AudioOutput::create({setting_number(launch, "audio_latency", 64),
                                          setting_number(launch, "audio_rate_control_delta", 0.005),
                                          setting_number(launch, "audio_volume", 0),
                                          setting_is_true(launch, "audio_sync", true)});
    s.rate_control_delta = setting_number(launch, "audio_rate_control_delta", 0.005);
    s.skew = setting_number(launch, "audio_max_timing_skew", 0.05);
    // Comes after the vsync mode and the skew, which it reads, and before the frame delay, which
    // needs its pacing rate.
    choose_presentation(s);

    s.input.emplace(input::open(launch));

    const runahead::Game game{s.content->path, s.content->data};
    // Made after the slot is loaded, so a second instance starts from that state and not from the
    // game's beginning.
    s.ahead =
        runahead::from_settings(launch, *s.core, game, saves::core_states_deterministic(s.info));
    s.history = rewind::from_settings(launch.settings);
    s.frame_delay = video::FrameDelay::from_settings(launch, s.pacing_rate);
    s.overlay.stats_on = setting_is_true(launch, "vt_frame_stats", false);
    s.speed = speed::Modes::from_settings(launch.settings);
    // Gives the first frame's sleep something to count from.
    s.last_present = Clock::now();
    s.run_unfocused = setting_is_true(launch, "vt_run_unfocused", false);
    s.timing_timer = s.last_present;
    // Sent last, when nothing in the start-up can fail any more; a failure before this point is
    // reported by play as an error instead.
    s.link.send_event(
        Event{Event::Started{s.core->info.library_name, s.av.timing.fps, s.av.timing.sample_rate,
                             s.av.geometry.base_width, s.av.geometry.base_height}});
    return {};
}

// The core back at the real state when run-ahead left it a frame ahead, before anything but
// the next displayed frame uses it.
void settle(PlayerSession& s) {
    if (s.ahead) runahead::settle(*s.ahead, *s.core);
}

// The window's events; "quit" when it was closed.
std::optional<std::string> handle_window_events(PlayerSession& s) {
    for (const auto& event : game_window::pump_messages(*s.window)) {
        if (const auto* resize = std::get_if<game_window::Resize>(&event)) {
            // A size of zero is ignored, as there is nothing to draw into, and so is a resize to
            // the present size.
            if (resize->width != 0 && resize->height != 0 &&
                (resize->width != s.video->back_width || resize->height != s.video->back_height))
                video::resize_buffers(*s.video, resize->width, resize->height);
        } else if (std::holds_alternative<game_window::Close>(event)) {
            // Without this the memory of a frame the player never reached could be saved, since
            // the core may stand ahead of the real one.
            settle(s);
            saves::save_memory(*s.saves, *s.core);
            return "quit";
        } else if (const auto* focus = std::get_if<game_window::Focus>(&event)) {
            s.focused = focus->focused;
        } else if (std::holds_alternative<game_window::AudioDeviceRemoved>(event)) {
            // Only a mark; the loop reopens the device right after the events are handled.
            s.audio->mark_device_changed();
        }
    }
    return std::nullopt;
}

// Steps 7 and 8: the pads and keys, the hot keys and this frame's speed mode; "quit" or a pause
// ends the pass.
enum class InputOutcome { Run, Quit, Paused };
// Fills core_input only when the result is Run. Quit and pause settle run-ahead first, as saving
// the memory and whatever follows a pause need the real state.
InputOutcome take_input(PlayerSession& s, fe::FrameInput& core_input) {
    const input::PadFrame frame = s.input->poll();
    if (frame.quit_held) {
        settle(s);
        saves::save_memory(*s.saves, *s.core);
        return InputOutcome::Quit;
    }
    // A first player's pad that goes missing pauses the game just as the menu button does.
    if (frame.menu_pressed || frame.player1_unplugged) {
        settle(s);
        pause_game(s, s.speed.command);
        return InputOutcome::Paused;
    }
    if (frame.stats_toggled) s.overlay.stats_on = !s.overlay.stats_on;
    // The update learns whether a rewind history exists, so the rewind button can be answered when
    // there is none.
    const auto update = s.speed.update({frame.fast_forward_held, frame.fast_forward_toggled,
                                        frame.slow_motion_held, frame.rewind_held},
                                       s.history.has_value(), s.frames_run, s.av.timing.fps);
    if (update.log_line) log::write_line(*update.log_line);
    if (update.message) show_message(s, *update.message);
    s.video->rewinding = s.speed.rewinding;
    // Asked anew each frame, because a core can change its rotation while it runs.
    s.video->quarter_turns = video::rotation_quarter_turns(s.launch_copy, core_rotation());
    s.overlay.status = update.label;
    const auto mapped = input::apply_analog_dpad(s.input->settings(), frame, fe::analog_read());
    core_input.pad_buttons = mapped.buttons;
    core_input.pad_axes = mapped.axes;
    return InputOutcome::Run;
}

// Steps 9 and 10: the frame-time callback, then the core as the speed mode says.
void run_one_frame(PlayerSession& s, const fe::FrameInput& core_input, Clock::duration period,
                   Clock::time_point start) {
    gl::make_current(); // a hardware core's context; the output takes its own back to present
    // Puts the input into the callback state, where run-ahead reads it, so it has to precede every
    // run below. The core's callback is returned and called from here, outside that function.
    const auto callback = fe::set_frame_input(core_input, s.speed.active);
    if (callback && *callback && (*callback)->callback) {
        const double fps = std::max(s.av.timing.fps, 1.0);
        // The length of one frame in microseconds: 60 fps gives 16666. The rate is held to at
        // least 1, and since a NaN passes through std::max it is caught here.
        const double us = std::isnan(fps) ? 0 : std::min(1e6 / fps, 9.2e18);
        (*callback)->callback(static_cast<retro_usec_t>(us));
    }
    if (s.speed.rewinding) {
        settle(s);
        // Loads an earlier state, and the run after it produces that state's picture. At the end
        // of the history nothing is loaded, and the player is told if the speed mode has something
        // to say.
        if (!rewind::step_back(*s.history, *s.core))
            if (auto told = s.speed.reached_end()) show_message(s, *told);
        s.core->retro_run();
        if (s.ahead) runahead::invalidate(*s.ahead);
    } else if (s.speed.active || s.speed.slow) {
        // Fast and slow frames bypass run-ahead. The core is first brought back to the real frame,
        // and afterwards the kept states are dropped because the core has moved on without them.
        settle(s);
        s.core->retro_run();
        if (s.ahead) runahead::invalidate(*s.ahead);
        if (s.history) rewind::push_state(*s.history, *s.core);
    } else {
        // The core may stay ahead only if nobody touches it before the next frame. A rewind
        // capture would save the future state, and a memory cheat would write into a state that
        // gets thrown away.
        if (s.ahead)
            runahead::run_frame(*s.ahead, *s.core, !s.history && !cheats::writes_memory(s.cheats));
        else
            s.core->retro_run();
        if (s.history) rewind::push_state(*s.history, *s.core);
    }
    cheats::apply_memory_cheats(s.cheats, *s.core); // every frame, whatever the mode
    // Includes the rewind capture and the cheats, so the time run-ahead is judged by covers all
    // the work of the frame.
    const auto took = Clock::now() - start;
    s.stats.record_emulation(took);
    // Frames in other speed modes ran without run-ahead and say nothing about its cost.
    if (s.ahead && !s.speed.active && !s.speed.slow && !s.speed.rewinding)
        runahead::adapt(*s.ahead, *s.core, took, period);
}

// Steps 11 and 12: what the core changed or said during the frame; true when it asked to shut
// down.
bool take_finished_frame(PlayerSession& s) {
    // Gets the current s.av and hands back a new one if the core changed it.
    const auto finished =
        fe::finish_frame(*s.video, *s.audio, {s.speed.active, s.speed.rewinding, s.speed.slow},
                         s.audio_rate, s.speed.slowmotion_ratio, s.av);
    ++s.frames_run;
    // The frame is already counted above, even when there is nothing to take from it.
    if (!finished) return false;
    if (finished->change != fe::FrameChange::None) {
        s.av = finished->av_info;
        take_geometry(s);
        // A change of geometry alone leaves the timing as it was, so the rates are chosen again
        // only for new AV info.
        if (finished->change == fe::FrameChange::AvInfo) choose_presentation(s);
    }
    for (const std::string& text : finished->messages) {
        show_message(s, text);
        s.link.send_event(Event{Event::Toast{text}});
    }
    if (s.ahead) {
        // These stay on the game's own overlay and aren't sent to the interface. Messages from the
        // start-up wait here too, until the first frame that gets this far.
        for (const std::string& text : s.ahead->messages)
            show_message(s, text);
        s.ahead->messages.clear();
    }
    s.input->rumble(finished->rumble);
    return finished->shutdown_requested;
}

overlay::StatsInputs stats_inputs(const PlayerSession& s, Clock::duration period) {
    overlay::StatsInputs in;
    in.times = &s.stats;
    in.period_ms = std::chrono::duration<double, std::milli>(period).count();
    in.fill_level = s.audio->fill_level();
    in.rate_control_delta = s.rate_control_delta;
    in.runahead_description = s.ahead ? runahead::describe(*s.ahead) : "off";
    in.presentation_label = pacing::presentation_label(s.video->mode);
    in.frame_delay_ms = s.frame_delay.current;
    // The newest state is held apart from the differences, so it adds one when present: 3
    // differences and a current state count as 4.
    if (s.history)
        in.rewind =
            overlay::RewindKept{s.history->deltas.size() + (s.history->current.empty() ? 0u : 1u),
                                s.history->granularity};
    in.fps = s.av.timing.fps;
    return in;
}

// Step 13: the overlay's picture when it changed.
void draw_overlay(PlayerSession& s, Clock::duration period) {
    // Sizes are relative to a screen 1080 pixels high, so one of 2160 draws at twice the scale.
    const double scale = static_cast<double>(s.window->height) / 1080.0;
    const auto drawn = s.overlay.stats_on ? s.overlay.draw(stats_inputs(s, period), scale)
                                          : s.overlay.draw({}, scale);
    // A result that is neither a picture nor NothingToShow leaves the overlay already set in
    // place.
    if (const auto* picture = std::get_if<video::OverlayPicture>(&drawn))
        video::set_overlay(*s.video, picture);
    else if (std::holds_alternative<overlay::NothingToShow>(drawn))
        video::set_overlay(*s.video, nullptr);
}

// Step 14: the present, timed for the mode.
void show_frame(PlayerSession& s, Clock::duration period, Clock::time_point started) {
    auto& mode = s.video->mode;
    if (s.speed.active) {
        // With a ratio of 3 at 60 fps each frame gets a third of its 16.7 ms, about 5.6 ms from
        // its start. A ratio of 0 sets no limit.
        if (s.speed.fastforward_ratio > 0)
            pacing::sleep_until(started + scaled(period, 1.0 / s.speed.fastforward_ratio));
        const auto refresh = std::chrono::duration<double>(1.0 / std::max(s.refresh_rate, 1.0));
        // Many more frames run than the screen can show, so at most one is presented per refresh.
        // Vsync is off for that present, since waiting for the screen would hold the game to its
        // rate, and is put back right after.
        if (Clock::now() - s.last_present >= refresh) {
            const bool vsync = mode.vsync;
            mode.vsync = false;
            video::present(*s.video);
            mode.vsync = vsync;
            s.last_present = Clock::now();
        }
        return;
    }
    // Slow motion lengthens the period: a ratio of 2 doubles the time from one present to the
    // next.
    const double stretch = s.speed.slow ? s.speed.slowmotion_ratio : 1.0;
    if (mode.variable_refresh) {
        // Here the game's own period sets the pace, counted from the last present so that time
        // already spent on the frame is taken off.
        pacing::sleep_until(s.last_present + scaled(period, stretch));
    } else if (!s.audio->is_open()) {
        // Nothing else paces a game without sound where the swap doesn't wait for the screen
        // (a virtual X server): the period is slept for, short of a millisecond with vsync.
        const auto margin = mode.vsync ? std::chrono::milliseconds(1) : Clock::duration::zero();
        pacing::sleep_until(s.last_present + scaled(period, stretch) - margin);
    }
    video::present(*s.video);
    s.last_present = Clock::now();
    s.stats.frame_presented(s.last_present);
    // Only at normal speed with plain vsync does the time between presents show the screen's true
    // rate. A measured rate replaces the reported one, and the pacing is chosen again from it.
    if (!s.speed.slow && !s.speed.rewinding && mode.vsync && !mode.variable_refresh)
        if (const auto measured =
                s.measurement.count_present(s.stats, mode.swap_interval, s.refresh_rate)) {
            s.refresh_rate = *measured;
            choose_presentation(s);
        }
}

tl::expected<std::string, std::string> run_play_loop(PlayerSession& s) {
    if (auto started = start(s); !started) return tl::unexpected(started.error());
    for (;;) {
        // Worked out on each pass, because the pacing rate changes with the core's timing and the
        // measured refresh rate. The lower limit of 1 avoids a division by zero.
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / std::max(s.pacing_rate, 1.0)));
        const double period_ms = std::chrono::duration<double, std::milli>(period).count();
        if (auto end = handle_window_events(s)) return *end;
        s.audio->reopen_if_changed();
        const auto commands = s.link.take_commands();
        // Once is enough for the whole batch, since only run_frame moves the core ahead again.
        if (!commands.empty()) settle(s);
        for (const auto& command : commands) {
            log::write_line("<- " + ipc::describe(command));
            if (auto end = handle_command(s, command)) return *end;
        }
        if (s.paused || (!s.focused && !s.run_unfocused)) {
            settle(s);
            // Otherwise the whole pause would count as one very long frame.
            s.stats.forget_last_present();
            if (s.ahead) runahead::invalidate(*s.ahead);
            // The window's events still come every 10 ms; a command ends the wait at once.
            s.link.wait_for_command(std::chrono::milliseconds(10));
            continue;
        }
        // Also holds for the first frame after fast-forward, whose last presents were not timed to
        // the screen.
        const bool skip_waits = s.speed.command || s.previous_active;
        // This wait and the frame delay come before the pads are read, so the input is as fresh as
        // possible when the core runs.
        if (!skip_waits) video::wait_for_latency(*s.video);
        const double delay = s.frame_delay.next_sleep(period_ms, s.stats.emulation_mean_ms(),
                                                      s.stats.is_late(period_ms), skip_waits);
        pacing::sleep_for(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(delay)));

        fe::FrameInput core_input;
        const InputOutcome outcome = take_input(s, core_input);
        if (outcome == InputOutcome::Quit) return std::string("quit");
        // The next pass finds the session paused and waits there; no frame is run or shown in this
        // one.
        if (outcome == InputOutcome::Paused) continue;

        // Taken after the waits, so the measured time holds the work alone.
        const auto started = Clock::now();
        run_one_frame(s, core_input, period, started);
        const bool shutdown = take_finished_frame(s);
        draw_overlay(s, period);
        show_frame(s, period, started);
        if (Clock::now() - s.timing_timer >= std::chrono::seconds(10)) {
            s.timing_timer = Clock::now();
            log::write_line(pacing::timing_line(s.stats, s.audio->fill_level(),
                                                s.frame_delay.current,
                                                s.ahead ? runahead::describe(*s.ahead) : "off"));
        }
        const auto now = Clock::now();
        // An autosave reads the core's memory and needs the real state. Settling only when one is
        // due keeps run-ahead's lead on all other passes, where settling would cost a load and the
        // hidden frames again.
        if (s.saves->interval && now >= s.saves->deadline) settle(s);
        saves::autosave(*s.saves, *s.core, now);
        // The core's last frame has been shown by now. The memory is saved as on a quit, but the
        // reason given is "closed".
        if (shutdown) {
            settle(s);
            saves::save_memory(*s.saves, *s.core);
            return std::string("closed");
        }
        s.previous_active = s.speed.active;
    }
}

} // namespace

int play(const retro_common::Launch& launch) {
    // Lives outside the session's block, so the events below can still be sent when the window,
    // the sound and the core are gone.
    const auto link = ipc::connect(launch.pipe);
    tl::expected<std::string, std::string> outcome;
    {
        PlayerSession session(launch, *link);
        outcome = run_play_loop(session);
    } // released in reverse order, SDL last
    std::string reason;
    if (outcome) {
        reason = *outcome;
    } else {
        log::write_line("error: " + outcome.error());
        // A failed start sends Error and then Ended, while a normal run sends only Ended with its
        // reason. The exit code is 1 after an error and 0 otherwise.
        link->send_event(Event{Event::Error{outcome.error()}});
        reason = "error";
    }
    link->send_event(Event{Event::Ended{reason}});
    return outcome ? 0 : 1;
}

} // namespace vt::retro_player::runloop
