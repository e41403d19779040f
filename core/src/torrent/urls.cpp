/*
 * Builds and picks apart the local streaming server's addresses, and brings info-hashes to one
 * spelling. stream_url writes the path that torrent_id_from_url and is_local_stream_url look for,
 * so the "/torrents/" part must stay the same in all three. The rest is text encoding and a random
 * password.
 */
#include "torrent/urls.h"

#include "runtime/ids.h"
#include "runtime/text.h"

#include <fmt/format.h>

#include <cctype>

namespace vt::torrent {

std::string stream_url(std::uint16_t port, std::string_view hash, std::uint64_t index) {
    return fmt::format("http://127.0.0.1:{}/torrents/{}/stream/{}", port, hash, index);
}

// Takes what stands between the marker and the next slash, or the end:
// ".../torrents/ab12/stream/3" gives "ab12". The host isn't looked at, and an address ending in
// the marker gives an empty id, not none.
std::optional<std::string> torrent_id_from_url(std::string_view url) {
    constexpr std::string_view marker = "/torrents/";
    const auto at = url.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    const auto rest = url.substr(at + marker.size());
    return std::string(rest.substr(0, rest.find('/')));
}

bool is_local_stream_url(std::string_view url) {
    return url.size() > 16 && url.starts_with("http://127.0.0.1:") &&
           url.find("/torrents/") != std::string_view::npos;
}

std::string base64_encode(std::string_view bytes) {
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts through unsigned char keep bytes from 0x80 up from being sign-extended over
        // their neighbours.
        const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0})
            out += alphabet[(n >> shift) & 63];
    }
    // One or two bytes remain, padded with zero bits and '=': "Ma" becomes "TWE=".
    const auto left = bytes.size() - i;
    if (left == 0) return out;
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += left == 2 ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
    return out;
}

namespace {

// Gathers five bits per character and hands out four per digit, so "ba" (00001 00000) gives "08"
// with two bits waiting. Any character outside A-Z and 2-7 gives none.
std::optional<std::string> hex_from_base32(std::string_view text) {
    std::string out;
    std::uint64_t bits = 0;
    int count = 0;
    for (char c : text) {
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        int v;
        if (u >= 'A' && u <= 'Z')
            v = u - 'A';
        else if (u >= '2' && u <= '7')
            v = u - '2' + 26;
        else
            return std::nullopt;
        // Digits already written shift off the top harmlessly: at most three bits wait here, so no
        // more than eight count after this step.
        bits = bits << 5 | static_cast<std::uint64_t>(v);
        count += 5;
        while (count >= 4) {
            count -= 4;
            out += "0123456789abcdef"[(bits >> count) & 15];
        }
    }
    return out; // 32 characters are 160 bits: exactly 40 hex digits, nothing left over
}

} // namespace

// Both spellings of a hash, 40 hex digits or 32 base32 characters, end as the same lower-case hex,
// so they can be compared as text. Any other length after trimming, zero included, gives none.
std::optional<std::string> normalise_info_hash(std::string_view text) {
    const auto hash = text::trim(text);
    if (hash.size() == 40) {
        std::string out;
        for (char c : hash) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
            out += text::ascii_lower(c);
        }
        return out;
    }
    if (hash.size() == 32) return hex_from_base32(hash);
    return std::nullopt;
}

std::string make_password() {
    return ids::uuid4();
}

} // namespace vt::torrent
