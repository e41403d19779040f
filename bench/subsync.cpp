// "subsync.align" as the player sends it, against its floor. A two-hour subtitle of 1,500 cues
// comes from a local server; two 150 s stretches (16 kHz mono, 16-bit) of speech-like bursts at
// the cues' times lie in the private run-time folder. A call runs the request task as vt_call
// starts it (download, cue times, both files read and deleted, speech profiles, seven speed
// factors) and is timed until its reply reaches the posting function. The floor: a read() of
// the two WAV files plus a bare single-precision FFTW cross-correlation (both transforms, the
// product, the inverse) of the same cue curves and profiles for the seven factors, with the
// plans made outside the timing. Runs of the two alternate.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "remotes/log.h"
#include "runtime/async.h"
#include "subtitles/audio.h"
#include "subtitles/commands.h"
#include "subtitles/cues.h"
#include "subtitles/timing.h"
#include "support/fake_web.h"
#include "support/scratch.h"

#include <fftw3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace vt;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

std::atomic<long> replied{-1};
Clock::time_point reply_time;
std::string reply_text;

bool poster(std::int64_t, const vt_message* message) {
    if (std::strncmp(message->text, R"({"t":"r","id":)", 14) == 0) {
        reply_time = Clock::now();
        reply_text = message->text;
        replied.store(std::strtol(message->text + 14, nullptr, 10), std::memory_order_release);
    }
    return true;
}

double ms_since(Clock::time_point t, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - t).count();
}

std::string stamp(double t) {
    const long ms = std::lround(t * 1000);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld,%03ld", ms / 3'600'000, ms / 60'000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return buf;
}

std::string le32(std::uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// 16 kHz mono 16-bit: quiet noise, with louder noise while a cue (shown `late` seconds late)
// would be spoken.
std::string stretch_wav(const std::vector<subsync::CueSpan>& cues, double start, double late,
                        std::mt19937& random) {
    const std::size_t rate = 16000, n = 150 * rate;
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::string data(n * 2, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        const double t = start + double(i) / rate;
        bool speaking = false;
        for (const auto& c : cues)
            if (t >= c.start - late && t < c.end - late) {
                speaking = true;
                break;
            }
        const float v = noise(random) * (speaking ? 0.2f : 0.005f);
        const auto s = std::int16_t(std::clamp(v, -1.0f, 1.0f) * 32767);
        std::memcpy(&data[i * 2], &s, 2);
    }
    std::string fmt = std::string("\x01\x00\x01\x00", 4) + le32(rate) + le32(rate * 2) +
                      std::string("\x02\x00\x10\x00", 4);
    std::string body =
        "WAVEfmt " + le32(16) + fmt + "data" + le32(std::uint32_t(data.size())) + data;
    return "RIFF" + le32(std::uint32_t(body.size())) + body;
}

// The cue curve of the search for a stretch: frames of 10 ms from 90 s before it.
std::vector<float> cue_curve(const std::vector<subsync::CueSpan>& cues, double start,
                             std::size_t frames, double factor) {
    const std::size_t length = frames + 18000;
    const double origin = start - 90;
    std::vector<float> curve(length, 0.0f);
    for (const auto& c : cues) {
        const double a = std::floor((c.start * factor - origin) / 0.01);
        const double b = std::ceil((c.end * factor - origin) / 0.01);
        const std::size_t first = std::size_t(std::clamp(a, 0.0, double(length)));
        const std::size_t end = std::size_t(std::clamp(b, 0.0, double(length)));
        for (std::size_t i = first; i < end; ++i)
            curve[i] = 1.0f;
    }
    return curve;
}

// One bare cross-correlation: both signals transformed, multiplied, transformed back.
struct BareCorrelation {
    int n;
    float* real;
    fftwf_complex* a;
    fftwf_complex* b;
    fftwf_plan forward_a, forward_b, backward;
    explicit BareCorrelation(int size) : n(size) {
        real = fftwf_alloc_real(std::size_t(n));
        a = fftwf_alloc_complex(std::size_t(n / 2 + 1));
        b = fftwf_alloc_complex(std::size_t(n / 2 + 1));
        forward_a = fftwf_plan_dft_r2c_1d(n, real, a, FFTW_ESTIMATE);
        forward_b = fftwf_plan_dft_r2c_1d(n, real, b, FFTW_ESTIMATE);
        backward = fftwf_plan_dft_c2r_1d(n, a, real, FFTW_ESTIMATE);
    }
    float run(const std::vector<float>& curve, const std::vector<float>& profile) {
        std::fill(real, real + n, 0.0f);
        std::copy(curve.begin(), curve.end(), real);
        fftwf_execute(forward_a);
        std::fill(real, real + n, 0.0f);
        std::copy(profile.begin(), profile.end(), real);
        fftwf_execute(forward_b);
        for (int i = 0; i < n / 2 + 1; ++i) {
            const float ar = a[i][0], ai = a[i][1], br = b[i][0], bi = -b[i][1];
            a[i][0] = ar * br - ai * bi;
            a[i][1] = ar * bi + ai * br;
        }
        fftwf_execute(backward);
        return real[0];
    }
};

// The smallest length of at least n with no prime factor above 7, as the search uses.
int smooth(int n) {
    for (int m = n;; ++m) {
        int r = m;
        for (int p : {2, 3, 5, 7})
            while (r % p == 0)
                r /= p;
        if (r == 1) return m;
    }
}

std::string read_file(const fs::path& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buffer[1 << 16];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, std::size_t(got));
    ::close(fd);
    return out;
}

} // namespace

// An argument sets the number of runs of each (10), for profiling.
int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    test::ScratchDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const fs::path folder = *remotes::private_runtime_folder();

    // 1,500 cues of 1 to 4 s over two hours.
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> talk(1.0, 4.0), pause(0.6, 3.6);
    std::vector<subsync::CueSpan> cues;
    std::string srt;
    for (double t = 5; cues.size() < 1500;) {
        t += pause(random);
        const double length = talk(random);
        cues.push_back({t, t + length});
        srt += std::to_string(cues.size()) + "\n" + stamp(t) + " --> " + stamp(t + length) +
               "\nA line of the film\n\n";
        t += length;
    }
    test::FakeServer server;
    server.on_get("/film.srt", [&srt](const test::WebRequest&, test::WebAnswer& res) {
        res.set(srt, "application/x-subrip");
    });
    server.start();

    // The speech 1.7 s later than the cues; the stretches where the player takes them.
    const double starts[] = {1800, 4700};
    std::vector<std::string> wavs;
    for (double s : starts)
        wavs.push_back(stretch_wav(cues, s, -1.7, random));
    std::vector<std::vector<float>> profiles;
    for (const auto& w : wavs) {
        const auto audio = subsync::read_wav_mono(w);
        profiles.push_back(subsync::voice_activity(audio->rate, audio->samples));
    }
    std::vector<std::vector<float>> curves;
    for (double factor : subsync::speed_factors)
        for (std::size_t s = 0; s < 2; ++s)
            curves.push_back(cue_curve(cues, starts[s], profiles[s].size(), factor));
    BareCorrelation bare(smooth(int(profiles[0].size()) + 18000));

    auto table = std::make_shared<dispatch::CommandTable>();
    subtitles::register_commands(*table, {});
    const std::shared_ptr<const dispatch::CommandTable> commands = table;
    const dispatch::ProfileIdFn profile = [] { return std::string("default"); };
    bridge::set_poster(&poster);
    bridge::set_port(1);

    std::vector<double> call_ms, floor_ms;
    float sink = 0;
    for (int i = 0; i < runs + 1; ++i) {
        Json stretches = Json::array();
        std::vector<fs::path> paths;
        for (std::size_t s = 0; s < 2; ++s) {
            paths.push_back(folder / ("vantrel-subsync-bench-" + std::to_string(s) + ".wav"));
            test::spit(paths.back(), wavs[s]);
            stretches.push_back({{"start", starts[s]}, {"path", paths.back().string()}});
        }
        const Json args = {{"subtitleUrl", server.base() + "/film.srt"}, {"stretches", stretches}};
        const auto t = Clock::now();
        async::block_on(dispatch::run_call_with(commands, profile, i, "subsync.align", args));
        if (replied.load(std::memory_order_acquire) != i) return 2;
        const double call = ms_since(t, reply_time);
        if (i == 0) std::printf("reply: %s\n", reply_text.c_str());

        for (std::size_t s = 0; s < 2; ++s)
            test::spit(paths[s], wavs[s]);
        const auto f = Clock::now();
        for (const auto& p : paths)
            sink += float(read_file(p).size());
        for (std::size_t k = 0; k < curves.size(); ++k)
            sink += bare.run(curves[k], profiles[k % 2]);
        const double floor = ms_since(f, Clock::now());
        for (const auto& p : paths)
            fs::remove(p);
        if (i == 0) continue; // warm-up
        call_ms.push_back(call);
        floor_ms.push_back(floor);
    }
    std::printf("run  call ms  floor ms  ratio\n");
    for (std::size_t i = 0; i < call_ms.size(); ++i)
        std::printf("%3zu %8.2f %9.2f %6.2f\n", i + 1, call_ms[i], floor_ms[i],
                    call_ms[i] / floor_ms[i]);
    std::sort(call_ms.begin(), call_ms.end());
    std::sort(floor_ms.begin(), floor_ms.end());
    const double call = call_ms[call_ms.size() / 2], floor = floor_ms[floor_ms.size() / 2];
    std::printf("subsync.align, reply received: median %.2f ms\n", call);
    std::printf("floor, read + bare FFTW:      median %.2f ms (%g)\n", floor, double(sink > 0));
    const double ratio = call / floor;
    std::printf("ratio of medians: %.2f (target <= 3.00): %s\n", ratio,
                ratio <= 3.0 ? "met" : "missed");
    bridge::set_poster(nullptr);
    return 0;
}
