// The companion's secrets: tokens and device ids, pairing codes, and the comparison of token
// digests. Everything comes from OpenSSL's generator, seeded by the operating system.
#pragma once

#include <string>
#include <string_view>

namespace vt::companion {

// 24 random bytes as 48 lower-case hex digits.
std::string make_secret();

// A code uniform over 0000–9999: four digits, leading zeros kept.
std::string make_code();

// The SHA-256 digest of a token as 64 lower-case hex digits.
std::string token_digest(std::string_view token);

// Whether two digests are the same, in time that does not depend on where they differ.
bool digests_equal(std::string_view a, std::string_view b);

} // namespace vt::companion
