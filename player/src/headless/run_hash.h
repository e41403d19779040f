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
            groups(carry_, kGroup, 1, 0);
            carried_ = 0;
        }
        groups(in, size / kGroup * kGroup, 1, 0);
        in += size / kGroup * kGroup;
        carried_ = size % kGroup;
        std::memcpy(carry_, in, carried_);
    }

    // `height` rows of `row` bytes, `pitch` bytes apart (a picture in the core's buffer), as if
    // each were added in turn; whole groups a row keep the lanes in registers from row to row.
    void add_rows(const std::uint8_t* data, std::size_t row, std::size_t height,
                  std::size_t pitch) {
        if (carried_ != 0 || row % kGroup != 0) {
            for (std::size_t r = 0; r < height; ++r)
                add(data + r * pitch, row);
            return;
        }
        size_ += row * height;
        groups(data, row, height, pitch);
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

    // `rows` runs of `row` bytes (whole groups), `pitch` bytes apart. The mask-free loop (16-bit
    // pixels, samples) saves an or a word.
    void groups(const std::uint8_t* in, std::size_t row, std::size_t rows, std::size_t pitch) {
        if (mask_ == 0)
            fold_groups<false>(in, row, rows, pitch);
        else
            fold_groups<true>(in, row, rows, pitch);
    }

    // One word at a time: a single 32-byte copy goes through a vector register and the stack.
    static std::uint64_t word(const std::uint8_t* in) {
        std::uint64_t w;
        std::memcpy(&w, in, 8);
        return w;
    }

    // The lanes are held in locals for the loop: stored through `this`, the compiler must assume
    // the input bytes may alias them and reloads every lane after each store (three times as
    // slow where it inlines that way).
    template <bool Masked>
    void fold_groups(const std::uint8_t* in, std::size_t row, std::size_t rows, std::size_t pitch) {
        std::uint64_t a = lane_[0], b = lane_[1], c = lane_[2], d = lane_[3];
        const std::uint64_t mask = Masked ? mask_ : 0;
        for (std::size_t r = 0; r < rows; ++r, in += pitch) {
            for (const std::uint8_t *at = in, *end = in + row; at != end; at += kGroup) {
                a = fnv_fold(a, word(at) | mask);
                b = fnv_fold(b, word(at + 8) | mask);
                c = fnv_fold(c, word(at + 16) | mask);
                d = fnv_fold(d, word(at + 24) | mask);
            }
        }
        lane_[0] = a;
        lane_[1] = b;
        lane_[2] = c;
        lane_[3] = d;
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
