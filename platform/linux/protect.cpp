// The key is read afresh at each call (no process-wide copy); it is 32 bytes from the system's
// random source in "$XDG_CONFIG_HOME/vantrel/protect.key" (or ~/.config). A key file that is
// not a regular file of this user with no access for others is refused, never used or replaced.
#include "platform/protect.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vt::platform {
namespace {

constexpr std::string_view kMagic = "VTP1";
constexpr std::size_t kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;
constexpr std::string_view kNoKey = "The key that protects passwords can't be read.";

using Key = std::array<unsigned char, kKeyBytes>;

// A relative XDG_CONFIG_HOME is ignored. HOME comes next, and the account's password entry stands
// in when HOME is missing or relative. An empty result means that no folder is known, and
// load_key() then gives up.
std::string config_home() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = ::getpwuid(::geteuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    return home ? std::string(home) + "/.config" : std::string();
}

// The checks run whether mkdir() made the folder or found it there. lstat() looks at the name
// itself, so a symbolic link fails S_ISDIR even when it points to a folder. The mask 077 covers
// the group and other bits: 0700 passes, 0750 doesn't.
bool private_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool read_all(int fd, unsigned char* out, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, out, n);
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the file: the key came up short, which counts as failure.
        if (got <= 0) return false;
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool write_all(int fd, const unsigned char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, data, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// The checks use fstat() on the open descriptor, not the path, so the file they judge is the very
// file that is read. O_NOFOLLOW makes open() fail on a symbolic link. A missing file and a refused
// one look alike to the caller.
std::optional<Key> open_key(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    Key key{};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                    (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(kKeyBytes) &&
                    read_all(fd, key.data(), key.size());
    ::close(fd);
    if (!ok) return std::nullopt;
    return key;
}

// The key, made when there is none and `make` is set. A file made by a concurrent caller wins.
std::optional<Key> load_key(bool make) {
    const std::string home = config_home();
    if (home.empty()) return std::nullopt;
    const std::string dir = home + "/vantrel";
    const std::string file = dir + "/protect.key";
    // This may also have failed on a file that open_key() refuses. With `make` set the code goes
    // on, but link() can't replace that file and the last open_key() refuses it again, so the call
    // still fails.
    if (auto key = open_key(file)) return key;
    if (!make) return std::nullopt;
    if (::mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!private_dir(dir)) return std::nullopt;
    Key key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
    // Written under a name of its own first, so a reader never sees half a key.
    const std::string tmp = file + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    // fsync() comes before link() so that the final name doesn't point to a key whose bytes a
    // crash could lose, and with them all that was sealed with it.
    const bool written = write_all(fd, key.data(), key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // link() refuses an existing name, so two first users agree on the one that got there first.
    const bool linked = written && ::link(tmp.c_str(), file.c_str()) == 0;
    ::unlink(tmp.c_str());
    if (linked) return key;
    // If another caller's file holds the name by now, its key is the one to use and the key made
    // above is dropped.
    return open_key(file);
}

std::string base64(const std::string& bytes) {
    // Four characters for every three bytes begun: 37 bytes give 4 * (39 / 3) = 52.
    // EVP_EncodeBlock() also writes a closing zero, which falls on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Takes padded text, hence the test for a multiple of four. "YQ==" decodes to three bytes, and
// taking off two for the padding leaves "a".
std::optional<std::string> unbase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::string out(3 * text.size() / 4, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (text.ends_with("=="))
        size -= 2;
    else if (text.ends_with('='))
        size -= 1;
    out.resize(size);
    return out;
}

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

} // namespace

// The sealed bytes are the magic (4), nonce (12), ciphertext and tag (16), all put into base64.
// GCM adds no padding, so a 5-byte password gives 4 + 12 + 5 + 16 = 37 bytes, or 52 characters.
// unprotect() takes the same layout apart.
tl::expected<std::string, std::string> protect(std::string_view plain) {
    const auto key = load_key(true);
    if (!key) return tl::unexpected(std::string(kNoKey));
    // Drawn anew for each call, because GCM must not use a nonce twice under one key: it would
    // lose both its secrecy and its check against changes.
    std::array<unsigned char, kNonceBytes> nonce{};
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1)
        return tl::unexpected(std::string(kNoKey));
    Cipher c(EVP_CIPHER_CTX_new());
    std::string sealed(kMagic);
    sealed.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
    const std::size_t at = sealed.size();
    sealed.resize(at + plain.size() + kTagBytes);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data() + at);
    int n = 0, tail = 0;
    const bool ok =
        c && EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce.data()) &&
        EVP_EncryptUpdate(c.get(), out, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) &&
        EVP_EncryptFinal_ex(c.get(), out + n, &tail) &&
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                            out + plain.size());
    if (!ok) return tl::unexpected(std::string("The password couldn't be protected."));
    return base64(sealed);
}

bool protection_key_readable() {
    return load_key(false).has_value();
}

// Judges the form alone, without key or tag, so true doesn't mean that unprotect() will succeed.
// The least size, 4 + 12 + 16 = 32 bytes, is that of a sealed empty text.
bool looks_sealed(std::string_view text) {
    const auto sealed = unbase64(text);
    return sealed && sealed->size() >= kMagic.size() + kNonceBytes + kTagBytes &&
           sealed->starts_with(kMagic);
}

std::optional<std::string> unprotect(std::string_view sealed_text) {
    if (!looks_sealed(sealed_text)) return std::nullopt;
    const auto sealed = unbase64(sealed_text);
    // No key is made here: a new one couldn't open a text sealed with another.
    const auto key = load_key(false);
    if (!key) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed->data() + kMagic.size());
    const auto* body = nonce + kNonceBytes;
    // Can't wrap below zero, as looks_sealed() has made sure of at least 32 bytes. A sealed text
    // of 37 bytes leaves 5.
    const std::size_t size = sealed->size() - kMagic.size() - kNonceBytes - kTagBytes;
    std::array<unsigned char, kTagBytes> tag{};
    std::memcpy(tag.data(), body + size, kTagBytes);
    std::string plain(size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    Cipher c(EVP_CIPHER_CTX_new());
    int n = 0, tail = 0;
    // EVP_DecryptUpdate() puts out text that isn't verified yet. EVP_DecryptFinal_ex() compares
    // the tag, which must be set before it; with a wrong key or a changed byte it fails, and
    // `plain` isn't returned.
    const bool ok = c &&
                    EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) &&
                    EVP_DecryptUpdate(c.get(), out, &n, body, static_cast<int>(size)) &&
                    EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                                        tag.data()) &&
                    EVP_DecryptFinal_ex(c.get(), out + n, &tail) > 0;
    if (!ok) return std::nullopt;
    return plain;
}

} // namespace vt::platform
