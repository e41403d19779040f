// An audio stretch's bytes, read as "subsync.align" reads the player's WAV files: the mono
// samples, then the speech profile, one 0 or 1 for every 10 ms frame.
#include "fuzz_input.h"

#include "subtitles/audio.h"

using namespace vt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto audio = subsync::read_wav_mono(fuzz::text(data, size));
    if (!audio) return 0;
    const auto profile = subsync::voice_activity(audio->rate, audio->samples);
    const std::size_t frame = audio->rate / 100;
    const std::size_t frames = frame ? (audio->samples.size() + frame - 1) / frame : 0;
    if (profile.size() != frames) fuzz::fail("a profile of the wrong length");
    for (float v : profile)
        if (v != 0.0f && v != 1.0f) fuzz::fail("a profile value other than 0 or 1");
    return 0;
}
