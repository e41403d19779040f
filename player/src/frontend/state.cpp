/*
 * Keeps one process-wide record behind g_lock, with the path init_state, then any number of short
 * locked reads and writes, then drop_state. Callers go through lock_state, which returns the held
 * mutex and the record together, so the lock lasts as long as the returned object. The
 * hardware-render pointer sits outside that record in an atomic, so it can be read with or without
 * the lock and survives drop_state.
 */
#include "frontend/state.h"

#include <atomic>
#include <memory>

namespace vt::retro_player::frontend {

namespace {

// The one process-wide record of the callbacks (they get no context argument).
std::mutex g_lock;
std::unique_ptr<FrontendState> g_state;
std::atomic<const HardwareRender*> g_hardware_render{nullptr};

// "a\0b" gives an empty string, not the "a" a C reader would see.
std::string path_text(std::string_view text) {
    return text.find('\0') == std::string_view::npos ? std::string(text) : std::string();
}

} // namespace

StateLock lock_state() {
    std::unique_lock lock(g_lock);
    FrontendState* state = g_state.get();
    // The mutex stays held even when the record is null.
    return {std::move(lock), state};
}

void init_state(std::string_view system_dir, std::string_view save_dir, std::string_view core_path,
                core_options::CoreOptionStore options, float target_refresh) {
    auto state = std::make_unique<FrontendState>();
    state->system_dir = path_text(system_dir);
    state->save_dir = path_text(save_dir);
    state->core_path = path_text(core_path);
    state->user_name = "Player";
    state->audio_samples.reserve(4096);
    state->options = std::move(options);
    state->target_refresh = target_refresh;
    std::unique_ptr<FrontendState> previous;
    {
        std::lock_guard lock(g_lock);
        // The old record moves out here and is destroyed after the lock is released.
        previous = std::exchange(g_state, std::move(state));
    }
}

void drop_state() {
    // Declared before the lock, so it is destroyed after the unlock.
    std::unique_ptr<FrontendState> previous;
    std::lock_guard lock(g_lock);
    previous = std::move(g_state);
}

bool apply_crop_overscan(const retro_common::TextMap& settings) {
    auto state = lock_state();
    if (!state) return false;
    const auto found = settings.find("video_crop_overscan");
    state->crop_overscan = found == settings.end() || found->second == "true";
    return true;
}

std::optional<std::optional<FrameTimeCallback>> set_frame_input(const FrameInput& input,
                                                                bool fast_forward) {
    auto state = lock_state();
    if (!state) return std::nullopt;
    state->pad_buttons = input.pad_buttons;
    state->pad_axes = input.pad_axes;
    state->frame_ready = false;
    // clear() keeps the capacity reserved in init_state.
    state->audio_samples.clear();
    state->fast_forward = fast_forward;
    return state->frame_time_callback;
}

std::array<bool, 4> analog_read() {
    auto state = lock_state();
    return state ? state->analog_read : std::array<bool, 4>{};
}

std::optional<std::vector<RamRegion>> ram_regions() {
    auto state = lock_state();
    if (!state) return std::nullopt;
    return state->ram_regions;
}

std::vector<RamRegion> collect_ram_regions(const retro_memory_map& map) {
    std::vector<RamRegion> out;
    for (unsigned i = 0; map.descriptors && i < map.num_descriptors; ++i) {
        const auto& d = map.descriptors[i];
        if ((d.flags & RETRO_MEMDESC_SYSTEM_RAM) && d.ptr && d.len) out.push_back({d.ptr, d.len});
    }
    return out;
}

FrameCopy copy_last_frame() {
    auto state = lock_state();
    if (!state) return {};
    // The pixels are copied before the lock is released.
    return {state->frame_pixels, state->frame_width, state->frame_height};
}

void use_hardware_render(const HardwareRender& render) {
    // A static copy keeps the stored pointer valid after the caller's object is gone.
    static const HardwareRender kept = render; // the first call's
    g_hardware_render.store(&kept);
}

const HardwareRender* hardware_render() {
    return g_hardware_render.load();
}

} // namespace vt::retro_player::frontend
