// SHA-256, the one way the program hashes: raw (a channel's id bits, the sign-in's code
// challenge), as lower-case hex (cache file names, ids, PIN hashes), of a file (the check of a
// downloaded update), and incrementally through a hasher that can be used again.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vt::digest {

using Sha256Digest = std::array<unsigned char, 32>;

// The SHA-256 of bytes put in piece by piece. finish() gives the digest and starts over, so one
// hasher serves many texts: making one costs more than hashing a few dozen bytes. Not for two
// threads at once.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    Sha256& update(std::string_view bytes);
    Sha256Digest finish();

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// The SHA-256 of bytes, through a hasher of the calling thread's own.
Sha256Digest sha256(std::string_view bytes);

// The 64 hex digits of a digest, and of the SHA-256 of bytes.
std::string hex(const Sha256Digest& digest);
std::string sha256_hex(std::string_view bytes);

// The same of a file's content, read in pieces; nullopt when it can't be read to its end.
std::optional<std::string> sha256_file_hex(const std::filesystem::path& path);

} // namespace vt::digest
