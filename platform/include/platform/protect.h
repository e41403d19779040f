// The user's own protection of a secret kept in a settings file: AES-256-GCM under a random key
// that only this user can read, kept outside the data folder ($XDG_CONFIG_HOME/vantrel/), so a
// copied prefs.json alone doesn't give the secret away.
#pragma once

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vt::platform {

// The sealed form of plain: Base64 of "VTP1", a 12-byte nonce, the ciphertext and the 16-byte
// tag. The key file is made on first use (0600, in a 0700 folder). Fails with a sentence when
// the key can't be made or read safely.
tl::expected<std::string, std::string> protect(std::string_view plain);

// plain again; nothing for a value that isn't sealed with this user's key (a value typed by
// hand, another user's, a damaged one).
std::optional<std::string> unprotect(std::string_view sealed);

// Whether this user's key is in place and can be read: a sealed value that doesn't open while
// it is, is damaged (or sealed under another key), not locked away.
bool protection_key_readable();

// Whether text has protect's shape, whoever's key sealed it: such a value that doesn't open here
// is kept as it stands, never sealed a second time.
bool looks_sealed(std::string_view text);

} // namespace vt::platform
