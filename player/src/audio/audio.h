// The game's sound and the frame hand-over. finish_frame runs after every retro_run: under the
// callback-state lock it gives the new picture to the video output, the frame's samples to the
// audio output, and takes what the core changed during the frame.
//
// Lock order: the callback-state lock, then the audio queue's lock inside it.
#pragma once

#include "video/video.h"

#include <libretro.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vt::retro_player::audio {

struct AudioSettings {
    double latency_ms = 64;
    double rate_control_delta = 0.005;
    double volume_db = 0;
    bool sync = true;
};

// Interleaved left/right float samples waiting for the device; grows by doubling, never shrinks.
class SampleRing {
  public:
    std::size_t size() const { return size_; }
    void push_back(std::span<const float> values);
    // Up to out.size() values from the front; gives how many were taken.
    std::size_t pop_front(std::span<float> out);
    void drop_front(std::size_t count);
    void clear() { head_ = size_ = 0; }

  private:
    std::vector<float> data_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

// The queue and the device-changed flag, shared with the audio library's thread.
struct AudioShared {
    std::mutex lock;
    SampleRing queue;
    std::atomic<bool> device_changed{false};
};

// The device callback's work for one buffer of `values` values with `channels` per frame: left on
// channel 0, right on 1, zeros elsewhere, silence once the queue is empty.
void fill_device_buffer(AudioShared& shared, std::span<float> values, int channels);
void fill_device_buffer(AudioShared& shared, std::span<std::int16_t> values, int channels);

// The pieces of the push, exposed for the tests.
double clamp_latency(double ms); // [8, 512]; NaN gives 64
float gain_for_db(double db);    // 10^(dB / 20) in single precision
std::uint64_t capacity_frames(double output_rate, double latency_ms);
double resample_ratio(double fill, double delta, double output_rate, double input_rate);
// Frame k with frame n-1-k, each frame keeping its left and right; an odd last value stays.
void reverse_frames(std::span<std::int16_t> samples);

class AudioOutput {
  public:
    // Builds the record and opens the default device; never fails (no device: not open).
    static std::unique_ptr<AudioOutput> create(const AudioSettings& settings);
    // No device at all: a queue with the capacity of a device at output_rate, drained by the
    // caller through drain(); for the tests and the benchmark.
    static std::unique_ptr<AudioOutput> without_device(const AudioSettings& settings,
                                                       double output_rate);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    bool is_open() const { return device_ != 0 || detached_; }
    double fill_level() const; // queued frames / capacity; 0.5 while capacity is 0
    void clear_queue();
    // Set when SDL says the device went away; the next reopen_if_changed reopens.
    void mark_device_changed() { shared_->device_changed = true; }
    void reopen_if_changed();
    // One frame's interleaved samples at input_rate (already reversed when rewinding).
    void push(std::span<const std::int16_t> samples, double input_rate);
    // What the device would play next, as the float device callback gives it.
    void drain(std::span<float> values, int channels) {
        fill_device_buffer(*shared_, values, channels);
    }

    double output_rate() const { return output_rate_; }
    std::uint64_t capacity() const { return capacity_; }
    float gain() const { return gain_; }
    std::size_t queued_samples() const;

  private:
    AudioOutput() = default;
    void open_output();
    void close_device();

    struct Frame {
        float left, right;
    };
    std::uint32_t device_ = 0;
    bool detached_ = false;
    bool subsystem_started_ = false;
    std::vector<Frame> history_;
    double position_ = 0;
    std::vector<float> output_;
    std::shared_ptr<AudioShared> shared_ = std::make_shared<AudioShared>();
    double output_rate_ = 48000;
    std::uint64_t capacity_ = 0;
    double rate_control_delta_ = 0.005;
    double latency_ms_ = 64;
    float gain_ = 1;
    bool audio_sync_ = true;
    struct CallbackData {
        AudioShared* shared;
        int channels;
    };
    std::unique_ptr<CallbackData> callback_data_;
};

} // namespace vt::retro_player::audio

namespace vt::retro_player::frontend {

enum class FrameChange { Geometry, AvInfo, None };

struct FinishedFrame {
    std::vector<std::string> messages;
    retro_system_av_info av_info{};
    FrameChange change = FrameChange::None;
    bool shutdown_requested = false;
    std::array<std::array<std::uint16_t, 2>, 4> rumble{};
};

struct FrameFlags {
    bool fast_forward = false;
    bool rewinding = false;
    bool slow_motion = false;
};

// Nothing while the callback state is absent.
std::optional<FinishedFrame> finish_frame(video::VideoOutput& video, audio::AudioOutput& audio,
                                          const FrameFlags& flags, double input_rate,
                                          double slow_motion_ratio,
                                          const retro_system_av_info& current);

} // namespace vt::retro_player::frontend
