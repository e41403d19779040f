/*
 * Turns one recorded WAV stretch into a 0-or-1 speech profile. load_audio_samples takes the file's
 * bytes, read_wav_mono walks the chunks and has decode average the channels, and voice_activity
 * marks the frames. Speech is judged by how much neighbouring samples differ, against a threshold
 * from the same stretch, so a louder recording shifts levels and threshold alike. No state is kept
 * between calls.
 */
#include "subtitles/audio.h"

#include "remotes/private_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vt::subsync {
namespace {

std::uint16_t u16(std::string_view b, std::size_t at) {
    // The uint8_t casts keep a byte of 0x80 or more from sign-extending where char is signed;
    // bytes 34 12 give 0x1234.
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

std::uint32_t u32(std::string_view b, std::size_t at) {
    return std::uint32_t(u16(b, at)) | std::uint32_t(u16(b, at + 2)) << 16;
}

// Bits must be 16 or 32, which read_wav_mono checks first: below 8, run would be zero and the
// division invalid. Bytes after the last whole run are dropped, so 10 bytes of 16-bit stereo (run
// 4) give 2 samples.
std::vector<float> decode(std::string_view data, std::uint16_t channels, std::uint16_t bits) {
    const std::size_t c = channels == 0 ? 1 : channels;
    const std::size_t width = bits / 8;
    const std::size_t run = width * c;
    std::vector<float> out(data.size() / run);
    if (out.empty()) return out; // shorter than one frame: memcpy may not take the empty vector
    const char* p = data.data();
    if (c == 1 && bits == 32) { // the samples as they are
        std::memcpy(out.data(), p, out.size() * 4);
        return out;
    }
    if (c == 1) { // 16-bit mono, the player's own stretches
        for (std::size_t i = 0; i < out.size(); ++i, p += 2) {
            std::int16_t v;
            std::memcpy(&v, p, 2); // little-endian like the file
            out[i] = float(v) / 32768.0f;
        }
        return out;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        float sum = 0;
        for (std::size_t ch = 0; ch < c; ++ch, p += width) {
            if (bits == 16) {
                std::int16_t v;
                std::memcpy(&v, p, 2);
                sum += float(v) / 32768.0f;
            } else {
                float v;
                std::memcpy(&v, p, 4);
                sum += v;
            }
        }
        out[i] = sum / float(c);
    }
    return out;
}

// A total order for the levels, so that a crafted file's NaN can't break the selection.
bool level_less(float a, float b) {
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
}

} // namespace

std::optional<MonoAudio> read_wav_mono(std::string_view b) {
    if (b.size() < 44 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return std::nullopt;
    std::uint16_t channels = 1, bits = 16;
    std::uint32_t rate = 0;
    std::optional<std::string_view> data;
    const std::uint64_t size = b.size();
    std::uint64_t p = 12;
    while (p + 8 <= size) {
        const std::string_view id = b.substr(p, 4);
        const std::uint64_t length = u32(b, p + 4);
        if (id == "data") {
            // A length of zero, or one reaching past the end, takes the rest of the buffer; the
            // 64-bit sum can't wrap.
            const std::uint64_t end = length == 0 || p + 8 + length >= size ? size : p + 8 + length;
            data = b.substr(p + 8, end - (p + 8));
            break;
        }
        // Has to precede "data", which ends the walk: otherwise rate stays 0 and the file is
        // refused.
        if (id == "fmt " && size >= p + 24) {
            channels = u16(b, p + 10);
            rate = u32(b, p + 12);
            bits = u16(b, p + 22);
        }
        // Chunks are padded to an even length: one of 5 bytes moves p by 14.
        p += 8 + length + (length & 1);
    }
    if (!data || (bits != 16 && bits != 32)) return std::nullopt;
    auto samples = decode(*data, channels, bits);
    if (rate == 0) return std::nullopt;
    return MonoAudio{rate, std::move(samples)};
}

std::vector<float> voice_activity(std::uint32_t rate, const std::vector<float>& samples) {
    const std::size_t frame = rate / 100;
    if (frame == 0) return {};
    const std::size_t n = (samples.size() + frame - 1) / frame;
    std::vector<float> levels(n);
    for (std::size_t f = 0; f < n; ++f) {
        const std::size_t from = f * frame;
        const std::size_t to = std::min(samples.size(), from + frame);
        float d = 0;
        for (std::size_t i = from + 1; i < to; ++i) {
            const float step = samples[i] - samples[i - 1];
            d += step * step;
        }
        // The added 1e-10 keeps a silent frame at -10 instead of minus infinity.
        levels[f] = std::log10(d / float(to - from) + 1e-10f);
    }
    if (n < 100) return std::vector<float>(n, 0.0f);

    std::vector<float> sorted = levels;
    const auto at = [&sorted](std::size_t index) {
        // nth_element reorders its input, hence the copy: levels must stay in time order for the
        // running count.
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(index), sorted.end(),
                         level_less);
        return sorted[index];
    };
    const float p20 = at(n / 5);
    const float p95 = at(19 * n / 20);
    // With n = 100 the picks are sorted places 20 and 95; levels of -6 and -2 there give -4.6.
    const float threshold = p20 + 0.35f * (p95 - p20);

    // Frame j is speech when more than 4 of the frames j - 5 to j + 4 are above the threshold.
    std::vector<int> above(n + 1, 0); // running count
    for (std::size_t f = 0; f < n; ++f)
        above[f + 1] = above[f] + (levels[f] > threshold ? 1 : 0);
    std::vector<float> profile(n);
    for (std::size_t j = 0; j < n; ++j) {
        // The window shrinks at the edges but the count needed doesn't: frame 0 sees frames 0 to
        // 4, so all five must be above.
        const std::size_t from = j >= 5 ? j - 5 : 0;
        const std::size_t to = std::min(n, j + 5);
        profile[j] = above[to] - above[from] > 4 ? 1.0f : 0.0f;
    }
    return profile;
}

std::optional<StretchProfile> load_audio_samples(const AudioStretch& stretch) {
    auto bytes = remotes::take_private_file(stretch.path, max_stretch_bytes);
    if (!bytes) return std::nullopt;
    auto audio = read_wav_mono(*bytes);
    if (!audio) return std::nullopt;
    // A rate below 100 gives an empty profile here, not nullopt.
    return StretchProfile{stretch.start, voice_activity(audio->rate, audio->samples)};
}

} // namespace vt::subsync
