// The few lines of text over the picture: messages (at most three, three seconds each), the
// speed-mode status line and, when switched on, the frame statistics. Drawn with FreeType in
// DejaVu Sans Mono Bold into a 32-bit top-down picture, white on black, whose three colour bytes
// are equal and give the text's coverage; the video output shows it inside the picture, a margin
// from its top-left corner.
//
// Main thread only.
#pragma once

#include "pacing/pacing.h"
#include "video/video.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vt::retro_player::overlay {

using Clock = std::chrono::steady_clock;

struct RewindKept {
    std::uint64_t states = 0;
    std::uint32_t granularity = 1;
};

// What the statistics lines are made of.
struct StatsInputs {
    const pacing::FrameStats* times = nullptr; // none: empty windows
    double period_ms = 0;
    double fill_level = 0;
    double rate_control_delta = 0.005;
    std::string runahead_description;
    std::string presentation_label;
    double frame_delay_ms = 0;
    std::optional<RewindKept> rewind;
    double fps = 60;
};

std::vector<std::string> stats_lines(const StatsInputs& inputs);

struct FontMetrics {
    int px = 0;          // character height
    int line_height = 0; // px x 1.3 in single precision, cut
    int margin = 0;      // px / 2, cut
};
// The window's client height / 1080 as the scale.
FontMetrics metrics_for(double scale);

struct Unchanged {};
struct NothingToShow {};
using Drawn = std::variant<Unchanged, NothingToShow, video::OverlayPicture>;

// FreeType and the face; a face that can't be loaded draws nothing (logged once).
class Renderer {
  public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    bool usable() const { return face_ != nullptr; }
    // Nothing when the face is missing or a line can't be drawn.
    std::optional<video::OverlayPicture> render(const std::vector<std::string>& lines,
                                                const FontMetrics& metrics);

  private:
    void* library_ = nullptr; // FT_Library
    void* face_ = nullptr;    // FT_Face
};

// The font file: DejaVu Sans Mono Bold where Debian puts it, else as fontconfig would find it
// in the usual font folders; empty when there is none.
std::string font_path();

class Overlay {
  public:
    explicit Overlay(bool stats_on = false) : stats_on(stats_on) {}
    // Logs "message: <text>"; the same text moves to the end; at most three are kept.
    void show(const std::string& text, Clock::time_point now = Clock::now());
    Drawn draw(const StatsInputs& stats, double scale, Clock::time_point now = Clock::now());
    // The lines draw() would show now (after the expiry).
    std::vector<std::string> lines(const StatsInputs& stats, Clock::time_point now);
    const std::deque<std::pair<std::string, Clock::time_point>>& messages() const {
        return messages_;
    }

    std::optional<std::string> status;
    bool stats_on = false;

  private:
    std::deque<std::pair<std::string, Clock::time_point>> messages_;
    std::string last_drawn_;
    std::unique_ptr<Renderer> renderer_;
};

} // namespace vt::retro_player::overlay
