// The game's one borderless window over the interface's monitor (SDL2, made for OpenGL). It
// turns SDL's window events into Resize, Close and Focus for the run loop, keeps the table of
// keys held down by Windows virtual-key code (the key bindings are written in those codes),
// hides the pointer and keeps the screen saver off while it exists. A key pressed since the
// frame last read the table counts as down for that read, even if released already.
//
// Main thread only: the window, the event pump and the key table are touched by the thread that
// opened the window.
#pragma once

#include <tl/expected.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct SDL_Window;

namespace vt::retro_player::game_window {

struct Resize {
    std::uint32_t width = 0; // 0 x 0 while minimised
    std::uint32_t height = 0;
    bool operator==(const Resize&) const = default;
};
struct Close {
    bool operator==(const Close&) const = default;
};
struct Focus {
    bool focused = false;
    bool operator==(const Focus&) const = default;
};
// SDL said an output device went away (the audio output reopens the default one).
struct AudioDeviceRemoved {
    bool operator==(const AudioDeviceRemoved&) const = default;
};
using WindowEvent = std::variant<Resize, Close, Focus, AudioDeviceRemoved>;

class GameWindow {
  public:
    GameWindow(SDL_Window* window, int width, int height);
    ~GameWindow(); // the screen saver back on, the window destroyed
    GameWindow(GameWindow&& other) noexcept;
    GameWindow& operator=(GameWindow&&) = delete;
    GameWindow(const GameWindow&) = delete;

    SDL_Window* handle() const { return window_; }
    int width = 0; // the client size at creation, then that of the last Resize taken
    int height = 0;

  private:
    SDL_Window* window_;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};
// The launch file's monitor (left, top, right, bottom) when right > left and bottom > top,
// else the primary screen.
Rect choose_rect(const std::optional<std::array<std::int32_t, 4>>& monitor, const Rect& primary);

// Starts SDL's video (the caller ends SDL with SDL_Quit after the window and its GL objects are
// gone). "Couldn't open the game's window: <SDL's error>" on failure.
tl::expected<GameWindow, std::string>
open(const std::string& title, const std::optional<std::array<std::int32_t, 4>>& monitor);

// Every window event since the last call, oldest first; the window keeps the last Resize's size.
std::vector<WindowEvent> pump_messages(GameWindow& window);

double monitor_refresh_rate(const GameWindow& window);
// The rate of a mode that reports f whole hertz: 0 and 1 mean 60; 23, 29, 59, 119, 143 and 239
// are the (f + 1) x 1000 / 1001 rates.
double refresh_from_hz(int hz);

void hide(GameWindow& window);
void show(GameWindow& window);

// 1 while the key with that virtual-key code is down.
std::array<std::uint8_t, 256>& keys_down();
// What a frame reads: the keys down now, and every key pressed since the last call as down for
// this one, so a press and release between two frames (a quick tap) is still seen once.
std::array<std::uint8_t, 256> take_keys();
// Every key up and no press pending (the focus went, a pause ended).
void clear_keys();
// The Windows virtual-key code of an SDL scancode; 0 when it has none.
std::uint8_t virtual_key(int sdl_scancode);

} // namespace vt::retro_player::game_window
