/*
 * Collects the text to lay over the game and turns it into a picture only when that text has
 * changed. A draw drops expired messages, gathers the status, messages and statistics in that
 * order, and compares the joined text with that of the last draw. New text goes to a renderer,
 * made on first need and then kept, which measures the lines, sizes the picture and blends the
 * glyphs in. Without a usable font the messages are still logged and expired, but no picture
 * results.
 */
#include "overlay/overlay.h"

#include "log/log.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace vt::retro_player::overlay {

namespace {

using pacing::fixed;

// The next code point of UTF-8 text; a broken sequence gives U+FFFD and moves one byte on.
char32_t next_code_point(const std::string& s, std::size_t& i) {
    // Needs i < s.size(). Each path moves i on by at least one byte, which is what ends the
    // callers' loops.
    const auto b = static_cast<unsigned char>(s[i]);
    int length = b < 0x80           ? 1
                 : (b >> 5) == 0x6  ? 2
                 : (b >> 4) == 0xE  ? 3
                 : (b >> 3) == 0x1E ? 4
                                    : 0;
    // Length 0 is a byte that can't start a sequence, such as a stray continuation byte; the
    // second test catches text cut off inside a character, before the bytes past its end are read.
    if (length == 0 || i + static_cast<std::size_t>(length) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three
    // or four bytes. For C3 A9 that gives 3, then 3 << 6 | 0x29 = 0xE9.
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((n & 0xC0) != 0x80) {
            // Skipping only the lead byte lets the byte that broke the sequence be read again as a
            // possible start of its own.
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (n & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return c;
}

FT_Face as_face(void* p) {
    return static_cast<FT_Face>(p);
}

} // namespace

std::vector<std::string> stats_lines(const StatsInputs& in) {
    const pacing::FrameStats empty;
    const pacing::FrameStats& t = in.times ? *in.times : empty;
    const double mean = t.frame_mean_ms();
    // With no intervals recorded the mean is 0, and the rate shows as 0 instead of dividing by it.
    const double fps = mean > 0 ? 1000.0 / mean : 0;
    std::vector<std::string> lines;
    lines.push_back(fixed(fps, 2) + " fps   frame " + fixed(mean, 2) + " ms ± " +
                    fixed(t.frame_stddev_ms(), 2));
    const double emulator = t.emulation_mean_ms();
    // The share of the aimed period; with no period to divide by there is no share.
    const double share = in.period_ms > 0 ? emulator / in.period_ms * 100.0 : 0.0;
    lines.push_back("emulator " + fixed(emulator, 2) + " ms (" + fixed(share, 0) +
                    "% of the frame)");
    // A half-full buffer gives exactly 1. With a delta of 0.005 an empty one gives 1.005 and a
    // full one 0.995; the clamp keeps a fill level outside 0 to 1 from going past those ends.
    const double rate =
        1.0 + (1.0 - 2.0 * std::clamp(in.fill_level, 0.0, 1.0)) * in.rate_control_delta;
    lines.push_back("sound buffer " + fixed(in.fill_level * 100.0, 0) + "%   rate ×" +
                    fixed(rate, 4));
    lines.push_back(in.presentation_label + "   lag: " + in.runahead_description);
    if (in.frame_delay_ms > 0)
        lines.push_back("frame delay " + fixed(in.frame_delay_ms, 0) + " ms");
    // Each state stands for granularity frames: 600 states at granularity 2 and 60 fps are 20 s.
    // The divisor is held at 1 or more, so an fps of 0 is harmless here.
    if (in.rewind)
        lines.push_back("rewind: " +
                        fixed(static_cast<double>(in.rewind->states) * in.rewind->granularity /
                                  std::max(in.fps, 1.0),
                              0) +
                        " s kept");
    return lines;
}

FontMetrics metrics_for(double scale) {
    FontMetrics m;
    // 36 px at 1080 lines: read from a sofa across the room.
    m.px = std::max(static_cast<int>(std::round(36.0 * scale)), 12);
    m.line_height = static_cast<int>(static_cast<float>(m.px) * 1.3f);
    m.margin = m.px / 2;
    return m;
}

std::string font_path() {
    const char* names[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
                           "/usr/share/fonts/TTF/DejaVuSansMono-Bold.ttf",
                           "/usr/share/fonts/dejavu/DejaVuSansMono-Bold.ttf",
                           "/usr/local/share/fonts/DejaVuSansMono-Bold.ttf"};
    // The overload taking an error code reports a missing or unreadable path as false instead of
    // throwing; the first match wins.
    std::error_code ec;
    for (const char* name : names)
        if (std::filesystem::is_regular_file(name, ec)) return name;
    return {};
}

Renderer::Renderer() {
    FT_Library library = nullptr;
    // Leaving early keeps face_ null, and render then returns nothing. The library is stored
    // before the face is tried, so the destructor releases it even when no face opens.
    if (FT_Init_FreeType(&library) != 0) return;
    library_ = library;
    const std::string path = font_path();
    FT_Face face = nullptr;
    if (path.empty() || FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        log::write_line("overlay: DejaVu Sans Mono Bold isn't installed; no text over the game");
        return;
    }
    face_ = face;
}

Renderer::~Renderer() {
    // The face goes first: closing the library also destroys its faces, and a later FT_Done_Face
    // would work on freed memory.
    if (face_) FT_Done_Face(as_face(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

std::optional<video::OverlayPicture> Renderer::render(const std::vector<std::string>& lines,
                                                      const FontMetrics& m) {
    if (!face_) return std::nullopt;
    FT_Face face = as_face(face_);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(m.px)) != 0) return std::nullopt;
    // FreeType gives these metrics in 1/64 pixel, so the shift by 6 yields whole pixels.
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);

    // The first pass only adds up advances, because the picture must have its size before any
    // glyph is drawn into it.
    int widest = 0;
    for (const std::string& line : lines) {
        int width = 0;
        for (std::size_t i = 0; i < line.size();) {
            const FT_UInt glyph = FT_Get_Char_Index(face, next_code_point(line, i));
            // Skipping a glyph can't loop forever: next_code_point has already moved i past it.
            if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) continue;
            width += static_cast<int>(face->glyph->advance.x >> 6);
        }
        widest = std::max(widest, width);
    }
    video::OverlayPicture picture;
    picture.width = static_cast<std::uint32_t>(std::max(widest + 2 * m.margin, 1));
    picture.height = static_cast<std::uint32_t>(
        std::max(m.line_height * static_cast<int>(lines.size()) + 2 * m.margin, 1));
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 0);

    for (std::size_t row = 0; row < lines.size(); ++row) {
        const std::string& line = lines[row];
        int pen = m.margin;
        const int baseline = m.margin + static_cast<int>(row) * m.line_height + ascender;
        for (std::size_t i = 0; i < line.size();) {
            const FT_UInt glyph = FT_Get_Char_Index(face, next_code_point(line, i));
            if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            for (unsigned y = 0; y < bitmap.rows; ++y) {
                // bitmap_top counts upwards from the baseline while rows count downwards, hence
                // the subtraction. Glyph parts reaching outside the picture are clipped, here by
                // row and below by column.
                const int py = baseline - slot->bitmap_top + static_cast<int>(y);
                if (py < 0 || py >= static_cast<int>(picture.height)) continue;
                for (unsigned x = 0; x < bitmap.width; ++x) {
                    const int px = pen + slot->bitmap_left + static_cast<int>(x);
                    if (px < 0 || px >= static_cast<int>(picture.width)) continue;
                    // Rows are pitch bytes apart, which can be more than the width; the signed
                    // index type keeps the product right for a negative pitch too.
                    const std::uint32_t value =
                        bitmap.buffer[static_cast<std::ptrdiff_t>(y) * bitmap.pitch + x];
                    std::uint32_t& pixel =
                        picture.pixels[static_cast<std::size_t>(py) * picture.width +
                                       static_cast<std::size_t>(px)];
                    const std::uint32_t was = pixel & 0xFF;
                    // Taking the larger coverage keeps a neighbour's pixels where glyph boxes
                    // overlap; plain assignment would let an empty edge erase them.
                    const std::uint32_t v = std::max(was, value);
                    pixel = v | (v << 8) | (v << 16); // blue, green, red equal; the fourth 0
                }
            }
            pen += static_cast<int>(slot->advance.x >> 6);
        }
    }
    return picture;
}

void Overlay::show(const std::string& text, Clock::time_point now) {
    log::write_line("message: " + text);
    // Removing the earlier copy restarts the message's time and keeps a repeated text from filling
    // all the places.
    std::erase_if(messages_, [&](const auto& m) { return m.first == text; });
    messages_.emplace_back(text, now);
    if (messages_.size() > 3) messages_.pop_front();
}

std::vector<std::string> Overlay::lines(const StatsInputs& stats, Clock::time_point now) {
    // Asking for the lines also removes expired messages for good. Whole seconds are compared, so
    // a message aged 2.9 s counts as 2 and stays. One stamped later than now is kept.
    std::erase_if(messages_, [&](const auto& m) {
        return now >= m.second &&
               std::chrono::duration_cast<std::chrono::seconds>(now - m.second).count() >= 3;
    });
    std::vector<std::string> out;
    if (status) out.push_back(*status);
    for (const auto& m : messages_)
        out.push_back(m.first);
    if (stats_on)
        for (std::string& line : stats_lines(stats))
            out.push_back(std::move(line));
    return out;
}

Drawn Overlay::draw(const StatsInputs& stats, double scale, Clock::time_point now) {
    const std::vector<std::string> shown = lines(stats, now);
    std::string joined;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i) joined += '\n';
        joined += shown[i];
    }
    if (joined == last_drawn_) return Unchanged{};
    // Stored before rendering, so text that couldn't be drawn isn't tried again on each frame;
    // later draws of the same text give Unchanged.
    last_drawn_ = std::move(joined);
    if (shown.empty()) return NothingToShow{};
    // Kept even when it found no font, so the search and its log line aren't repeated.
    if (!renderer_) renderer_ = std::make_unique<Renderer>();
    auto picture = renderer_->render(shown, metrics_for(scale));
    if (!picture) return NothingToShow{};
    return std::move(*picture);
}

} // namespace vt::retro_player::overlay
