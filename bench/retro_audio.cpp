// The play mode's sound path: ten minutes of 32,768 Hz stereo pushed in 1/60 s frames through the
// audio output's push (Catmull-Rom resampling with rate control, the float queue) to 48,000 Hz,
// drained by a consumer after every frame as the device would; floor in the same run: an
// SDL_AudioStream converting the same frames from 16-bit 32,768 Hz to 48,000 Hz float, read out
// the same way. Five rounds; target: median at most 1.0 times the floor's. Wall and thread
// processor time are both printed with the 1-minute load average.
//
// `retro_audio --only ours|floor` runs one side once (for callgrind).
#include "audio/audio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <time.h>

namespace {

namespace audio = vt::retro_player::audio;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kInputRate = 32768;
constexpr int kFrames = 60 * 60 * 10; // ten minutes at 60 frames a second

std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

double thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One second of the game's sound: a 440 Hz tone and a slower one, 546 or 547 frames a frame.
struct Source {
    std::vector<std::int16_t> second;
    Source() : second(2 * kInputRate) {
        for (int i = 0; i < kInputRate; ++i) {
            const double t = static_cast<double>(i) / kInputRate;
            second[2 * i] =
                static_cast<std::int16_t>(9000 * std::sin(2 * std::numbers::pi * 440 * t));
            second[2 * i + 1] =
                static_cast<std::int16_t>(9000 * std::sin(2 * std::numbers::pi * 110 * t));
        }
    }
    // The frames of game frame k (k counted within its second).
    std::pair<const std::int16_t*, std::size_t> frame(int k) const {
        const int first = k * kInputRate / 60, next = (k + 1) * kInputRate / 60;
        return {second.data() + 2 * first, static_cast<std::size_t>(2 * (next - first))};
    }
};

struct Timing {
    double wall = 0, cpu = 0;
    std::size_t produced = 0; // output samples read by the consumer
};

Timing ours(const Source& source) {
    auto out = audio::AudioOutput::without_device({64, 0.005, 0, false}, 48000);
    std::vector<float> device(2 * 800);
    Timing t;
    const auto start = Clock::now();
    const double cpu = thread_cpu();
    for (int f = 0; f < kFrames; ++f) {
        const auto [samples, count] = source.frame(f % 60);
        out->push({samples, count}, kInputRate);
        out->drain(device, 2); // 800 frames: 1/60 s at 48,000 Hz
        t.produced += device.size();
    }
    t.cpu = thread_cpu() - cpu;
    t.wall = std::chrono::duration<double>(Clock::now() - start).count();
    return t;
}

Timing floor(const Source& source) {
    SDL_AudioStream* stream =
        SDL_NewAudioStream(AUDIO_S16SYS, 2, kInputRate, AUDIO_F32SYS, 2, 48000);
    if (!stream) {
        std::fprintf(stderr, "SDL_NewAudioStream: %s\n", SDL_GetError());
        std::exit(1);
    }
    std::vector<float> device(2 * 800);
    Timing t;
    const auto start = Clock::now();
    const double cpu = thread_cpu();
    for (int f = 0; f < kFrames; ++f) {
        const auto [samples, count] = source.frame(f % 60);
        SDL_AudioStreamPut(stream, samples, static_cast<int>(count * sizeof(std::int16_t)));
        const int got = SDL_AudioStreamGet(stream, device.data(),
                                           static_cast<int>(device.size() * sizeof(float)));
        t.produced += got > 0 ? static_cast<std::size_t>(got) / sizeof(float) : 0;
    }
    t.cpu = thread_cpu() - cpu;
    t.wall = std::chrono::duration<double>(Clock::now() - start).count();
    SDL_FreeAudioStream(stream);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    const Source source;
    if (argc == 3 && std::strcmp(argv[1], "--only") == 0) {
        const Timing t = std::strcmp(argv[2], "floor") == 0 ? floor(source) : ours(source);
        std::printf("%s: %.3f s wall, %.3f s processor, %zu samples\n", argv[2], t.wall, t.cpu,
                    t.produced);
        return 0;
    }
    std::vector<double> our_wall, floor_wall, our_cpu, floor_cpu;
    for (int round = 0; round < kRounds; ++round) {
        const Timing a = ours(source), b = floor(source);
        our_wall.push_back(a.wall);
        floor_wall.push_back(b.wall);
        our_cpu.push_back(a.cpu);
        floor_cpu.push_back(b.cpu);
        std::printf("round %d: ours %.3f s (%.3f s cpu, %zu samples), SDL_AudioStream %.3f s "
                    "(%.3f s cpu, %zu samples), load %s\n",
                    round + 1, a.wall, a.cpu, a.produced, b.wall, b.cpu, b.produced,
                    load().c_str());
    }
    bool met = true;
    for (const bool cpu : {false, true}) {
        const double a = median(cpu ? our_cpu : our_wall), b = median(cpu ? floor_cpu : floor_wall);
        const double ratio = a / b;
        if (!cpu) met = ratio <= 1.0;
        std::printf("ten minutes of sound, %s: ours %.3f s, SDL_AudioStream %.3f s, ratio %.3f "
                    "(target <= 1.00) %s, load %s\n",
                    cpu ? "processor" : "wall", a, b, ratio, ratio <= 1.0 ? "met" : "MISSED",
                    load().c_str());
    }
    return met ? 0 : 1;
}
