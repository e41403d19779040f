#include "companion/secrets.h"

#include "runtime/digest.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace vt::companion {
namespace {

// The system's generator failing leaves nothing safe to hand out: the caller's task ends.
void random_bytes(unsigned char* out, int n) {
    if (RAND_bytes(out, n) != 1) throw std::runtime_error("the random generator failed");
}

} // namespace

std::string make_secret() {
    std::array<unsigned char, 24> bytes{};
    random_bytes(bytes.data(), static_cast<int>(bytes.size()));
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(48);
    for (unsigned char b : bytes) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

// 16 random bits are 65,536 values; the 5,536 above 59,999 would favour the low codes, so
// they are drawn again.
std::string make_code() {
    for (;;) {
        std::array<unsigned char, 2> b{};
        random_bytes(b.data(), 2);
        const unsigned v = (unsigned(b[0]) << 8) | b[1];
        if (v >= 60000) continue;
        std::string code = std::to_string(v % 10000);
        return std::string(4 - code.size(), '0') + code;
    }
}

std::string token_digest(std::string_view token) {
    return digest::sha256_hex(token);
}

bool digests_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace vt::companion
