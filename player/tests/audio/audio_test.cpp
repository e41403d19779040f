// The sound path: the resampler's rate control, the queue and its trim, the device callback's
// conversions, and SDL's disk driver capturing what the device plays.
#include "../support/logged_folder.h"
#include "audio/audio.h"
#include "log/log.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

namespace {

namespace audio = vt::retro_player::audio;
namespace fs = std::filesystem;

std::vector<std::int16_t> sine(double hz, double rate, std::size_t frames, double amplitude,
                               std::size_t offset = 0) {
    std::vector<std::int16_t> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i + offset) / rate;
        const auto v =
            static_cast<std::int16_t>(amplitude * std::sin(2 * std::numbers::pi * hz * t));
        out[2 * i] = v;
        out[2 * i + 1] = static_cast<std::int16_t>(-v);
    }
    return out;
}

// Frequency of the left channel from the median time between its rising zero crossings (a gap
// of silence, as a busy machine can cause, moves the median little).
double frequency(const std::vector<float>& interleaved, double rate) {
    std::vector<double> crossings;
    for (std::size_t i = 2; i + 1 < interleaved.size(); i += 2) {
        const float a = interleaved[i - 2], b = interleaved[i];
        if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(i / 2) - b / (b - a));
    }
    if (crossings.size() < 3) return 0;
    std::vector<double> periods;
    for (std::size_t i = 1; i < crossings.size(); ++i)
        periods.push_back(crossings[i] - crossings[i - 1]);
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return rate / periods[periods.size() / 2];
}

TEST(AudioRate, RatioTable) {
    struct Case {
        double fill, want;
    };
    for (const Case& c : {Case{0.5, 48000.0 / 32040}, Case{0.0, 1.005 * 48000 / 32040},
                          Case{1.0, 0.995 * 48000 / 32040}, Case{1.7, 0.995 * 48000 / 32040},
                          Case{0.25, 1.0025 * 48000 / 32040}})
        EXPECT_DOUBLE_EQ(audio::resample_ratio(c.fill, 0.005, 48000, 32040), c.want) << c.fill;
}

TEST(AudioRate, SettingsTable) {
    EXPECT_EQ(audio::clamp_latency(2), 8);
    EXPECT_EQ(audio::clamp_latency(1000), 512);
    EXPECT_EQ(audio::clamp_latency(64), 64);
    EXPECT_NEAR(audio::gain_for_db(-6), std::pow(10.0, -0.3), 1e-6);
    EXPECT_FLOAT_EQ(audio::gain_for_db(0), 1.0f);
    EXPECT_EQ(audio::capacity_frames(48000, 64), 3072u);
    EXPECT_EQ(audio::capacity_frames(44100, 12.5), 551u); // 551.25 cut
    EXPECT_EQ(audio::capacity_frames(-1, 64), 0u);
}

TEST(AudioRate, ReversalKeepsEachFramesChannels) {
    std::vector<std::int16_t> s{1, -1, 2, -2, 3, -3};
    audio::reverse_frames(s);
    EXPECT_EQ(s, (std::vector<std::int16_t>{3, -3, 2, -2, 1, -1}));
    std::vector<std::int16_t> odd{1, -1, 2, -2, 9}; // the lone last value stays where it is
    audio::reverse_frames(odd);
    EXPECT_EQ(odd, (std::vector<std::int16_t>{2, -2, 1, -1, 9}));
}

TEST(AudioDevice, CallbackConversions) {
    audio::AudioShared shared;
    const std::vector<float> queued{0.5f, -0.25f, 2.0f, -3.0f, 1.0f, -1.0f};
    shared.queue.push_back(queued);
    std::vector<std::int16_t> s16(8, 77); // four frames, the queue holds three
    audio::fill_device_buffer(shared, std::span(s16), 2);
    // 0.5 x 32767 = 16383.5 truncated; over-range clamps to +-32767; the underrun is silence.
    EXPECT_EQ(s16, (std::vector<std::int16_t>{16383, -8191, 32767, -32767, 32767, -32767, 0, 0}));

    shared.queue.push_back(queued);
    std::vector<float> mono(3, 9.0f);
    audio::fill_device_buffer(shared, std::span(mono), 1); // a frame is one value: the left channel
    EXPECT_EQ(mono, (std::vector<float>{0.5f, 2.0f, 1.0f}));

    shared.queue.push_back(queued);
    std::vector<float> six(13, 9.0f); // two whole frames; the 13th value is left as it was
    audio::fill_device_buffer(shared, std::span(six), 6);
    EXPECT_EQ(six, (std::vector<float>{0.5f, -0.25f, 0, 0, 0, 0, 2.0f, -3.0f, 0, 0, 0, 0, 9.0f}));
}

TEST(AudioDevice, RingWrapsAndGrows) {
    audio::SampleRing ring;
    std::vector<float> chunk(700);
    float next = 0, expect = 0;
    std::vector<float> out(500);
    for (int round = 0; round < 40; ++round) { // head and tail wrap many times, growth in between
        for (float& v : chunk)
            v = next++;
        ring.push_back(chunk);
        const std::size_t got = ring.pop_front(out);
        for (std::size_t i = 0; i < got; ++i)
            ASSERT_EQ(out[i], expect++) << round;
    }
    EXPECT_EQ(ring.size(), 40u * 200u);
}

class AudioPush : public vt::player_test::LoggedFolder {
  protected:
    AudioPush() : LoggedFolder("vt-audio") {}
};

TEST_F(AudioPush, EmptyFramesAndZeroRatesPushNothing) {
    auto out = audio::AudioOutput::without_device({64, 0.005, 0, true}, 48000);
    const auto samples = sine(440, 32040, 534, 8000);
    out->push({}, 32040);
    out->push(samples, 0);
    out->push(samples, -1);
    EXPECT_EQ(out->queued_samples(), 0u);
    EXPECT_DOUBLE_EQ(out->fill_level(), 0.0);
}

TEST_F(AudioPush, FirstPushStartsFromSilenceAndKeepsThePitch) {
    auto out = audio::AudioOutput::without_device({512, 0.005, 0, false}, 48000);
    std::vector<float> played;
    std::vector<float> buffer(1024);
    for (int frame = 0; frame < 60; ++frame) {
        out->push(sine(440, 32040, 534, 16000, static_cast<std::size_t>(frame) * 534), 32040);
        if (frame == 0) {
            ASSERT_GT(out->queued_samples(), 4u);
            std::vector<float> first(4);
            out->drain(first, 2);
            EXPECT_EQ(first[0], 0.0f); // interpolated from the silent frame before the first
            EXPECT_EQ(first[1], 0.0f);
            played.insert(played.end(), first.begin(), first.end());
        }
        while (out->queued_samples() >= buffer.size()) {
            out->drain(buffer, 2);
            played.insert(played.end(), buffer.begin(), buffer.end());
        }
    }
    // An empty queue: 0.5 % more output per input; 440 Hz comes out 0.5 % lower at 48000.
    EXPECT_NEAR(frequency(played, 48000), 440.0 / 1.005, 1.0);
    EXPECT_NEAR(static_cast<double>(played.size()) / 2 / 60, 534 * 1.005 * 48000 / 32040, 2);
}

TEST_F(AudioPush, OddSampleDroppedAndVolumeApplied) {
    auto out = audio::AudioOutput::without_device({512, 0, -6, false}, 32000);
    std::vector<std::int16_t> flat(2 * 400 + 1, 16384);
    flat.back() = -32768;
    out->push(flat, 32000); // ratio 1: the input frames come out as they are
    // The silent frame and 400 frames (the odd value is no frame): 399 interpolation points.
    ASSERT_EQ(out->queued_samples(), 2u * 399u);
    std::vector<float> got(2 * 399);
    out->drain(got, 2);
    EXPECT_EQ(got[0], 0.0f);
    const float want = 0.5f * std::pow(10.0f, -6.0f / 20.0f);
    for (std::size_t i = 2; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want, 1e-6) << i;
}

TEST_F(AudioPush, QueueTrimmedToTwiceTheTargetWithoutSync) {
    auto out = audio::AudioOutput::without_device({64, 0.005, 0, false}, 48000); // 3072 frames
    for (int frame = 0; frame < 30; ++frame)
        out->push(sine(440, 48000, 800, 8000), 48000);
    EXPECT_EQ(out->queued_samples(), 4u * 3072u);
    EXPECT_DOUBLE_EQ(out->fill_level(), 2.0);
}

TEST_F(AudioPush, SyncWaitsAbout80msForAStoppedDevice) {
    auto out = audio::AudioOutput::without_device({8, 0.005, 0, true}, 48000); // 384 frames
    const auto samples = sine(440, 48000, 800, 8000);
    out->push(samples, 48000); // more than the target: this one already waits
    const auto start = std::chrono::steady_clock::now();
    out->push(samples, 48000);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(80));
    EXPECT_LT(waited, std::chrono::milliseconds(200));
    EXPECT_EQ(out->queued_samples(), 4u * 384u);
}

TEST_F(AudioPush, SyncStopsWaitingOnceTheDeviceMakesRoom) {
    auto out = audio::AudioOutput::without_device({64, 0.005, 0, true}, 48000);
    const auto samples = sine(440, 48000, 800, 8000);
    for (int i = 0; i < 4; ++i)
        out->push(samples, 48000); // 3200 frames: above 3072
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<float> buffer(2 * 2048);
        out->drain(buffer, 2);
    });
    const auto start = std::chrono::steady_clock::now();
    out->push(samples, 48000);
    const auto waited = std::chrono::steady_clock::now() - start;
    device.join();
    EXPECT_GE(waited, std::chrono::milliseconds(15));
    EXPECT_LT(waited, std::chrono::milliseconds(75));
}

// SDL's disk driver writes what the device plays to a file, at the device's pace.
TEST_F(AudioPush, DiskDriverPlaysTheToneAtItsPitch) {
    const fs::path file = dir_ / "played.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    {
        auto out = audio::AudioOutput::create({64, 0.005, 0, true});
        ASSERT_TRUE(out->is_open()) << log_text();
        EXPECT_EQ(out->output_rate(), 48000);
        for (int frame = 0; frame < 90; ++frame) // 1.5 s of a 512 Hz tone from a 32768 Hz core
            out->push(sine(512, 32768, 546, 12000, static_cast<std::size_t>(frame) * 546), 32768);
    }
    SDL_Quit();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    EXPECT_NE(log_text().find("audio: 48000 Hz, 2 channels, 64 ms buffer"), std::string::npos)
        << log_text();
    std::ifstream in(file, std::ios::binary);
    std::vector<float> values(fs::file_size(file) / sizeof(float));
    in.read(reinterpret_cast<char*>(values.data()),
            static_cast<std::streamsize>(values.size() * 4));
    ASSERT_GT(values.size(), 2u * 48000u);
    const std::vector<float> middle(values.begin() + 2 * 12000, values.begin() + 2 * 60000);
    EXPECT_NEAR(frequency(middle, 48000), 512, 512 * 0.02);
}

} // namespace
