// The local stream address and its parts: the torrent id, the Basic credentials, info hashes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::torrent {

// "http://127.0.0.1:{port}/torrents/{hash}/stream/{index}".
std::string stream_url(std::uint16_t port, std::string_view hash, std::uint64_t index);

// The text between the first "/torrents/" and the next "/" (or the end); none without one.
std::optional<std::string> torrent_id_from_url(std::string_view url);

// Longer than 16 bytes, starts "http://127.0.0.1:" and contains "/torrents/".
bool is_local_stream_url(std::string_view url);

// Standard Base64 (RFC 4648) with "=" padding and no line breaks.
std::string base64_encode(std::string_view bytes);

// An add-on's info hash as 40 lower-case hex digits: 40 hex digits (any case) or 32 base-32
// characters, trimmed of white space; none for anything else.
std::optional<std::string> normalise_info_hash(std::string_view text);

// A fresh UUID v4 in its lower-case 8-4-4-4-12 form.
std::string make_password();

} // namespace vt::torrent
