// WAV files read to mono samples (files from sox and ffmpeg, and our own writer for the odd
// layouts), the speech profile of the samples, and a stretch's file taken and deleted.
#include "subtitles/audio.h"

#include "remotes/log.h"
#include "support/scratch.h"
#include "wav_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vt::subsync {
namespace {

namespace fs = std::filesystem;
using wav::wav_bytes;

// Each generated file is either read with a known rate and sample count or refused, and a case
// without a rate stands for a refusal. 16-bit and 32-bit float samples are accepted; 8-bit and
// 24-bit ones are not.
TEST(SubtitleAudio, FilesFromSoxAndFfmpeg) {
    vt::test::ScratchDir dir;
    struct Case {
        const char* what;
        std::vector<std::string> argv; // the output path is appended
        std::optional<std::uint32_t> rate;
        // Counted after mixing to mono, so channels don't multiply it: 150 s at 48000 gives
        // 7,200,000 for stereo too. It stays 0 in the refused cases, where it is never compared.
        std::size_t samples = 0;
    };
    const Case cases[] = {
        {"16-bit stereo at 48 kHz, 150 s",
         {"sox", "-n", "-b", "16", "-c", "2", "-r", "48000"},
         48000,
         7'200'000},
        {"16-bit at 44.1 kHz", {"sox", "-n", "-b", "16", "-r", "44100"}, 44100, 441'000},
        {"32-bit float at 22.05 kHz",
         {"sox", "-n", "-e", "floating-point", "-b", "32", "-r", "22050"},
         22050,
         220'500},
        {"six channels: an extensible fmt",
         {"sox", "-n", "-b", "16", "-c", "6", "-r", "16000"},
         16000,
         160'000},
        {"24-bit", {"sox", "-n", "-b", "24", "-r", "16000"}, std::nullopt},
        {"8-bit", {"sox", "-n", "-b", "8", "-e", "unsigned-integer", "-r", "16000"}, std::nullopt},
        {"ffmpeg s16 with a LIST chunk",
         {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=300:d=10:r=16000",
          "-metadata", "title=Speech", "-c:a", "pcm_s16le"},
         16000,
         160'000},
        {"ffmpeg f32",
         {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=300:d=10:r=8000",
          "-c:a", "pcm_f32le"},
         8000,
         80'000},
        {"ffmpeg u8",
         {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=300:d=10:r=8000",
          "-c:a", "pcm_u8"},
         std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path file = dir / ("case" + std::to_string(++n) + ".wav");
        auto argv = c.argv;
        // The two tools want their arguments in different orders. ffmpeg takes the output path
        // last, with the tone already given as its input, while sox reads whatever follows the
        // output path as effects, so synth is added after the path.
        const bool sox = argv[0] == "sox";
        argv.push_back(file.string());
        // The length of the tone is picked from the expected count: 7,200,000 samples mean 150 s
        // and anything else 10 s, so 441,000 at 44.1 kHz is 10 s. A new sox case of another length
        // needs a change here as well.
        if (sox)
            argv.insert(argv.end(),
                        {"synth", c.samples == 7'200'000 ? "150" : "10", "sine", "300"});
        ASSERT_EQ(vt::test::run_program(argv, vt::test::Output::quiet), 0) << c.what;
        const auto audio = read_wav_mono(vt::test::slurp(file));
        // Asserted rather than expected, because the lines below dereference c.rate whenever audio
        // was read.
        ASSERT_EQ(audio.has_value(), c.rate.has_value()) << c.what;
        if (!audio) continue;
        EXPECT_EQ(audio->rate, *c.rate) << c.what;
        EXPECT_EQ(audio->samples.size(), c.samples) << c.what;
        // The sine's peak (sox's at full scale, ffmpeg's at an eighth), the channels averaged.
        float peak = 0;
        for (float s : audio->samples)
            peak = std::max(peak, std::abs(s));
        // An eighth is 0.125, so 0.1 lies just under the quieter of the two tones. The upper bound
        // catches channels summed instead of averaged: six full-scale channels would come to about
        // 6.
        EXPECT_GT(peak, 0.1f) << c.what;
        EXPECT_LE(peak, 1.0f) << c.what;
    }
    // 150 s at 48 kHz: 15000 frames of 480 samples.
    EXPECT_EQ(voice_activity(48000, std::vector<float>(7'200'000)).size(), 15000u);
    // Frames of 441 and of 220 samples.
    EXPECT_EQ(voice_activity(44100, std::vector<float>(441 * 150 + 1)).size(), 151u);
    // The frame length is a hundredth of the rate, rounded down: 22050 / 100 gives 220. A
    // remainder still counts as a frame, which is why one sample beyond 441 * 150 made 151 above.
    EXPECT_EQ(voice_activity(22050, std::vector<float>(220 * 150)).size(), 150u);
}

// Files put together chunk by chunk, for layouts the tools don't readily write. The optional third
// argument of wav_bytes replaces the size that the data chunk declares, and a case without samples
// must be refused.
TEST(SubtitleAudio, ChunkLayouts) {
    const std::string fmt16 = wav::fmt_body(2, 8000, 16);
    // Three interleaved left and right pairs: (1000, 3000), (-32768, -32768) and (16384, 0).
    const std::string stereo = wav::samples16({1000, 3000, -32768, -32768, 16384, 0});
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::vector<float>> samples;
    };
    // Each pair averaged, then divided by 32768: the last is (16384 + 0) / 2 = 8192, which gives
    // 0.25. These values are exact in a float, so the vectors can be compared with plain equality.
    const std::vector<float> mean = {2000 / 32768.0f, -1.0f, 0.25f};
    std::string short_file = wav_bytes({{"fmt ", fmt16}, {"data", stereo}});
    // One byte short of 44, the size of a plain WAV header with a 16-byte fmt body.
    short_file.resize(43);
    std::string not_wave = wav_bytes({{"fmt ", fmt16}, {"data", stereo}});
    // Offset 8 is the W of WAVE, after the four bytes of RIFF and the four of the size.
    not_wave[8] = 'X';
    const Case cases[] = {
        {"plain", wav_bytes({{"fmt ", fmt16}, {"data", stereo}}), mean},
        {"LIST before fmt, an odd chunk and its pad",
         wav_bytes({{"LIST", "INFOabc"}, {"junk", "x"}, {"fmt ", fmt16}, {"data", stereo}}), mean},
        {"a later fmt overrides",
         wav_bytes({{"fmt ", wav::fmt_body(1, 1, 32)}, {"fmt ", fmt16}, {"data", stereo}}), mean},
        {"data size 0 runs to the end", wav_bytes({{"fmt ", fmt16}, {"data", stereo}}, 0), mean},
        {"data size past the end runs to the end",
         wav_bytes({{"fmt ", fmt16}, {"data", stereo}}, 1'000'000), mean},
        {"a last partial sample frame is dropped",
         wav_bytes({{"fmt ", fmt16}, {"data", stereo + "\x01\x02\x03"}}), mean},
        {"32 bits are floats whatever the tag",
         wav_bytes(
             {{"fmt ", wav::fmt_body(1, 8000, 32, 1)}, {"data", wav::samples32({0.5f, -0.25f})}}),
         std::vector<float>{0.5f, -0.25f}},
        {"no channels reads as one",
         wav_bytes({{"fmt ", wav::fmt_body(0, 8000, 16)}, {"data", wav::samples16({16384})}}),
         std::vector<float>{0.5f}},
        {"data before fmt: no rate", wav_bytes({{"data", stereo}, {"fmt ", fmt16}}), std::nullopt},
        {"no data chunk", wav_bytes({{"fmt ", fmt16}, {"LIST", "INFO"}}), std::nullopt},
        {"under 44 bytes", short_file, std::nullopt},
        {"not WAVE", not_wave, std::nullopt},
        {"24 bits", wav_bytes({{"fmt ", wav::fmt_body(1, 8000, 24)}, {"data", "abcdef"}}),
         std::nullopt},
        {"rate 0", wav_bytes({{"fmt ", wav::fmt_body(1, 0, 16)}, {"data", stereo}}), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto audio = read_wav_mono(c.bytes);
        ASSERT_EQ(audio.has_value(), c.samples.has_value()) << c.what;
        if (audio) {
            EXPECT_EQ(audio->samples, *c.samples) << c.what;
        }
    }
}

// Frames of 10 samples at 1 kHz: a quiet frame holds one value, a loud one alternates.
std::vector<float> frames(std::size_t count, const std::vector<std::size_t>& loud) {
    // The frames are 10 samples long only if the caller passes rate 1000 to voice_activity. Every
    // index in loud must be below count, since it is used directly as a position in samples.
    std::vector<float> samples(count * 10, 0.01f);
    for (std::size_t f : loud)
        for (std::size_t i = 0; i < 10; ++i)
            samples[f * 10 + i] = i % 2 ? 0.5f : -0.5f;
    return samples;
}

// Gives the indexes of the speech frames, and checks on the way that every other value is exactly
// 0, so a profile with values in between fails the test.
std::vector<std::size_t> ones(const std::vector<float>& profile) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < profile.size(); ++i)
        if (profile[i] == 1.0f) {
            out.push_back(i);
        } else {
            EXPECT_EQ(profile[i], 0.0f);
        }
    return out;
}

// The expected lengths follow from a hundredth of a second a frame: 3 s at 16 kHz make 300 values.
// At rate 99 the division 99 / 100 leaves a frame length of 0, and the profile comes back empty.
TEST(SubtitleAudio, VoiceActivity) {
    // Five speech frames at 10 to 14 make 10 to 15; a lone one at 60 is smoothed away.
    EXPECT_EQ(ones(voice_activity(1000, frames(200, {10, 11, 12, 13, 14, 60}))),
              (std::vector<std::size_t>{10, 11, 12, 13, 14, 15}));
    // Four are not enough.
    EXPECT_TRUE(ones(voice_activity(1000, frames(200, {10, 11, 12, 13}))).empty());
    // Pure silence: every level equal, nothing above the threshold.
    EXPECT_EQ(voice_activity(16000, std::vector<float>(16000 * 3)), std::vector<float>(300, 0.0f));
    // 0.9 s: 90 zeros, loud or not.
    EXPECT_EQ(voice_activity(1000, frames(90, {1, 2, 3, 4, 5, 6})), std::vector<float>(90, 0.0f));
    // Frames of no samples; and a crafted file's NaN neither stops nor breaks the profile.
    EXPECT_TRUE(voice_activity(99, std::vector<float>(500)).empty());
    auto odd = frames(200, {10, 11, 12, 13, 14});
    // Sample 1000 is the first of frame 100, a quiet one far from the loud run. Just the length of
    // the profile is checked here, not which frames count as speech.
    odd[1000] = std::nanf("");
    EXPECT_EQ(voice_activity(1000, odd).size(), 200u);
}

// load_audio_samples consumes its file: it is deleted after a good read and also when its content
// turns out not to be a WAV file, so each path can be loaded once.
TEST(SubtitleAudio, StretchFilesAreTakenThenDeleted) {
    vt::test::ScratchDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // Asked for only after XDG_RUNTIME_DIR points to the scratch folder; otherwise the test files
    // would land in the real run-time folder of whoever runs the test.
    const fs::path folder = *remotes::private_runtime_folder();
    const fs::path good = folder / "good.wav";
    vt::test::spit(good, wav_bytes({{"fmt ", wav::fmt_body(1, 1000, 16)},
                                    {"data", wav::samples16(std::vector<std::int16_t>(2000, 7))}}));
    // Longer than 44 bytes, so it is refused for its content and not for its length.
    const fs::path junk = folder / "junk.wav";
    vt::test::spit(junk, "not a wav file at all, but long enough to be one of forty-four bytes");

    const auto profile = load_audio_samples(AudioStretch{12.5, good.string()});
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->start, 12.5);
    // 2000 samples at 1000 Hz are 2 s, and at 10 samples a frame that makes 200 values.
    EXPECT_EQ(profile->profile.size(), 200u);
    EXPECT_FALSE(fs::exists(good));
    EXPECT_FALSE(load_audio_samples(AudioStretch{0, junk.string()}));
    EXPECT_FALSE(fs::exists(junk));
    EXPECT_FALSE(load_audio_samples(AudioStretch{0, good.string()})); // gone
    ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace vt::subsync
