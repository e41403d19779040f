// The run hash's block fold: a block fed in pieces (a picture's rows taken from the core's
// buffer) folds as the same bytes fed whole, and the words are those the lanes are dealt.
#include "headless/run_hash.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

namespace hl = vt::retro_player::headless;

// The fold spelled out: 64-bit little-endian words (the last one zero-filled) dealt to four
// lanes in turn, then the lanes and the byte count.
std::uint64_t reference(std::uint64_t hash, const std::vector<std::uint8_t>& bytes,
                        std::uint64_t mask) {
    std::uint64_t lane[4];
    for (std::uint64_t k = 0; k < 4; ++k)
        lane[k] = hl::fnv_fold(hl::kFnvBasis, k);
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        std::uint64_t w = 0;
        for (std::size_t b = 0; b < 8 && i + b < bytes.size(); ++b)
            w |= std::uint64_t(bytes[i + b]) << (8 * b);
        lane[(i / 8) % 4] = hl::fnv_fold(lane[(i / 8) % 4], w | mask);
    }
    for (const std::uint64_t l : lane)
        hash = hl::fnv_fold(hash, l);
    return hl::fnv_fold(hash, bytes.size());
}

TEST(RunHash, ABlockFedInPiecesFoldsAsItsBytesFedWhole) {
    struct Case {
        std::size_t size;
        std::size_t piece; // the size of every piece but the last
        std::uint64_t mask;
    };
    const Case cases[] = {
        {0, 1, 0},
        {5, 5, 0},
        {31, 7, 0},
        {32, 32, 0},
        {33, 11, 0},
        {100, 3, 0},
        {480, 320, 0}, // rows longer than a group
        {320 * 4, 320, 0},
        {240 * 2 * 3, 480, 0},           // 16-bit rows, packed
        {96, 12, 0xFF000000FF000000ull}, // 32-bit pixels' unused byte
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(c.size);
        std::iota(bytes.begin(), bytes.end(), std::uint8_t(7));
        hl::BlockFold fold(c.mask);
        for (std::size_t at = 0; at < c.size; at += c.piece)
            fold.add(bytes.data() + at, std::min(c.piece, c.size - at));
        const std::uint64_t expected = reference(42, bytes, c.mask);
        EXPECT_EQ(fold.into(42), expected) << c.size << " in pieces of " << c.piece;
        EXPECT_EQ(hl::fold_block(42, bytes.data(), bytes.size(), c.mask), expected) << c.size;
    }
    // Rows taken from a pitched buffer fold as their bytes laid end to end, whole groups a row or
    // not, and after bytes already carried.
    struct Rows {
        std::size_t row, height, pitch, before;
        std::uint64_t mask;
    };
    const Rows pictures[] = {
        {480, 160, 512, 0, 0},                    // 16-bit, 240 wide in a 256-wide buffer
        {960, 4, 1024, 0, 0xFF000000FF000000ull}, // 32-bit
        {320, 3, 320, 0, 0},                      // packed
        {90, 5, 96, 0, 0},                        // rows not whole groups
        {64, 3, 80, 5, 0},                        // a carry first
    };
    for (const Rows& p : pictures) {
        std::vector<std::uint8_t> buffer(p.before + p.pitch * p.height);
        std::iota(buffer.begin(), buffer.end(), std::uint8_t(3));
        std::vector<std::uint8_t> packed(buffer.begin(), buffer.begin() + p.before);
        const std::uint8_t* picture = buffer.data() + p.before;
        for (std::size_t r = 0; r < p.height; ++r)
            packed.insert(packed.end(), picture + r * p.pitch, picture + r * p.pitch + p.row);
        hl::BlockFold rows(p.mask);
        rows.add(buffer.data(), p.before);
        rows.add_rows(picture, p.row, p.height, p.pitch);
        EXPECT_EQ(rows.into(42), reference(42, packed, p.mask)) << p.row << " x " << p.height;
    }
    // The byte count counts: a trailing zero byte is another block.
    const std::vector<std::uint8_t> a{1, 2, 3}, b{1, 2, 3, 0};
    EXPECT_NE(hl::fold_block(42, a.data(), a.size()), hl::fold_block(42, b.data(), b.size()));
}

} // namespace
