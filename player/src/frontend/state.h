// The one process-wide record that every libretro callback reads and writes, behind one
// non-recursive lock. Absent until init_state; while absent every callback answers false or does
// nothing. No core function may be called while the lock is held: the core may call back into
// a callback that takes it. Readers copy what they need (the disk-control functions, the
// update-display callback), release the lock, and then call the core.
#pragma once

#include "core_options/store.h"

#include <libretro.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::retro_player::frontend {

struct Geometry {
    unsigned base_width = 0;
    unsigned base_height = 0;
    unsigned max_width = 0;
    unsigned max_height = 0;
    float aspect_ratio = 0;
};

struct FrameTimeCallback {
    retro_frame_time_callback_t callback = nullptr;
    retro_usec_t reference = 0;
};

// libretro's order; the last three null when the core used the basic interface.
struct DiskControl {
    retro_set_eject_state_t set_eject_state = nullptr;
    retro_get_eject_state_t get_eject_state = nullptr;
    retro_get_image_index_t get_image_index = nullptr;
    retro_set_image_index_t set_image_index = nullptr;
    retro_get_num_images_t get_num_images = nullptr;
    retro_replace_image_index_t replace_image_index = nullptr;
    retro_add_image_index_t add_image_index = nullptr;
    retro_set_initial_image_t set_initial_image = nullptr;
    retro_get_image_path_t get_image_path = nullptr;
    retro_get_image_label_t get_image_label = nullptr;
};

struct RamRegion {
    void* pointer = nullptr;
    std::size_t length = 0;
    bool operator==(const RamRegion&) const = default;
};

// A software frame as the core handed it, rows packed (the headless probe keeps the last picture
// of a timed run so, and converts only that one).
struct RawFrame {
    std::vector<std::uint8_t> bytes;
    std::uint32_t width = 0, height = 0;
    std::uint32_t pixel_format = RETRO_PIXEL_FORMAT_0RGB1555;
};

// Where a software frame goes instead of the frame copy while set (the headless probe's timed
// run): the core's own buffer, rows `pitch` bytes apart, handed over under the lock and not
// kept; the taker folds it, or copies it (keep_raw_frame), as it needs.
struct RawSink {
    void (*take)(void* context, const std::uint8_t* data, unsigned width, unsigned height,
                 std::size_t pitch, std::uint32_t pixel_format) = nullptr;
    void* context = nullptr;
};

// Where the samples go instead of audio_samples while set (the headless probe's timed run): the
// core's own buffer, interleaved left, right, handed over under the lock and not kept.
struct SampleSink {
    void (*take)(void* context, const std::int16_t* data, std::size_t count) = nullptr;
    void* context = nullptr;
};

struct FrontendState {
    std::optional<retro_system_av_info> pending_av_info;
    std::optional<FrameTimeCallback> frame_time_callback;
    std::optional<DiskControl> disk_control;
    std::vector<std::uint32_t> frame_pixels; // 0xFFRRGGBB, rows packed
    std::vector<std::int16_t> audio_samples; // interleaved left, right
    core_options::CoreOptionStore options;
    std::vector<std::string> messages;
    std::vector<RamRegion> ram_regions;
    std::optional<Geometry> pending_geometry;
    std::optional<retro_hw_render_callback> hw_render;
    // Handed to the core as addresses; they live as long as the record.
    std::string system_dir;
    std::string save_dir;
    std::string core_path;
    std::string user_name;
    std::array<std::uint16_t, 4> pad_buttons{};
    std::array<std::array<std::int16_t, 4>, 4> pad_axes{}; // left x, left y, right x, right y
    std::array<std::array<std::uint16_t, 2>, 4> rumble{};  // strong, weak
    std::array<bool, 4> analog_read{};
    std::uint32_t pixel_format = RETRO_PIXEL_FORMAT_0RGB1555;
    std::uint32_t frame_width = 0;
    std::uint32_t frame_height = 0;
    float target_refresh = 0;
    std::uint32_t av_enable = 3; // bit 0 video, bit 1 audio, bit 3 audio hard-disabled
    std::uint32_t rotation = 0;
    bool frame_ready = false;
    bool shutdown_requested = false;
    bool fast_forward = false;
    bool crop_overscan = true;
    RawSink raw_sink; // while its taker is set, software frames go there, not into frame_pixels
    SampleSink sample_sink; // while its taker is set, samples go there, not into audio_samples
};

// The held lock and the record, null while absent.
class StateLock {
  public:
    StateLock(std::unique_lock<std::mutex> lock, FrontendState* state)
        : lock_(std::move(lock)), state_(state) {}
    explicit operator bool() const { return state_ != nullptr; }
    FrontendState* operator->() const { return state_; }
    FrontendState& operator*() const { return *state_; }

  private:
    std::unique_lock<std::mutex> lock_;
    FrontendState* state_;
};

StateLock lock_state();

// Installs a fresh record in place of the previous one. A path text holding a NUL becomes empty.
void init_state(std::string_view system_dir, std::string_view save_dir, std::string_view core_path,
                core_options::CoreOptionStore options, float target_refresh);
// Back to absent (the end of a run, and tests).
void drop_state();

// "video_crop_overscan": true when absent or exactly "true". Whether the state was present.
bool apply_crop_overscan(const retro_common::TextMap& settings);

// What the run loop hands in before each frame, already mapped through the analog-to-d-pad
// settings.
struct FrameInput {
    std::array<std::uint16_t, 4> pad_buttons{};
    std::array<std::array<std::int16_t, 4>, 4> pad_axes{};
};
// Stores the input, clears frame_ready and the samples; the frame-time callback, or nothing when
// the state is absent (the outer optional) or the core set none.
std::optional<std::optional<FrameTimeCallback>> set_frame_input(const FrameInput& input,
                                                                bool fast_forward);

// Which ports the core read the analog stick of, for the analog-to-d-pad mapping.
std::array<bool, 4> analog_read();

std::optional<std::vector<RamRegion>> ram_regions();
// The system-RAM regions of a memory map: flag RETRO_MEMDESC_SYSTEM_RAM, a pointer and a length.
std::vector<RamRegion> collect_ram_regions(const retro_memory_map& map);

// A raw frame in the frame copy's form (0xFFRRGGBB, rows packed).
void convert_raw_frame(const RawFrame& raw, std::vector<std::uint32_t>& pixels);
// The core's picture, rows `pitch` bytes apart, copied into raw with its rows packed.
void keep_raw_frame(RawFrame& raw, const std::uint8_t* data, unsigned width, unsigned height,
                    std::size_t pitch, std::uint32_t pixel_format);
// Each 16-bit pixel's 0xFFRRGGBB colour for that format; null for XRGB8888.
const std::uint32_t* rgb16_colours(std::uint32_t pixel_format);

struct FrameCopy {
    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
FrameCopy copy_last_frame();

// The OpenGL side of the callbacks (gl::accept_hw_render, gl::is_active, gl::read_frame), handed
// in by the modes that load games: the options probe, which loads none, then starts without the
// OpenGL and window libraries. Until then every hardware-render request is refused. Set once;
// later calls change nothing.
struct HardwareRender {
    bool (*accept)(retro_hw_render_callback& request);
    bool (*is_active)();
    std::pair<std::uint32_t, std::uint32_t> (*read_frame)(std::uint32_t width, std::uint32_t height,
                                                          std::vector<std::uint32_t>& pixels);
};
void use_hardware_render(const HardwareRender& render);
// Null until use_hardware_render.
const HardwareRender* hardware_render();

} // namespace vt::retro_player::frontend
