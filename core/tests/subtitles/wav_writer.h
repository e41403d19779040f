// The tests' own WAV writer, for the layouts no tool makes: chunks in any order, odd sizes with
// their pad byte, a "data" size that lies.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::subsync::wav {

using Chunk = std::pair<std::string, std::string>; // id, body

inline std::string le16(std::uint16_t v) {
    return {char(v & 0xFF), char(v >> 8)};
}
inline std::string le32(std::uint32_t v) {
    return le16(std::uint16_t(v & 0xFFFF)) + le16(std::uint16_t(v >> 16));
}

// A 16-byte fmt body; the format tag 1 (PCM) or 3 (float) is only written, never read.
inline std::string fmt_body(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                            std::uint16_t tag = 1) {
    const std::uint16_t align = std::uint16_t(channels * bits / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

inline std::string samples16(const std::vector<std::int16_t>& values) {
    std::string out;
    for (auto v : values)
        out += le16(std::uint16_t(v));
    return out;
}

inline std::string samples32(const std::vector<float>& values) {
    std::string out(values.size() * 4, '\0');
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// RIFF/WAVE of the chunks in order, odd bodies padded; data_size, when given, is written as the
// "data" chunk's size in place of its real one.
inline std::string wav_bytes(const std::vector<Chunk>& chunks,
                             std::optional<std::uint32_t> data_size = std::nullopt) {
    std::string body = "WAVE";
    for (const auto& [id, bytes] : chunks) {
        const bool data = id == "data";
        body += id + le32(data && data_size ? *data_size : std::uint32_t(bytes.size())) + bytes;
        if (bytes.size() % 2 && !(data && data_size)) body += '\0';
    }
    return "RIFF" + le32(std::uint32_t(body.size())) + body;
}

} // namespace vt::subsync::wav
