#include "subtitles/correlate.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace vt::subsync {
namespace {

// FFTW's planner keeps process-wide tables and is not thread-safe; executing a plan is. Several
// alignments may run side by side on the blocking pool, so making and destroying plans takes
// this lock.
std::mutex& planner_lock() {
    static std::mutex lock;
    return lock;
}

// The smallest length of at least n whose only prime factors are 2, 3, 5 and 7, which FFTW
// transforms fastest.
std::size_t smooth_length(std::size_t n) {
    for (std::size_t m = std::max<std::size_t>(n, 1);; ++m) {
        std::size_t r = m;
        for (std::size_t p : {2, 3, 5, 7})
            while (r % p == 0)
                r /= p;
        if (r == 1) return m;
    }
}

template <class T> struct FftwBuffer {
    T* data = nullptr;
    explicit FftwBuffer(std::size_t n) : data(static_cast<T*>(fftwf_malloc(sizeof(T) * n))) {
        if (!data) throw std::bad_alloc();
    }
    ~FftwBuffer() { fftwf_free(data); }
    FftwBuffer(const FftwBuffer&) = delete;
    FftwBuffer& operator=(const FftwBuffer&) = delete;
};

} // namespace

struct Correlator::Plans {
    std::size_t n;
    FftwBuffer<float> real;
    FftwBuffer<fftwf_complex> spectrum;
    FftwBuffer<fftwf_complex> profile; // the profile's transform, conjugated
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;

    explicit Plans(std::size_t length)
        : n(length), real(length), spectrum(length / 2 + 1), profile(length / 2 + 1) {
        std::lock_guard guard(planner_lock());
        forward = fftwf_plan_dft_r2c_1d(int(n), real.data, spectrum.data, FFTW_ESTIMATE);
        backward = fftwf_plan_dft_c2r_1d(int(n), spectrum.data, real.data, FFTW_ESTIMATE);
        if (!forward || !backward) {
            destroy();
            throw std::runtime_error("no FFTW plan");
        }
    }
    ~Plans() {
        std::lock_guard guard(planner_lock());
        destroy();
    }
    void destroy() {
        if (forward) fftwf_destroy_plan(forward);
        if (backward) fftwf_destroy_plan(backward);
        forward = backward = nullptr;
    }
};

Correlator::Correlator(std::size_t curve_length, std::span<const float> profile)
    : plans_(std::make_unique<Plans>(smooth_length(curve_length))), curve_length_(curve_length),
      profile_length_(profile.size()) {
    Plans& p = *plans_;
    std::fill(p.real.data, p.real.data + p.n, 0.0f);
    std::copy(profile.begin(), profile.end(), p.real.data);
    fftwf_execute(p.forward);
    for (std::size_t i = 0; i < p.n / 2 + 1; ++i) {
        p.profile.data[i][0] = p.spectrum.data[i][0];
        p.profile.data[i][1] = -p.spectrum.data[i][1];
    }
}

Correlator::~Correlator() = default;

std::vector<float> Correlator::correlate(std::span<const float> curve) {
    Plans& p = *plans_;
    const std::size_t used = std::min(curve.size(), curve_length_);
    std::copy(curve.begin(), curve.begin() + std::ptrdiff_t(used), p.real.data);
    std::fill(p.real.data + used, p.real.data + p.n, 0.0f);
    fftwf_execute(p.forward);
    // Correlation is the product with the conjugated spectrum; the inverse is unscaled.
    for (std::size_t i = 0; i < p.n / 2 + 1; ++i) {
        const float ar = p.spectrum.data[i][0], ai = p.spectrum.data[i][1];
        const float br = p.profile.data[i][0], bi = p.profile.data[i][1];
        p.spectrum.data[i][0] = ar * br - ai * bi;
        p.spectrum.data[i][1] = ar * bi + ai * br;
    }
    fftwf_execute(p.backward);
    const std::size_t count =
        curve_length_ >= profile_length_ ? curve_length_ - profile_length_ + 1 : 0;
    std::vector<float> out(count);
    const float scale = 1.0f / float(p.n);
    for (std::size_t k = 0; k < count; ++k)
        out[k] = p.real.data[k] * scale;
    return out;
}

} // namespace vt::subsync
