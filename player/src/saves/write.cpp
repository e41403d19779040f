// The atomic writer, the PNG encoder and the picture turns.
#include "saves/saves.h"

#include "log/log.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace vt::retro_player::saves {
namespace fs = std::filesystem;

namespace {

// Reads errno, so it has to be called before anything else that may change it. That is why
// write_file takes the error first and closes the descriptor afterwards.
std::error_code last_error() {
    return {errno, std::system_category()};
}

// Creates or truncates the file, writes every byte and syncs it before closing.
std::error_code write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return last_error();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A signal arrived before anything was written, so the same range is tried again.
            if (errno == EINTR) continue;
            const auto error = last_error();
            ::close(fd);
            return error;
        }
        // write may take only part of the range; the loop goes on from the first byte not yet
        // written.
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before write_atomic renames the file, or a power cut could
    // leave the new name on incomplete contents.
    if (::fsync(fd) != 0) {
        const auto error = last_error();
        ::close(fd);
        return error;
    }
    if (::close(fd) != 0) return last_error();
    return {};
}

// So that the rename itself survives a power cut.
void sync_folder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::error_code system_rename(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return error;
}

// PNG integers have the high byte first: 258 becomes 00 00 01 02.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Appends the length, the type, the data and a CRC. The length counts the data alone, while the
// CRC covers type and data, which is why `start` is taken after the length. The type's array has a
// fifth element for the terminating zero, which isn't written.
void chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
           std::span<const std::uint8_t> data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    put32(out, static_cast<std::uint32_t>(crc));
}

} // namespace

tl::expected<void, std::error_code> write_atomic(const fs::path& path,
                                                 std::span<const std::uint8_t> bytes) {
    return write_atomic(path, bytes, system_rename, std::chrono::milliseconds(20));
}

tl::expected<void, std::error_code> write_atomic(const fs::path& path,
                                                 std::span<const std::uint8_t> bytes,
                                                 const Rename& rename,
                                                 std::chrono::milliseconds pause) {
    const fs::path folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) return tl::unexpected(error);
    }
    // The temporary file sits in the target's own folder, because a rename can replace a file in
    // one step only within one file system.
    fs::path temporary = path;
    temporary += ".tmp";
    if (const auto error = write_file(temporary, bytes)) return tl::unexpected(error);
    std::error_code error;
    // Up to 15 tries with a pause before each but the first: at the default 20 ms, a rename that
    // keeps failing costs 14 * 20 = 280 ms of waiting on the calling thread.
    for (int attempt = 0; attempt < 15; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(pause);
        error = rename(temporary, path);
        if (!error) {
            sync_folder(folder);
            return {};
        }
    }
    // Writing the target directly would truncate the user's file first; the old one stays.
    log::write_line("couldn't replace " + path.string() + " (" + error.message() + ")");
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return tl::unexpected(error);
}

// Takes pixels as 0xRRGGBB with the top byte ignored, rows from the top, and makes an RGB file
// without alpha. Filtering comes first, then zlib, then the three chunks in the order PNG demands.
tl::expected<std::vector<std::uint8_t>, std::string> encode_png(const Picture& picture) {
    const std::uint64_t w = picture.width;
    const std::uint64_t h = picture.height;
    if (w == 0 || h == 0) return tl::unexpected(std::string("the picture is empty"));
    if (picture.pixels.size() < w * h)
        return tl::unexpected(std::string("the picture holds fewer pixels than its size"));
    // The two side limits are PNG's own and are tested first, which keeps the product within 64
    // bits. The last limit keeps the raw size within 32 bits.
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF || (3 * w + 1) * h > 0xFFFFFFFFull)
        return tl::unexpected(std::string("the picture is too large"));

    // Each row: the filter byte 1 (Sub), then each byte minus the same channel of the pixel to
    // its left.
    const std::size_t row_bytes = static_cast<std::size_t>(3 * w + 1);
    std::vector<std::uint8_t> raw(row_bytes * static_cast<std::size_t>(h));
    for (std::uint64_t y = 0; y < h; ++y) {
        std::uint8_t* row = raw.data() + y * row_bytes;
        row[0] = 1;
        std::uint8_t left[3] = {0, 0, 0};
        for (std::uint64_t x = 0; x < w; ++x) {
            const std::uint32_t p = picture.pixels[y * w + x];
            const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(p >> 16),
                                         static_cast<std::uint8_t>(p >> 8),
                                         static_cast<std::uint8_t>(p)};
            for (int c = 0; c < 3; ++c) {
                // The difference wraps modulo 256 and the decoder's addition wraps back: red
                // values 12 then 10 are stored as 12 and 254, and 12 + 254 = 266 gives 10 again.
                // `left` starts each row at zero, so the first pixel is stored as it is.
                row[1 + 3 * x + c] = static_cast<std::uint8_t>(rgb[c] - left[c]);
                left[c] = rgb[c];
            }
        }
    }
    // compress2 reads this as the room available and overwrites it with the size used, so the
    // buffer is cut down afterwards.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (const int rc = compress2(packed.data(), &packed_size, raw.data(),
                                 static_cast<uLong>(raw.size()), Z_BEST_SPEED);
        rc != Z_OK)
        return tl::unexpected(std::string("zlib: ") + zError(rc));
    packed.resize(packed_size);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.reserve(out.size() + packed.size() + 64);
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(w));
    put32(header, static_cast<std::uint32_t>(h));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // depth 8, RGB, deflate, adaptive, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

tl::expected<void, std::string> write_png(const fs::path& path, const Picture& picture) {
    auto bytes = encode_png(picture);
    if (!bytes) return tl::unexpected(bytes.error());
    if (auto written = write_atomic(path, *bytes); !written)
        return tl::unexpected(written.error().message());
    return {};
}

// Turns counter-clockwise by quarter turns, counted modulo 4, so 5 turns like 1. Odd turns swap
// width and height.
Picture rotate_pixels(std::span<const std::uint32_t> pixels, std::uint32_t width,
                      std::uint32_t height, unsigned quarter_turns) {
    const unsigned t = quarter_turns & 3;
    const std::uint64_t w = width;
    const std::uint64_t h = height;
    // With too few pixels for the stated size nothing is turned, since the loops below would read
    // past the end; pixels and size go back as they came.
    if (t == 0 || pixels.size() < w * h) return {{pixels.begin(), pixels.end()}, width, height};
    Picture out;
    out.pixels.resize(static_cast<std::size_t>(w * h));
    if (t == 2) {
        out.width = width;
        out.height = height;
        // A half turn is the pixel order reversed: in a 3x2 picture, pixel 0 goes to 5 and pixel 1
        // to 4.
        for (std::uint64_t i = 0; i < w * h; ++i)
            out.pixels[w * h - 1 - i] = pixels[i];
        return out;
    }
    out.width = height;
    out.height = width;
    for (std::uint64_t y = 0; y < h; ++y)
        for (std::uint64_t x = 0; x < w; ++x) {
            // For a 3x2 picture, the top right pixel (x 2, y 0) lands at column 0, row 0 for one
            // turn, and at column 1, row 2 for three. The new rows are h pixels long, hence row *
            // h below.
            const std::uint64_t col = t == 1 ? y : h - 1 - y;
            const std::uint64_t row = t == 1 ? w - 1 - x : x;
            out.pixels[row * h + col] = pixels[y * w + x];
        }
    return out;
}

} // namespace vt::retro_player::saves
