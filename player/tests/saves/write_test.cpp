// The atomic writer, the PNG encoder (decoded by libpng, its chunks walked) and the turns.
#include "saves/saves.h"
#include "support.h"

#include <png.h>
#include <zlib.h>

namespace {
using namespace vt_saves_test;
namespace sv = vt::retro_player::saves;

// As long as the "old" that the tests put in place first, so the two can be told apart only by
// content.
const std::vector<std::uint8_t> kNew = {'n', 'e', 'w'};

class WriteAtomic : public Scratch {};

TEST_F(WriteAtomic, MakesTheFoldersAndLeavesOnlyTheTarget) {
    // Neither a nor b exists yet, so the writer has to create both levels.
    const fs::path target = dir_ / "a" / "b" / "Game.srm";
    ASSERT_TRUE(sv::write_atomic(target, kNew));
    EXPECT_EQ(read_bytes(target), kNew);
    // Counts the folder's entries: a temporary file left behind would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()),
              1);

    // The second write is shorter than the first, so writing over the old file in place would
    // leave "2ew".
    ASSERT_TRUE(sv::write_atomic(target, std::vector<std::uint8_t>{'2'}));
    EXPECT_EQ(read_text(target), "2");
}

TEST_F(WriteAtomic, TheTemporaryFileIsCompleteBesideAnUntouchedTarget) {
    const fs::path target = dir_ / "Game.state12";
    write_bytes(target, {'o', 'l', 'd'});
    fs::path from_seen;
    // Runs between the writing and the swap, the one moment when both files can be inspected. It
    // then does the real rename and passes on its error code, which is zero on success.
    const auto rename = [&](const fs::path& from, const fs::path& to) {
        from_seen = from;
        EXPECT_EQ(read_bytes(from), kNew);
        EXPECT_EQ(read_text(to), "old");
        std::error_code error;
        fs::rename(from, to, error);
        return error;
    };
    ASSERT_TRUE(sv::write_atomic(target, kNew, rename, std::chrono::milliseconds(0)));
    // The suffix is added to the whole name. Replacing the extension would give Game.tmp for every
    // slot, and a file in another folder might sit on another filesystem, where a rename fails.
    EXPECT_EQ(from_seen, dir_ / "Game.state12.tmp");
    EXPECT_EQ(read_bytes(target), kNew);
}

TEST_F(WriteAtomic, WhenEveryRenameFailsTheOldTargetStaysAndTheErrorIsReturned) {
    const fs::path target = dir_ / "Game.srm";
    write_bytes(target, {'o', 'l', 'd'});
    int calls = 0;
    // Refuses without touching either file, so whatever the checks below find on disk was left by
    // write_atomic itself.
    const auto busy = [&](const fs::path&, const fs::path&) {
        ++calls;
        return std::make_error_code(std::errc::device_or_resource_busy);
    };
    const auto start = std::chrono::steady_clock::now();
    const auto result = sv::write_atomic(target, kNew, busy, std::chrono::milliseconds(2));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::errc::device_or_resource_busy);
    // Fifteen attempts have 14 pauses between them, and 14 x 2 ms is 28 ms. Only a lower bound is
    // checked, since a sleep may take longer than asked.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(28)); // 14 pauses
    EXPECT_EQ(calls, 15);
    EXPECT_EQ(read_text(target), "old");
    // Giving up must also remove the temporary file, not just leave the target alone.
    EXPECT_FALSE(fs::exists(dir_ / "Game.srm.tmp"));
    EXPECT_NE(log_text().find("couldn't replace " + target.string() + " ("), std::string::npos);
}

TEST_F(WriteAtomic, AFolderThatCantBeMadeOrWrittenIsReturned) {
    // A regular file stands where a folder is needed, which blocks the write for root as well.
    write_bytes(dir_ / "file", {'x'});
    EXPECT_FALSE(sv::write_atomic(dir_ / "file" / "Game.srm", kNew));
    fs::create_directories(dir_ / "Game.srm.tmp"); // the temporary name is taken by a folder
    EXPECT_FALSE(sv::write_atomic(dir_ / "Game.srm", kNew));
    EXPECT_FALSE(fs::exists(dir_ / "Game.srm"));
}

struct Decoded {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// Uses libpng's simplified reader, which needs a zeroed struct with its version set. The format
// has to be set after the header is read and before PNG_IMAGE_SIZE, which computes the buffer from
// width, height and format. A row stride of 0 means tightly packed rows.
Decoded decode(const std::vector<std::uint8_t>& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()))
        << image.message;
    image.format = PNG_FORMAT_RGB;
    Decoded out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr))
        << image.message;
    return out;
}

// The chunk types in order, and the first byte of every row of the inflated image data.
void walk(const std::vector<std::uint8_t>& file, std::vector<std::string>& types,
          std::vector<int>& filters, std::size_t row_bytes) {
    // The first 8 bytes are the PNG signature, and the chunks start right after it.
    ASSERT_GE(file.size(), 8u);
    std::vector<std::uint8_t> idat;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so 12 bytes
    // surround the data. An IEND without data just fits the loop's condition.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        // PNG stores lengths with the high byte first.
        const std::uint32_t length =
            std::uint32_t{file[at]} << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        types.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        // One zlib stream may be split over several IDAT chunks, so their data is joined before it
        // is inflated.
        if (types.back() == "IDAT")
            idat.insert(idat.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 12 + length;
    }
    // zlib's header tells the level: FLEVEL 0 is the fastest.
    ASSERT_GE(idat.size(), 2u);
    EXPECT_EQ(idat[1] >> 6, 0);
    // 64 KiB is ample for the 4 rows of 16 bytes tested here; a picture that inflates to more
    // would make uncompress fail. The call sets size to the real length, which bounds the loop
    // below.
    std::vector<std::uint8_t> raw(1 << 16);
    uLongf size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &size, idat.data(), idat.size()), Z_OK);
    for (std::size_t row = 0; row + row_bytes <= size; row += row_bytes)
        filters.push_back(raw[row]);
}

TEST(Png, RedAndGreenDecodeAndTheTopByteIsIgnored) {
    const auto plain = sv::encode_png({{0xFF0000, 0x00FF00}, 2, 1});
    const auto topped = sv::encode_png({{0xABFF0000, 0x7F00FF00}, 2, 1});
    ASSERT_TRUE(plain && topped);
    // Compares the whole files, so the top byte can't have changed anything at all, not even the
    // compression.
    EXPECT_EQ(*plain, *topped);
    const auto decoded = decode(*plain);
    EXPECT_EQ(decoded.width, 2u);
    EXPECT_EQ(decoded.height, 1u);
    EXPECT_EQ(decoded.rgb, (std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0}));
}

TEST(Png, EveryRowUsesSubAndOnlyTheThreeChunksAreWritten) {
    sv::Picture picture{{}, 5, 4};
    // The largest value is 19 x 0x0A1B2C = 12584004, which is below 2^24, so the top byte stays 0
    // while all three colours vary.
    for (std::uint32_t i = 0; i < 20; ++i)
        picture.pixels.push_back(i * 0x0A1B2Cu);
    const auto file = sv::encode_png(picture);
    ASSERT_TRUE(file);
    std::vector<std::string> types;
    std::vector<int> filters;
    // A row is one filter byte and five pixels of three bytes, so 16 bytes.
    walk(*file, types, filters, 1 + 3 * 5);
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // 1 is PNG's number for the Sub filter. Decoding the file afterwards shows that the rows were
    // really filtered that way and not just labelled so.
    EXPECT_EQ(filters, (std::vector<int>{1, 1, 1, 1}));
    const auto decoded = decode(*file);
    for (std::size_t i = 0; i < 20; ++i) {
        const std::uint32_t p = picture.pixels[i];
        EXPECT_EQ(decoded.rgb[3 * i], (p >> 16) & 0xFF);
        EXPECT_EQ(decoded.rgb[3 * i + 1], (p >> 8) & 0xFF);
        EXPECT_EQ(decoded.rgb[3 * i + 2], p & 0xFF);
    }
}

class PngFile : public Scratch {};

TEST_F(PngFile, EmptyAndShortPicturesAreRefusedAndNothingIsWritten) {
    // No width, no height, and three pixels where 2 x 2 needs four.
    for (const sv::Picture& bad :
         {sv::Picture{{1}, 0, 1}, sv::Picture{{1}, 1, 0}, sv::Picture{{1, 2, 3}, 2, 2}}) {
        const auto result = sv::write_png(dir_ / "p.png", bad);
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.error().empty());
    }
    EXPECT_FALSE(fs::exists(dir_ / "p.png"));
    // The same path works with a valid picture, so the refusals above were due to the pictures and
    // not to the folder.
    ASSERT_TRUE(sv::write_png(dir_ / "p.png", {{0xFF0000, 0x00FF00}, 2, 1}));
    EXPECT_EQ(decode(read_bytes(dir_ / "p.png")).rgb,
              (std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0}));
}

TEST(Rotate, TheThreeByTwoTurns) {
    // a b c
    // d e f
    const std::vector<std::uint32_t> src = {'a', 'b', 'c', 'd', 'e', 'f'};
    struct Case {
        unsigned turns;
        std::uint32_t width, height;
        std::vector<std::uint32_t> pixels;
    };
    // Turns go counter-clockwise and odd ones swap width and height: after one turn the rows are c
    // f, b e and a d. Five turns must equal one, so the count wraps at 4.
    for (const Case& c :
         {Case{0, 3, 2, {'a', 'b', 'c', 'd', 'e', 'f'}},
          Case{1, 2, 3, {'c', 'f', 'b', 'e', 'a', 'd'}}, // top-left: the top-right
          Case{2, 3, 2, {'f', 'e', 'd', 'c', 'b', 'a'}},
          Case{3, 2, 3, {'d', 'a', 'e', 'b', 'f', 'c'}}, // top-left: the bottom-left
          Case{5, 2, 3, {'c', 'f', 'b', 'e', 'a', 'd'}}}) {
        const auto out = sv::rotate_pixels(src, 3, 2, c.turns);
        EXPECT_EQ(out.width, c.width) << c.turns;
        EXPECT_EQ(out.height, c.height) << c.turns;
        EXPECT_EQ(out.pixels, c.pixels) << c.turns;
    }
    // A seventh pixel beyond 3 x 2 must be ignored, not turned into the picture.
    const std::vector<std::uint32_t> extra = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};
    EXPECT_EQ(sv::rotate_pixels(extra, 3, 2, 2).pixels,
              (std::vector<std::uint32_t>{'f', 'e', 'd', 'c', 'b', 'a'}));
    // Five pixels can't fill 3 x 2, so the source has to come back as it was, with its size not
    // swapped although one turn was asked for.
    const std::vector<std::uint32_t> shorter = {'a', 'b', 'c', 'd', 'e'};
    const auto unturned = sv::rotate_pixels(shorter, 3, 2, 1);
    EXPECT_EQ(unturned.pixels, shorter);
    EXPECT_EQ(unturned.width, 3u);
    EXPECT_EQ(unturned.height, 2u);
}

} // namespace
