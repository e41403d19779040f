// The speech profile of one recorded stretch of a video's audio: its WAV file read (and then
// deleted), decoded to mono samples, and cut into 10 ms frames that are 1 where the audio looks
// like speech and 0 elsewhere, against a threshold taken from the stretch's own quiet and loud
// frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::subsync {

// One stretch as "subsync.align" names it: where in the video it begins, and its WAV file.
struct AudioStretch {
    double start = 0; // seconds
    std::string path;
};

struct StretchProfile {
    double start = 0;
    std::vector<float> profile; // one 0 or 1 per 10 ms
};

struct MonoAudio {
    std::uint32_t rate = 0;
    std::vector<float> samples;
};

// The largest stretch file taken; a larger one is no stretch and is left alone.
inline constexpr std::uintmax_t max_stretch_bytes = 256u << 20;

// RIFF/WAVE with 16-bit integer or 32-bit float samples, any channels and rate; nothing for
// anything else.
std::optional<MonoAudio> read_wav_mono(std::string_view bytes);

// One value per frame of rate / 100 samples: 0 or 1 after the smoothing; all zeros below one
// second.
std::vector<float> voice_activity(std::uint32_t rate, const std::vector<float>& samples);

// The stretch's profile, its file deleted; nothing when it isn't a usable WAV file. Only a
// regular file in the private run-time folder the player writes to is read and deleted: any
// other path is no stretch and stays where it is.
std::optional<StretchProfile> load_audio_samples(const AudioStretch& stretch);

} // namespace vt::subsync
