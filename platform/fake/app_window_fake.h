#pragma once
// A desktop for tests: windows and monitors the test sets, and a log of every move, restore and
// activation asked of it. A window that is placed goes where it was put, unless it is `sticky`
// (a game that moves itself back at once). Safe from several threads.

#include "platform/app_window.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::platform {

class FakeDesktop final : public AppWindow {
  public:
    // Two monitors side by side unless the test says otherwise.
    std::vector<Rect> monitors{{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};

    void set_app(std::optional<WindowHandle> window, const Rect& frame = {100, 100, 900, 700}) {
        std::lock_guard guard(lock_);
        app_ = window;
        if (window) app_frame_ = frame;
    }
    // Adds or replaces a listed window.
    void put(const TopWindow& window, bool sticky = false) {
        std::lock_guard guard(lock_);
        std::erase_if(windows_, [&](const TopWindow& w) { return w.handle == window.handle; });
        windows_.push_back(window);
        if (sticky) sticky_.push_back(window.handle);
    }
    void remove(WindowHandle window) {
        std::lock_guard guard(lock_);
        std::erase_if(windows_, [&](const TopWindow& w) { return w.handle == window; });
    }
    std::vector<std::string> log() const {
        std::lock_guard guard(lock_);
        return log_;
    }
    // How many entries of the log start with text.
    std::size_t count(std::string_view text) const {
        std::lock_guard guard(lock_);
        return std::size_t(std::count_if(
            log_.begin(), log_.end(), [&](const std::string& s) { return s.starts_with(text); }));
    }
    std::size_t listings() const {
        std::lock_guard guard(lock_);
        return listings_;
    }

    std::optional<WindowHandle> find() override {
        std::lock_guard guard(lock_);
        return app_;
    }
    std::optional<Rect> monitor() override {
        std::lock_guard guard(lock_);
        if (!app_) return std::nullopt;
        return monitor_of(app_frame_);
    }
    bool raise() override { return app_.has_value(); }
    std::optional<WindowPlace> place_of(WindowHandle window) override {
        std::lock_guard guard(lock_);
        if (app_ && window == *app_) return WindowPlace{app_frame_, monitor_of(app_frame_)};
        const auto* w = find_window(window);
        if (!w) return std::nullopt;
        return WindowPlace{w->frame, monitor_of(w->frame), w->minimised, false};
    }
    bool place(WindowHandle window, const Rect& frame, bool maximised) override {
        std::lock_guard guard(lock_);
        log_.push_back("place " + std::to_string(window) + " " + std::to_string(frame[0]) + "," +
                       std::to_string(frame[1]) + "," + std::to_string(frame[2]) + "," +
                       std::to_string(frame[3]) + (maximised ? " maximised" : ""));
        auto* w = find_window(window);
        if (w && std::find(sticky_.begin(), sticky_.end(), window) == sticky_.end())
            w->frame = frame;
        return true;
    }
    std::vector<TopWindow> top_windows() override {
        std::lock_guard guard(lock_);
        ++listings_;
        return windows_;
    }
    bool restore(WindowHandle window) override {
        std::lock_guard guard(lock_);
        log_.push_back("restore " + std::to_string(window));
        if (auto* w = find_window(window)) w->minimised = false;
        return true;
    }
    bool activate(WindowHandle window) override {
        std::lock_guard guard(lock_);
        log_.push_back("activate " + std::to_string(window));
        return true;
    }

  private:
    TopWindow* find_window(WindowHandle window) {
        for (auto& w : windows_)
            if (w.handle == window) return &w;
        return nullptr;
    }
    // The monitor holding the rectangle's centre, else the first.
    Rect monitor_of(const Rect& r) const {
        const int x = (r[0] + r[2]) / 2, y = (r[1] + r[3]) / 2;
        for (const auto& m : monitors)
            if (x >= m[0] && x < m[2] && y >= m[1] && y < m[3]) return m;
        return monitors.front();
    }

    mutable std::mutex lock_;
    std::optional<WindowHandle> app_;
    Rect app_frame_{};
    std::vector<TopWindow> windows_;
    std::vector<WindowHandle> sticky_;
    std::vector<std::string> log_;
    std::size_t listings_ = 0;
};

} // namespace vt::platform
