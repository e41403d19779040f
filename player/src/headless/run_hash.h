// The run hash's fold of one block (a picture's bytes as the core drew them, or a frame's
// samples): FNV-1a over the bytes read as 64-bit words, dealt in turn to four lanes so that four
// multiplies are in flight instead of one long chain (a value at a time it was a tenth of a small
// core's frame), then the lanes and the byte count folded into the running hash. A block may be
// fed in pieces (a picture's rows, straight from the core's buffer): the words are those of the
// pieces laid end to end. `mask` is or-ed into every word (the unused byte of 32-bit pixels).
#pragma once

#include "headless/probe.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vt::retro_player::headless {

class BlockFold {
  public:
    explicit BlockFold(std::uint64_t mask = 0) : mask_(mask) {}

    void add(const void* data, std::size_t size) {
        const auto* in = static_cast<const std::uint8_t*>(data);
        size_ += size;
        if (carried_ > 0) {
            const std::size_t take = std::min(kGroup - carried_, size);
            std::memcpy(carry_ + carried_, in, take);
            carried_ += take;
            in += take;
            size -= take;
            if (carried_ < kGroup) return;
            group(carry_);
            carried_ = 0;
        }
        for (; size >= kGroup; in += kGroup, size -= kGroup)
            group(in);
        std::memcpy(carry_, in, size);
        carried_ = size;
    }

    // The block folded into hash: the last words (the final one zero-filled), then the lanes and
    // the byte count.
    std::uint64_t into(std::uint64_t hash) const {
        std::uint64_t lane[4] = {lane_[0], lane_[1], lane_[2], lane_[3]};
        for (std::size_t i = 0, k = 0; i < carried_; i += 8, ++k) {
            std::uint64_t w = 0;
            std::memcpy(&w, carry_ + i, std::min<std::size_t>(8, carried_ - i));
            lane[k] = fnv_fold(lane[k], w | mask_);
        }
        for (const std::uint64_t l : lane)
            hash = fnv_fold(hash, l);
        return fnv_fold(hash, size_);
    }

  private:
    static constexpr std::size_t kGroup = 32; // a word for each lane

    void group(const std::uint8_t* in) {
        for (int k = 0; k < 4; ++k) {
            std::uint64_t w;
            std::memcpy(&w, in + 8 * k, 8);
            lane_[k] = fnv_fold(lane_[k], w | mask_);
        }
    }

    std::uint64_t lane_[4] = {fnv_fold(kFnvBasis, 0), fnv_fold(kFnvBasis, 1),
                              fnv_fold(kFnvBasis, 2), fnv_fold(kFnvBasis, 3)};
    std::uint64_t mask_;
    std::size_t size_ = 0;
    std::uint8_t carry_[kGroup] = {};
    std::size_t carried_ = 0;
};

inline std::uint64_t fold_block(std::uint64_t hash, const void* data, std::size_t size,
                                std::uint64_t mask = 0) {
    BlockFold fold(mask);
    fold.add(data, size);
    return fold.into(hash);
}

} // namespace vt::retro_player::headless
