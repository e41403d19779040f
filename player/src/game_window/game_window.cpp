/*
 * Opens the SDL window and turns SDL's event queue into a list of window events plus two key
 * tables. pump_messages is what fills the tables: g_keys follows each press and release, while
 * g_pressed remembers presses until take_keys merges the two and empties it. A frame therefore
 * pumps first and takes the keys afterwards. The GameWindow object owns the SDL window, and its
 * destructor undoes the screen saver setting made in open.
 */
#include "game_window/game_window.h"

#include <SDL2/SDL.h>

#include <type_traits>

namespace vt::retro_player::game_window {

namespace {

std::array<std::uint8_t, 256> g_keys{};    // down now; main thread only
std::array<std::uint8_t, 256> g_pressed{}; // pressed since the last take_keys; main thread only

} // namespace

GameWindow::GameWindow(SDL_Window* window, int w, int h) : width(w), height(h), window_(window) {}

GameWindow::GameWindow(GameWindow&& other) noexcept
    : width(other.width), height(other.height), window_(other.window_) {
    // Leaves the moved-from object without a window, so its destructor returns early and the
    // window is not destroyed twice.
    other.window_ = nullptr;
}

GameWindow::~GameWindow() {
    if (!window_) return;
    SDL_EnableScreenSaver();
    SDL_DestroyWindow(window_);
}

Rect choose_rect(const std::optional<std::array<std::int32_t, 4>>& monitor, const Rect& primary) {
    if (monitor) {
        const auto [left, top, right, bottom] = *monitor;
        // {-1920, 0, 0, 1080} gives x -1920, y 0, 1920 wide, 1080 high. The subtraction is done in
        // 64 bits because the difference of two 32-bit edges can overflow an int.
        if (right > left && bottom > top)
            return {left, top, static_cast<int>(std::int64_t{right} - left),
                    static_cast<int>(std::int64_t{bottom} - top)};
    }
    return primary;
}

tl::expected<GameWindow, std::string>
open(const std::string& title, const std::optional<std::array<std::int32_t, 4>>& monitor) {
    // Reads SDL's error when called, so it has to run before another SDL call can replace the
    // text.
    const auto failed = [] {
        return tl::unexpected("Couldn't open the game's window: " + std::string(SDL_GetError()));
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return failed();
    SDL_Rect bounds{0, 0, 0, 0};
    // Display 0 is asked even when a monitor was given, so a failure here ends open in both cases.
    if (SDL_GetDisplayBounds(0, &bounds) != 0) return failed();
    const Rect rect = choose_rect(monitor, {bounds.x, bounds.y, bounds.w, bounds.h});
    // SDL reads these attributes while creating an OpenGL window, so they must be set before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), rect.x, rect.y, rect.width, rect.height,
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_OPENGL |
                                              SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_SHOWN);
    if (!window) return failed();
    SDL_RaiseWindow(window);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_DisableScreenSaver();
    // The temporary is moved into the result and gives up its handle, so its destructor leaves the
    // new window alone.
    return GameWindow(window, rect.width, rect.height);
}

std::vector<WindowEvent> pump_messages(GameWindow& window) {
    std::vector<WindowEvent> events;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            events.emplace_back(Close{});
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Code 0 means the key has no virtual-key code, so it is skipped and slot 0 stays
            // unused here.
            if (const std::uint8_t vk = virtual_key(e.key.keysym.scancode)) {
                g_keys[vk] = e.type == SDL_KEYDOWN ? 1 : 0;
                // A release does not clear this mark, which is how a tap shorter than a frame
                // survives until take_keys.
                if (e.type == SDL_KEYDOWN) g_pressed[vk] = 1;
            }
            break;
        case SDL_AUDIODEVICEREMOVED:
            if (!e.adevice.iscapture) events.emplace_back(AudioDeviceRemoved{});
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                events.emplace_back(Resize{static_cast<std::uint32_t>(e.window.data1),
                                           static_cast<std::uint32_t>(e.window.data2)});
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                events.emplace_back(Resize{0, 0});
                break;
            case SDL_WINDOWEVENT_RESTORED: {
                int w = 0, h = 0;
                // The restored event carries no size, and the last Resize may have been 0 x 0, so
                // the window is asked.
                SDL_GetWindowSize(window.handle(), &w, &h);
                events.emplace_back(
                    Resize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)});
                break;
            }
            case SDL_WINDOWEVENT_CLOSE:
                events.emplace_back(Close{});
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                events.emplace_back(Focus{true});
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                clear_keys(); // a key held while switching away must not stick
                events.emplace_back(Focus{false});
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    // Applied oldest first, so the last Resize wins; after a minimise both sizes are 0.
    for (const WindowEvent& event : events)
        if (const auto* resize = std::get_if<Resize>(&event)) {
            window.width = static_cast<int>(resize->width);
            window.height = static_cast<int>(resize->height);
        }
    return events;
}

double refresh_from_hz(int hz) {
    switch (hz) {
    case 0:
    case 1:
        return 60.0;
    case 23:
    case 29:
    case 59:
    case 119:
    case 143:
    case 239:
        // 59 gives 60 x 1000 / 1001, about 59.94, and 23 gives about 23.976. The 1000.0 keeps the
        // division in floating point.
        return (hz + 1) * 1000.0 / 1001.0;
    default:
        return hz;
    }
}

double monitor_refresh_rate(const GameWindow& window) {
    const int display = SDL_GetWindowDisplayIndex(window.handle());
    SDL_DisplayMode mode{};
    // A negative index means SDL found no display; that and a failed mode query both fall back to
    // 60.
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 60.0;
    return refresh_from_hz(mode.refresh_rate);
}

void hide(GameWindow& window) {
    SDL_HideWindow(window.handle());
}

void show(GameWindow& window) {
    SDL_ShowWindow(window.handle());
    SDL_RaiseWindow(window.handle());
}

// A reference to the live table, without the pending presses; what a caller writes here shows up
// in the next take_keys.
std::array<std::uint8_t, 256>& keys_down() {
    return g_keys;
}

std::array<std::uint8_t, 256> take_keys() {
    std::array<std::uint8_t, 256> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = g_keys[i] | g_pressed[i];
    // Only the pending marks go. A tapped key reads 1 once and then 0, while a held key keeps
    // reading 1 from g_keys.
    g_pressed.fill(0);
    return keys;
}

void clear_keys() {
    g_keys.fill(0);
    g_pressed.fill(0);
}

} // namespace vt::retro_player::game_window
