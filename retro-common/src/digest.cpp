/*
 * Computes SHA-256 digests through OpenSSL's EVP interface, for text in memory, text given in
 * pieces, and whole files. A hasher owns one EVP context, started on construction and again by
 * finish, so it can take one text after another. A failing OpenSSL call aborts the process, while
 * a file that can't be read gives an empty optional.
 */
#include "retro_common/digest.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace vt::digest {
namespace {

// Fetched once and never freed: an implicit fetch in every EVP_DigestInit_ex2 (EVP_sha256())
// would cost about as much as hashing a short text again.
const EVP_MD* sha256_method() {
    static const EVP_MD* const method = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return method;
}

// OpenSSL fails these only when it is out of memory or has no SHA-256 at all.
void check(int result) {
    if (result != 1) std::abort();
}

} // namespace

struct Sha256::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    Context() {
        if (!ctx) std::abort();
        start();
    }
    ~Context() { EVP_MD_CTX_free(ctx); }
    void start() { check(EVP_DigestInit_ex2(ctx, sha256_method(), nullptr)); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;
// A moved-from hasher holds no context, so it must be assigned to before update or finish.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

Sha256& Sha256::update(std::string_view bytes) {
    check(EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size()));
    return *this;
}

Sha256Digest Sha256::finish() {
    Sha256Digest out{};
    unsigned int length = 0;
    check(EVP_DigestFinal_ex(context_->ctx, out.data(), &length));
    context_->start();
    return out;
}

Sha256Digest sha256(std::string_view bytes) {
    // One hasher for each thread saves a context allocation per call and needs no lock; finish
    // leaves it ready for the next text.
    thread_local Sha256 hasher;
    return hasher.update(bytes).finish();
}

std::string hex(const Sha256Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * digest.size());
    for (const unsigned char byte : digest) {
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    return hex(sha256(bytes));
}

std::optional<std::string> sha256_file_hex(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Sha256 hasher;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        hasher.update({buffer.data(), static_cast<std::size_t>(in.gcount())});
    }
    // The short last read sets eof and fail together, so a stop without eof means the read broke
    // off.
    if (!in.eof() || in.bad()) return std::nullopt;
    return hex(hasher.finish());
}

} // namespace vt::digest
