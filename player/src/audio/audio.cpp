/*
 * Turns the game's 16-bit stereo frames into floats at the device's rate and queues them for SDL,
 * whose callback drains the queue on its own thread. push does the work on the caller's side: it
 * resamples with a cubic spline, carrying history_ and position_ from one call to the next, and
 * nudges the ratio by how full the queue is. The two threads share AudioShared, and its lock
 * guards the queue. open_output sets the rate and capacity push relies on; until a device is open,
 * push drops its samples.
 */
#include "audio/audio.h"

#include "log/log.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

namespace vt::retro_player::audio {

namespace {

// The longest push waits for room, just under 80 ms: a device that stops draining slows the game
// but doesn't hang it.
constexpr auto kSyncWait = std::chrono::nanoseconds(79'999'999);
constexpr auto kSyncPoll = std::chrono::microseconds(500);

std::string format_name(SDL_AudioFormat format) {
    switch (format) {
    case AUDIO_U8:
        return "U8";
    case AUDIO_S8:
        return "S8";
    case AUDIO_U16LSB:
        return "U16LSB";
    case AUDIO_S16LSB:
        return "S16LSB";
    case AUDIO_U16MSB:
        return "U16MSB";
    case AUDIO_S16MSB:
        return "S16MSB";
    case AUDIO_S32LSB:
        return "S32LSB";
    case AUDIO_S32MSB:
        return "S32MSB";
    case AUDIO_F32LSB:
        return "F32LSB";
    case AUDIO_F32MSB:
        return "F32MSB";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(format));
        return text;
    }
    }
}

// Shared by both sample formats. The lock is held for the whole buffer, so a push lands before or
// after it, not in the middle.
template <typename T, typename Convert>
void fill(AudioShared& shared, std::span<T> values, int channels, Convert convert) {
    if (channels <= 0) return;
    const std::size_t c = static_cast<std::size_t>(channels);
    const std::size_t frames = values.size() / c;
    std::lock_guard lock(shared.lock);
    float pair[2];
    for (std::size_t i = 0; i < frames; ++i) {
        float left = 0, right = 0;
        // A frame is taken only when both its values are there, so left and right can't change
        // places; otherwise it is silence.
        if (shared.queue.size() >= 2) {
            shared.queue.pop_front(pair);
            left = pair[0];
            right = pair[1];
        }
        T* frame = values.data() + i * c;
        frame[0] = convert(left);
        // A mono device gets the left channel alone; the right value has still been taken from the
        // queue.
        if (c > 1) frame[1] = convert(right);
        for (std::size_t k = 2; k < c; ++k)
            frame[k] = T{};
    }
}

// Both ends scale by 32767, so -1.0 gives -32767, and the cast drops the fraction: 0.5 gives
// 16383.
std::int16_t to_s16(float v) {
    const float scaled = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

} // namespace

void SampleRing::push_back(std::span<const float> values) {
    if (values.empty()) return;
    if (size_ + values.size() > data_.size()) {
        // Capacity starts at 1024 and doubles until everything fits: 1500 values need 2048.
        std::size_t capacity = std::max<std::size_t>(data_.size(), 1024);
        while (capacity < size_ + values.size())
            capacity *= 2;
        std::vector<float> grown(capacity);
        // The old contents may wrap, so they are copied in queue order, from the head to the end
        // and then the wrapped part, and the head restarts at 0.
        const std::size_t first = std::min(size_, data_.size() - head_);
        std::copy_n(data_.data() + head_, first, grown.data());
        std::copy_n(data_.data(), size_ - first, grown.data() + first);
        data_ = std::move(grown);
        head_ = 0;
    }
    const std::size_t cap = data_.size();
    std::size_t tail = head_ + size_;
    // The head is below the capacity and the size at most equal to it, so one subtraction is
    // enough. With capacity 1024, head 1000 and size 10, a push of 20 puts 14 values at the end
    // and 6 at the start.
    if (tail >= cap) tail -= cap;
    const std::size_t first = std::min(values.size(), cap - tail);
    std::copy_n(values.data(), first, data_.data() + tail);
    std::copy_n(values.data() + first, values.size() - first, data_.data());
    size_ += values.size();
}

std::size_t SampleRing::pop_front(std::span<float> out) {
    const std::size_t n = std::min(out.size(), size_);
    const std::size_t cap = data_.size();
    const std::size_t first = std::min(n, cap - head_);
    std::copy_n(data_.data() + head_, first, out.data());
    std::copy_n(data_.data(), n - first, out.data() + first);
    drop_front(n);
    return n;
}

void SampleRing::drop_front(std::size_t count) {
    count = std::min(count, size_);
    if (count == 0) return;
    head_ += count;
    if (head_ >= data_.size()) head_ -= data_.size();
    size_ -= count;
    // An empty ring restarts at 0, so the next push is less likely to be split in two.
    if (size_ == 0) head_ = 0;
}

void fill_device_buffer(AudioShared& shared, std::span<float> values, int channels) {
    fill(shared, values, channels, [](float v) { return v; });
}

void fill_device_buffer(AudioShared& shared, std::span<std::int16_t> values, int channels) {
    fill(shared, values, channels, to_s16);
}

// std::clamp would let NaN through, so it is caught first.
double clamp_latency(double ms) {
    return std::isnan(ms) ? 64.0 : std::clamp(ms, 8.0, 512.0);
}

float gain_for_db(double db) {
    return std::pow(10.0f, static_cast<float>(db) / 20.0f);
}

std::uint64_t capacity_frames(double output_rate, double latency_ms) {
    const double frames = output_rate * latency_ms / 1000.0;
    // Written as a negation so that NaN gives 0 too. The usual case: 48000 Hz and 64 ms make 3072
    // frames.
    if (!(frames > 0)) return 0;
    // As a double this limit rounds to 2^64, the first value the cast couldn't hold.
    if (frames >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(frames);
}

// Output frames per input frame. With delta 0.005 an empty queue stretches the sound by 1.005, a
// half-full one leaves it alone and a full one shrinks it by 0.995, which pulls the queue towards
// half. A fill above 1 counts as full.
double resample_ratio(double fill, double delta, double output_rate, double input_rate) {
    return (1.0 + delta * (1.0 - 2.0 * std::min(fill, 1.0))) * output_rate / input_rate;
}

void reverse_frames(std::span<std::int16_t> samples) {
    const std::size_t frames = samples.size() / 2;
    // b is one past the frame to swap, so zero frames can't underflow; with three, frames 0 and 2
    // swap and the middle one stays.
    for (std::size_t a = 0, b = frames; a + 1 < b; ++a, --b) {
        std::swap(samples[2 * a], samples[2 * (b - 1)]);
        std::swap(samples[2 * a + 1], samples[2 * (b - 1) + 1]);
    }
}

std::unique_ptr<AudioOutput> AudioOutput::create(const AudioSettings& settings) {
    std::unique_ptr<AudioOutput> out(new AudioOutput());
    out->latency_ms_ = clamp_latency(settings.latency_ms);
    out->rate_control_delta_ = settings.rate_control_delta;
    out->gain_ = gain_for_db(settings.volume_db);
    out->audio_sync_ = settings.sync;
    // Comes after the settings, because open_output sizes the buffer and queue from latency_ms_.
    out->open_output();
    return out;
}

std::unique_ptr<AudioOutput> AudioOutput::without_device(const AudioSettings& settings,
                                                         double output_rate) {
    std::unique_ptr<AudioOutput> out(new AudioOutput());
    out->latency_ms_ = clamp_latency(settings.latency_ms);
    out->rate_control_delta_ = settings.rate_control_delta;
    out->gain_ = gain_for_db(settings.volume_db);
    out->audio_sync_ = settings.sync;
    out->output_rate_ = output_rate;
    out->capacity_ = capacity_frames(output_rate, out->latency_ms_);
    // Makes is_open true without a device, so push accepts samples.
    out->detached_ = true;
    return out;
}

AudioOutput::~AudioOutput() {
    close_device();
    if (subsystem_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::close_device() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_); // the callback has returned for good once this returns
        device_ = 0;
    }
    // The callback reads this record through a raw pointer, so it must outlive the device.
    callback_data_.reset();
}

void AudioOutput::open_output() {
    close_device();
    // Cleared before the opening, so a change reported meanwhile is kept for the next
    // reopen_if_changed.
    shared_->device_changed = false;
    if (!subsystem_started_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            log::write_line("audio: no output device");
            return;
        }
        subsystem_started_ = true;
    }
    SDL_AudioSpec wanted{};
    char* name = nullptr;
    int allowed = 0;
    if (SDL_GetDefaultAudioInfo(&name, &wanted, 0) == 0) {
        SDL_free(name);
        if (wanted.freq <= 0 || wanted.channels == 0) {
            log::write_line("audio: the output device has no usable format");
            return;
        }
        // Only these two formats have a fill_device_buffer overload.
        if (wanted.format != AUDIO_S16SYS && wanted.format != AUDIO_F32SYS) {
            log::write_line("audio: unsupported sample format " + format_name(wanted.format));
            return;
        }
    } else {
        // The driver names no default (dummy, disk): ask for the usual and take what it gives.
        if (SDL_GetNumAudioDevices(0) == 0) {
            log::write_line("audio: no output device");
            return;
        }
        wanted = SDL_AudioSpec{};
        wanted.freq = 48000;
        wanted.channels = 2;
        wanted.format = AUDIO_F32SYS;
        // The format may not change: the callback is chosen below from the format asked for,
        // before the device answers.
        allowed = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
    }
    // SDL's own default buffer is about 46 ms rounded up to a power of two (4096 frames at
    // 48 kHz, 85 ms): longer than the queue, so every buffer would end in silence. Ask for a
    // power of two of at most a quarter of the queue, or the device's smaller default.
    const std::uint64_t queue = capacity_frames(wanted.freq, latency_ms_);
    // At 48 kHz and 64 ms the queue is 3072 frames and a quarter is 768, so this stops at 512. At
    // 8 ms the quarter is 96 and the floor of 128 holds.
    Uint16 samples = 128;
    while (samples < 8192 && samples * 2u <= queue / 4)
        samples = static_cast<Uint16>(samples * 2);
    if (wanted.samples == 0 || wanted.samples > samples) wanted.samples = samples;
    auto data = std::make_unique<CallbackData>(CallbackData{shared_.get(), wanted.channels});
    wanted.userdata = data.get();
    const bool is_float = wanted.format == AUDIO_F32SYS;
    wanted.callback = is_float ? +[](void* user, Uint8* stream, int len) {
        auto* d = static_cast<CallbackData*>(user);
        fill_device_buffer(*d->shared,
                           std::span(reinterpret_cast<float*>(stream),
                                     static_cast<std::size_t>(len) / sizeof(float)),
                           d->channels);
    }
                               : +[](void* user, Uint8* stream, int len) {
                                     auto* d = static_cast<CallbackData*>(user);
                                     fill_device_buffer(
                                         *d->shared,
                                         std::span(reinterpret_cast<std::int16_t*>(stream),
                                                   static_cast<std::size_t>(len) / 2),
                                         d->channels);
                                 };
    SDL_AudioSpec got{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, allowed);
    if (device == 0) {
        log::write_line("audio: couldn't open the output: " + std::string(SDL_GetError()));
        return;
    }
    // SDL opens devices paused, so the real channel count is in place before the callback first
    // reads it.
    data->channels = got.channels;
    output_rate_ = got.freq;
    capacity_ = capacity_frames(output_rate_, latency_ms_);
    device_ = device;
    // Moving the pointer leaves the record at the same address, so the userdata given to SDL stays
    // valid.
    callback_data_ = std::move(data);
    SDL_PauseAudioDevice(device_, 0);
    if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING) {
        log::write_line("audio: couldn't start: " + std::string(SDL_GetError()));
        close_device();
        return;
    }
    log::write_line("audio: " + log::number(output_rate_) + " Hz, " +
                    std::to_string(static_cast<int>(got.channels)) + " channels, " +
                    log::number(latency_ms_) + " ms buffer");
}

void AudioOutput::reopen_if_changed() {
    if (!shared_->device_changed.load()) return;
    log::write_line("audio: output changed, reopening");
    open_output();
}

double AudioOutput::fill_level() const {
    // Half full is the neutral point of resample_ratio, so an unknown capacity means no
    // correction.
    if (capacity_ == 0) return 0.5;
    std::lock_guard lock(shared_->lock);
    return static_cast<double>(shared_->queue.size() / 2) / static_cast<double>(capacity_);
}

std::size_t AudioOutput::queued_samples() const {
    std::lock_guard lock(shared_->lock);
    return shared_->queue.size();
}

void AudioOutput::clear_queue() {
    std::lock_guard lock(shared_->lock);
    shared_->queue.clear();
}

void AudioOutput::push(std::span<const std::int16_t> samples, double rate) {
    // The negated test turns away a NaN rate as well as zero and negative ones.
    if (!(rate > 0) || samples.empty() || !is_open()) return;
    const double fill = fill_level();
    output_.clear();
    // The very first push starts from one silent frame, so the sound begins from zero.
    if (history_.empty()) history_.push_back({0, 0});
    const float scale = gain_ / 32768.0f;
    const std::size_t frames = samples.size() / 2;
    history_.reserve(history_.size() + frames);
    for (std::size_t i = 0; i < frames; ++i)
        history_.push_back({samples[2 * i] * scale, samples[2 * i + 1] * scale});

    // The spline reads two frames past the position, so the last two frames of history wait for
    // the next call.
    if (static_cast<double>(history_.size()) > position_ + 2) {
        const double ratio = resample_ratio(fill, rate_control_delta_, output_rate_, rate);
        // The floor keeps the step finite and positive even if the ratio comes out as zero or
        // less.
        const double step = 1.0 / std::max(ratio, 0.000001);
        const double end = static_cast<double>(history_.size()) - 2;
        output_.reserve(static_cast<std::size_t>((end - position_) / step + 2) * 2);
        const Frame* h = history_.data();
        while (end > position_) {
            const std::size_t t = static_cast<std::size_t>(position_);
            const float f = static_cast<float>(position_ - static_cast<double>(t));
            // At the start of the history there is no earlier frame, so the first one stands in
            // for it.
            const Frame& p0 = h[t == 0 ? 0 : t - 1];
            const Frame& p1 = h[t];
            const Frame& p2 = h[t + 1];
            const Frame& p3 = h[t + 2];
            // A Catmull-Rom cubic in f: it gives b at f = 0 and c at f = 1, with a and d shaping
            // the slope, so neighbouring segments join without a corner.
            const auto spline = [f](float a, float b, float c, float d) {
                return (((1.5f * b - 0.5f * a - 1.5f * c + 0.5f * d) * f +
                         (a - 2.5f * b + 2.0f * c - 0.5f * d)) *
                            f +
                        (0.5f * c - 0.5f * a)) *
                           f +
                       b;
            };
            output_.push_back(spline(p0.left, p1.left, p2.left, p3.left));
            output_.push_back(spline(p0.right, p1.right, p2.right, p3.right));
            position_ += step;
        }
    }
    const std::size_t whole = static_cast<std::size_t>(position_);
    // Keeps one frame before the position as the next call's p0. At position 5.3 four frames go
    // and the position becomes 1.3. The min covers a step so long that it passed the end of the
    // history.
    const std::size_t drop = whole == 0 ? 0 : std::min(whole - 1, history_.size());
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
    position_ -= static_cast<double>(drop);

    const std::uint64_t capacity = capacity_;
    if (audio_sync_) {
        const auto first = std::chrono::steady_clock::now();
        for (;;) {
            {
                // The lock is released before each sleep, or the callback could never make the
                // room this loop waits for.
                std::lock_guard lock(shared_->lock);
                if ((output_.size() + shared_->queue.size()) / 2 <= capacity) break;
            }
            if (std::chrono::steady_clock::now() - first > kSyncWait) break;
            std::this_thread::sleep_for(kSyncPoll);
        }
    }
    std::lock_guard lock(shared_->lock);
    shared_->queue.push_back(output_);
    // Counted in values, not frames: a capacity of 3072 frames keeps 12288 values, or 6144 frames,
    // twice the capacity. The test before it avoids overflow in the multiplication.
    const std::uint64_t keep = capacity > std::numeric_limits<std::uint64_t>::max() / 4
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : capacity * 4;
    // The oldest samples go, so the delay stays bounded when pushes outrun the device.
    if (shared_->queue.size() > keep) shared_->queue.drop_front(shared_->queue.size() - keep);
}

} // namespace vt::retro_player::audio
