/*
 * Hands over one finished frame while holding the callback state: picture, then sound, then the
 * core's changes, moved out so that they are reported once. The lock is still held while
 * audio.push waits for room in the queue.
 */
#include "audio/audio.h"

#include "frontend/state.h"

#include <algorithm>

namespace vt::retro_player::frontend {

std::optional<FinishedFrame> finish_frame(video::VideoOutput& video, audio::AudioOutput& audio,
                                          const FrameFlags& flags, double input_rate,
                                          double slow_motion_ratio,
                                          const retro_system_av_info& current) {
    auto state = lock_state();
    if (!state) return std::nullopt;
    if (state->frame_ready)
        video::upload_frame(video, state->frame_pixels.data(), state->frame_pixels.size(),
                            state->frame_width, state->frame_height);
    if (!flags.fast_forward) {
        auto& samples = state->audio_samples;
        if (flags.rewinding) audio::reverse_frames(samples);
        // A slow-motion ratio of 2 halves the input rate, so the resampler makes twice the output
        // and the sound lasts twice as long.
        const double rate = flags.slow_motion ? input_rate / slow_motion_ratio : input_rate;
        audio.push(samples, rate);
    }
    FinishedFrame out;
    if (state->pending_av_info) {
        out.av_info = *state->pending_av_info;
        out.change = FrameChange::AvInfo;
        state->pending_av_info.reset();
        // AV info carries its own geometry, so a separate pending one is dropped.
        state->pending_geometry.reset();
    } else if (state->pending_geometry) {
        const Geometry& g = *state->pending_geometry;
        out.av_info = current;
        out.av_info.geometry = {g.base_width, g.base_height, g.max_width, g.max_height,
                                g.aspect_ratio};
        out.change = FrameChange::Geometry;
        state->pending_geometry.reset();
    }
    out.messages = std::move(state->messages);
    // A moved-from vector's contents are unspecified; this makes it empty.
    state->messages.clear();
    out.shutdown_requested = state->shutdown_requested;
    out.rumble = state->rumble;
    return out;
}

} // namespace vt::retro_player::frontend
