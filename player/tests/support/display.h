// The tests' own X server: Xvfb with GLX (Mesa's llvmpipe) and openbox as the window manager,
// started once per test process on a free display number and ended with it. Only this display is
// touched: DISPLAY is set for the process and the children it starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vt::player_test {

class Display {
  public:
    // The running display, started on first use; 1920 x 1080 x 24.
    static Display& shared();
    const std::string& name() const { return name_; }
    ~Display();

  private:
    Display();
    std::string name_;
    int xvfb_ = -1, openbox_ = -1;
};

// A program's standard output (argument vector, no shell), or nothing when it failed.
std::optional<std::string> run_tool(const std::vector<std::string>& arguments);

struct Screenshot {
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, rows from the top
    int width = 0, height = 0;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};
// The root window's pixels.
Screenshot screenshot();

// The X window id of the first window whose title is `title`, waiting up to `seconds`.
std::optional<std::string> find_window(const std::string& title, double seconds = 10);

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};
std::optional<WindowGeometry> window_geometry(const std::string& id);

// Asks the window manager to activate the window until it reports it as the active one, up to
// `seconds`: a window manager still starting ignores the request (and `xdotool --sync` would
// then wait for ever).
bool activate(const std::string& id, double seconds = 10);

} // namespace vt::player_test
