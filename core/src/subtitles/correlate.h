// Cross-correlation of a long curve with a shorter profile by FFTW's single-precision real
// transforms: out[k] = sum over i of curve[k + i] * profile[i], for every k at which the profile
// fits inside the curve. The profile's transform is made once and serves many curves.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace vt::subsync {

class Correlator {
  public:
    // For curves of curve_length values and this profile (no longer than the curve).
    Correlator(std::size_t curve_length, std::span<const float> profile);
    ~Correlator();
    Correlator(const Correlator&) = delete;
    Correlator& operator=(const Correlator&) = delete;

    // The curve_length - profile length + 1 sums for curve.
    std::vector<float> correlate(std::span<const float> curve);

  private:
    struct Plans;
    std::unique_ptr<Plans> plans_;
    std::size_t curve_length_;
    std::size_t profile_length_;
};

} // namespace vt::subsync
