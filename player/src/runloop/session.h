// What the run loop owns while a game runs, and the command handlers and the pause that work on
// it. Everything here lives on the main thread.
//
// Release order (members go in reverse): the video output and its GL objects, the audio, the
// input (pads closed), the saves, the game window, the rewind and run-ahead state, the content (its
// unpack folder), the core (unloaded, deinitialised, freed), and SDL last.
#pragma once

#include "audio/audio.h"
#include "cheats/cheats.h"
#include "content/core_info.h"
#include "content/game_content.h"
#include "frontend/core.h"
#include "game_window/game_window.h"
#include "gl/gl.h"
#include "input/input.h"
#include "ipc/ipc.h"
#include "overlay/overlay.h"
#include "pacing/pacing.h"
#include "rewind/rewind.h"
#include "runahead/runahead.h"
#include "saves/saves.h"
#include "speed/speed.h"
#include "video/video.h"

#include <libretro.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace vt::retro_player::runloop {

// Ends SDL when the run is over, after everything that used it.
struct SdlGuard {
    SdlGuard() = default;
    SdlGuard(const SdlGuard&) = delete;
    SdlGuard& operator=(const SdlGuard&) = delete;
    ~SdlGuard();
};

struct PlayerSession {
    PlayerSession(const retro_common::Launch& launch, ipc::IpcLink& link)
        : launch(launch), launch_copy(launch), link(link) {}
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;
    // A hardware core frees its OpenGL objects with its context current before the game is
    // unloaded; the context goes only after retro_deinit.
    ~PlayerSession() {
        gl::destroy_for_core();
        ahead.reset();
        history.reset();
        core.reset();
        gl::release();
    }

    const retro_common::Launch& launch; // as read
    retro_common::Launch launch_copy;   // the settings command changes its settings and shader
    ipc::IpcLink& link;

    SdlGuard sdl;
    content::CoreInfo info;
    std::optional<frontend::LibretroCore> core;
    std::optional<content::GameContent> content;
    std::optional<runahead::RunAhead> ahead;
    std::optional<rewind::RewindBuffer> history;
    cheats::PlayerCheats cheats;
    std::optional<game_window::GameWindow> window;
    std::optional<saves::BatterySaves> saves;
    std::optional<input::InputState> input;
    std::unique_ptr<audio::AudioOutput> audio;
    std::unique_ptr<video::VideoOutput> video;
    retro_system_av_info av{};

    bool paused = false;
    bool focused = true;
    bool run_unfocused = false;
    speed::Modes speed;
    bool previous_active = false; // the last frame was fast-forwarded
    overlay::Overlay overlay;

    // Presentation (frame pacing).
    double refresh_rate = 60;
    double pacing_rate = 60;
    double audio_rate = 0;
    double skew = 0.05;
    bool vsync_setting = true;
    double rate_control_delta = 0.005;
    pacing::FrameStats stats;
    pacing::ScreenMeasurement measurement;
    video::FrameDelay frame_delay;
    std::chrono::steady_clock::time_point timing_timer{};
    std::uint64_t frames_run = 0;
    std::chrono::steady_clock::time_point last_present{};
};

// A command from Vantrel; "quit" when it ends the run.
std::optional<std::string> handle_command(PlayerSession& session,
                                          const retro_common::Command& command);
// Stops the sound, writes the pause picture and tells Vantrel "paused"; nothing when already
// paused or when there is no event pipe.
void pause_game(PlayerSession& session, bool fast_forward);
// The rotation the core asked for (0 while the callback state is absent).
std::uint32_t core_rotation();
// The last picture turned by the picture's quarter turns.
saves::Picture capture_rotated(const retro_common::Launch& launch);
// The live video settings of the launch copy into the video output.
void apply_picture_settings(PlayerSession& session);
// A message over the picture (logged "message: …").
void show_message(PlayerSession& session, const std::string& text);

} // namespace vt::retro_player::runloop
