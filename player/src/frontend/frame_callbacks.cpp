// The per-frame callbacks: video, audio, input, rumble and the core's log.
#include "base/paths.h"
#include "base/text.h"
#include "frontend/callbacks.h"
#include "frontend/state.h"
#include "log/log.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

namespace vt::retro_player::frontend {

namespace {

// Copies the top bits into the new low bits so that the range is filled: 31 gives 248 | 7 = 255
// and 16 gives 128 | 4 = 132. A plain shift would stop at 248.
constexpr std::uint32_t widen5(std::uint32_t x) {
    return (x << 3) | (x >> 2);
}
// The same for six bits: 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130.
constexpr std::uint32_t widen6(std::uint32_t x) {
    return (x << 2) | (x >> 4);
}

void convert_xrgb8888(const std::uint8_t* row, std::uint32_t* out, unsigned width) {
    for (unsigned x = 0; x < width; ++x) {
        std::uint32_t p;
        // memcpy, because the core's rows needn't be aligned for 32-bit reads.
        std::memcpy(&p, row + x * 4, 4);
        // The top byte of XRGB8888 has no meaning, so it is forced to opaque.
        out[x] = p | 0xFF000000u;
    }
}

// Every 16-bit pixel's 32-bit colour, made once: one table load a pixel instead of the shifts
// (the conversion is a quarter of a small core's frame otherwise).
using Table = std::array<std::uint32_t, 65536>;

const Table& rgb565_table() {
    // A static local is built on first use, once, even if two threads arrive together. Pure red,
    // 0xF800, has 31 in its top five bits and becomes 0xFFFF0000.
    static const Table table = [] {
        Table t{};
        for (std::uint32_t p = 0; p < 65536; ++p)
            t[p] = 0xFF000000u | widen5(p >> 11) << 16 | widen6((p >> 5) & 0x3F) << 8 |
                   widen5(p & 0x1F);
        return t;
    }();
    return table;
}

const Table& rgb1555_table() {
    // The masks leave out the unused top bit, so 0x8000 gives the same opaque black as 0.
    static const Table table = [] {
        Table t{};
        for (std::uint32_t p = 0; p < 65536; ++p)
            t[p] = 0xFF000000u | widen5((p >> 10) & 0x1F) << 16 | widen5((p >> 5) & 0x1F) << 8 |
                   widen5(p & 0x1F);
        return t;
    }();
    return table;
}

void convert_16(const Table& table, const std::uint8_t* row, std::uint32_t* out, unsigned width) {
    for (unsigned x = 0; x < width; ++x) {
        std::uint16_t p;
        std::memcpy(&p, row + x * 2, 2);
        // A 16-bit value can't exceed the table's 65536 entries, so no range check is needed.
        out[x] = table[p];
    }
}

} // namespace

// Turns a frame stored by keep_raw_frame into 32-bit colours. It expects rows packed without
// padding, as that function leaves them.
void convert_raw_frame(const RawFrame& raw, std::vector<std::uint32_t>& pixels) {
    pixels.resize(std::size_t(raw.width) * raw.height);
    const bool wide = raw.pixel_format == RETRO_PIXEL_FORMAT_XRGB8888;
    const std::size_t row = std::size_t(raw.width) * (wide ? 4 : 2);
    // With too few bytes for the stated size nothing is converted, though pixels already has its
    // new length.
    if (raw.bytes.size() < row * raw.height) return;
    const Table* table = wide                                            ? nullptr
                         : raw.pixel_format == RETRO_PIXEL_FORMAT_RGB565 ? &rgb565_table()
                                                                         : &rgb1555_table();
    for (std::uint32_t r = 0; r < raw.height; ++r) {
        const std::uint8_t* from = raw.bytes.data() + r * row;
        std::uint32_t* to = pixels.data() + std::size_t(r) * raw.width;
        if (wide)
            convert_xrgb8888(from, to, raw.width);
        else
            convert_16(*table, from, to, raw.width);
    }
}

void keep_raw_frame(RawFrame& raw, const std::uint8_t* data, unsigned width, unsigned height,
                    std::size_t pitch, std::uint32_t pixel_format) {
    const std::size_t row =
        std::size_t(width) * (pixel_format == RETRO_PIXEL_FORMAT_XRGB8888 ? 4 : 2);
    // Drops the padding between rows. For 256 RGB565 pixels with a pitch of 1024, a row is 512
    // bytes, and row 2 is copied from offset 2048 to offset 1024.
    raw.bytes.resize(row * height);
    for (unsigned r = 0; r < height; ++r)
        std::memcpy(raw.bytes.data() + r * row, data + r * pitch, row);
    raw.width = width;
    raw.height = height;
    raw.pixel_format = pixel_format;
}

const std::uint32_t* rgb16_colours(std::uint32_t pixel_format) {
    // Null tells the caller that the pixels are already 32 bits wide and need no table.
    if (pixel_format == RETRO_PIXEL_FORMAT_XRGB8888) return nullptr;
    return (pixel_format == RETRO_PIXEL_FORMAT_RGB565 ? rgb565_table() : rgb1555_table()).data();
}

void note_callback_failure(const char* where) noexcept {
    try {
        std::string what = "unknown exception";
        try {
            // Rethrows the exception being handled to learn its type, so this must be called from
            // a catch block: with no current exception, throw would end the process. The outer
            // catch swallows failures of the logging itself.
            throw;
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        log::write_line(std::string("panic: ") + where + ": " + what);
    } catch (...) {
    }
}

void video_refresh_callback(const void* data, unsigned width, unsigned height,
                            std::size_t pitch) noexcept {
    try {
        auto s = lock_state();
        // Null data means the core repeats its last frame, which GET_CAN_DUPE allows; the stored
        // frame is left as it is. Bit 0 of av_enable turns video on.
        if (!s || width == 0 || height == 0 || !data || !(s->av_enable & 1)) return;
        // This value is a marker, not an address, so it must be caught before data is read as
        // pixels.
        if (data == RETRO_HW_FRAME_BUFFER_VALID) {
            // The core drew into our framebuffer with its context current: read it back, and
            // record the size read, which the framebuffer may have cut.
            const HardwareRender* render = hardware_render();
            if (!render || !render->is_active()) return;
            const auto [w, h] = render->read_frame(width, height, s->frame_pixels);
            if (w == 0 || h == 0) return;
            s->frame_width = w;
            s->frame_height = h;
            s->frame_ready = true;
            return;
        }
        auto* source = static_cast<const std::uint8_t*>(data);
        // A sink gets the core's bytes unconverted, with their pitch and format. frame_pixels
        // isn't touched on this path; only the size and the ready flag are updated.
        if (s->raw_sink.take) {
            s->raw_sink.take(s->raw_sink.context, source, width, height, pitch, s->pixel_format);
            s->frame_width = width;
            s->frame_height = height;
            s->frame_ready = true;
            return;
        }
        s->frame_pixels.resize(std::size_t(width) * height);
        auto* target = s->frame_pixels.data();
        if (s->pixel_format == RETRO_PIXEL_FORMAT_XRGB8888) {
            // The source moves on by pitch in bytes and the target by width in pixels, so row
            // padding isn't carried over.
            for (unsigned r = 0; r < height; ++r)
                convert_xrgb8888(source + r * pitch, target + std::size_t(r) * width, width);
        } else {
            const Table& table =
                s->pixel_format == RETRO_PIXEL_FORMAT_RGB565 ? rgb565_table() : rgb1555_table();
            for (unsigned r = 0; r < height; ++r)
                convert_16(table, source + r * pitch, target + std::size_t(r) * width, width);
        }
        s->frame_width = width;
        s->frame_height = height;
        s->frame_ready = true;
    } catch (...) {
        note_callback_failure("the video callback");
    }
}

void audio_sample_callback(std::int16_t left, std::int16_t right) noexcept {
    try {
        auto s = lock_state();
        // Bit 1 of av_enable turns audio on; without it the sample is dropped.
        if (!s || !(s->av_enable & 2)) return;
        if (s->sample_sink.take) {
            const std::int16_t pair[2] = {left, right};
            // The sink counts single samples, not stereo frames, hence 2 for one pair.
            s->sample_sink.take(s->sample_sink.context, pair, 2);
            return;
        }
        s->audio_samples.push_back(left);
        s->audio_samples.push_back(right);
    } catch (...) {
        note_callback_failure("the audio callback");
    }
}

std::size_t audio_sample_batch_callback(const std::int16_t* data, std::size_t frames) noexcept {
    if (!data) return 0;
    try {
        auto s = lock_state();
        // Reports the frames as taken even though they are dropped, so the core doesn't try to
        // send them again.
        if (!s || !(s->av_enable & 2)) return frames;
        // A frame is a left and a right sample: 735 frames are 1470 values.
        if (s->sample_sink.take)
            s->sample_sink.take(s->sample_sink.context, data, frames * 2);
        else
            s->audio_samples.insert(s->audio_samples.end(), data, data + frames * 2);
    } catch (...) {
        note_callback_failure("the audio batch callback");
    }
    return frames;
}

// Nothing to fetch here: input_state_callback reads the buttons and axes straight from the state.
void input_poll_callback() noexcept {}

std::int16_t input_state_callback(unsigned port, unsigned device, unsigned index,
                                  unsigned id) noexcept {
    try {
        auto s = lock_state();
        if (!s || port > 3) return 0;
        // The mask strips the subclass, so variants of the joypad or analog device are handled
        // like their base type.
        switch (device & RETRO_DEVICE_MASK) {
        case RETRO_DEVICE_JOYPAD:
            // The core asks for all 16 buttons in one call. With button 15 held the result is
            // negative, but its bits are unchanged.
            if (id == RETRO_DEVICE_ID_JOYPAD_MASK)
                return static_cast<std::int16_t>(s->pad_buttons[port]);
            // One button as 0 or 1: with pad_buttons at 0x0100, id 8 gives 1 and id 7 gives 0. The
            // limit on id keeps the shift within the 16 buttons.
            return id < 16 ? static_cast<std::int16_t>((s->pad_buttons[port] >> id) & 1) : 0;
        case RETRO_DEVICE_ANALOG:
            if (index > 1 || id > 1) return 0;
            // Compares the full device number, so only a plain analog read sets the flag and one
            // with a subclass doesn't.
            if (device == RETRO_DEVICE_ANALOG) s->analog_read[port] = true;
            // Two sticks with two axes each: the right stick's Y, index 1 and id 1, is entry 3.
            return s->pad_axes[port][index * 2 + id];
        default:
            return 0;
        }
    } catch (...) {
        note_callback_failure("the input callback");
        return 0;
    }
}

bool set_rumble_state(unsigned port, retro_rumble_effect effect, std::uint16_t strength) noexcept {
    try {
        auto s = lock_state();
        // The strong motor is entry 0 and the weak one entry 1. A port above 3 is ignored, though
        // the core still hears true.
        if (s && port < 4) s->rumble[port][effect == RETRO_RUMBLE_STRONG ? 0 : 1] = strength;
    } catch (...) {
        note_callback_failure("the rumble callback");
    }
    return true;
}

void core_log_printf(retro_log_level level, const char* format, ...) noexcept {
    if (!format) return;
    try {
        std::array<char, 2048> buffer{};
        va_list arguments;
        va_start(arguments, format);
        // vsnprintf returns the length the whole text needs, not what it wrote. A text of 3000
        // characters returns 3000 while the buffer holds 2047 and the final zero, hence the
        // minimum below.
        const int n = std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
        va_end(arguments);
        if (n < 0) return;
        core_log(level, std::string(buffer.data(), std::min<std::size_t>(n, buffer.size() - 1)));
    } catch (...) {
        note_callback_failure("the log callback");
    }
}

void core_log(retro_log_level level, const std::string& text) {
    static constexpr const char* kNames[] = {"debug", "info", "warn", "error"};
    if (level == RETRO_LOG_DEBUG) return;
    // The cast turns a negative level into a large number, so it gets "?" instead of an index
    // outside kNames.
    const char* name = static_cast<unsigned>(level) < 4 ? kNames[level] : "?";
    log::write_line(std::string("core ") + name + ": " + retro_common::text::lossy_utf8(text));
}

std::vector<std::string> disc_labels(retro_get_image_path_t get_image_path,
                                     retro_get_image_label_t get_image_label, unsigned first,
                                     unsigned last) {
    std::vector<std::string> labels;
    for (unsigned index = first; index < last; ++index) {
        std::array<char, 512> buffer{};
        // The size passed is one short of the buffer, so its last byte stays zero and the text
        // ends even if the core fills all it was offered. An empty label counts as none.
        if (get_image_label && get_image_label(index, buffer.data(), buffer.size() - 1) &&
            buffer[0]) {
            labels.push_back(retro_common::text::lossy_utf8(buffer.data()));
            continue;
        }
        // The label call may have left text behind even if it failed, and that must not be taken
        // for a path.
        buffer.fill(0);
        if (get_image_path && get_image_path(index, buffer.data(), buffer.size() - 1) &&
            buffer[0]) {
            const std::string stem =
                retro_common::game_stem(retro_common::text::lossy_utf8(buffer.data()));
            if (!stem.empty()) {
                labels.push_back(stem);
                continue;
            }
        }
        // Widened before adding 1, so the highest unsigned index doesn't wrap to 0; index 0 gives
        // "Disc 1".
        labels.push_back("Disc " + std::to_string(std::uint64_t(index) + 1));
    }
    return labels;
}

} // namespace vt::retro_player::frontend
