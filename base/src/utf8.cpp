/*
 * Checks and repairs UTF-8, and cuts or counts text by code points. lossy and valid both rely on
 * sequence_at to judge what is well formed, and skip ASCII themselves before they call it. The
 * cutting and counting functions don't validate: they take every byte that isn't a continuation
 * byte as the start of a character, so their results are exact for valid text.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace vt::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence at s[i], or 0 when none starts there; then `invalid` tells how
// many bytes form its maximal ill-formed part (at least 1).
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& invalid) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    std::size_t len = 0;
    // Bounds for the second byte, narrowed below for four lead bytes. Later bytes use the full
    // range.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        // A lower second byte would be an overlong form of a two-byte character.
        if (b0 == 0xE0) lo = 0xA0;
        // Higher ones would encode the surrogates, U+D800 to U+DFFF.
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        // Higher ones would pass U+10FFFF, the last code point.
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, 0xC0, 0xC1 and 0xF5 upward can't start a sequence. An ASCII byte
        // would land here too, so callers must not pass one.
        invalid = 1;
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) {
            invalid = k;
            return 0;
        }
        unsigned char b = byte(i + k);
        unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
        if (b < min || b > max) {
            // The bad byte itself isn't counted, since it may start the next character: E2 41
            // becomes one replacement and then "A".
            invalid = k;
            return 0;
        }
    }
    return len;
}

} // namespace

std::string lossy(std::string_view bytes) {
    std::string out;
    // Enough for valid input; a replacement takes three bytes, so broken input may need more.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t run = i;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80)
            ++run;
        out.append(bytes.substr(i, run - i));
        i = run;
        if (i == bytes.size()) break;
        std::size_t invalid = 0;
        std::size_t len = sequence_at(bytes, i, invalid);
        if (len) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out.append(kReplacement);
            // At least 1, so the loop moves on.
            i += invalid;
        }
    }
    return out;
}

bool valid(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Texts are mostly ASCII: eight bytes at a time while none has its high bit set.
        while (i + 8 <= bytes.size()) {
            std::uint64_t word;
            // Copied because the address may not be aligned for a 64-bit read.
            std::memcpy(&word, bytes.data() + i, 8);
            if (word & 0x8080808080808080u) break;
            i += 8;
        }
        if (i >= bytes.size()) break;
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t invalid = 0;
        std::size_t len = sequence_at(bytes, i, invalid);
        if (!len) return false;
        i += len;
    }
    return true;
}

std::string_view first_chars(std::string_view text, std::size_t max_chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Cuts where the first character too many begins, so the one before it keeps all its
        // bytes: "aéb" with 2 gives "aé".
        if (seen++ == max_chars) return text.substr(0, i);
    }
    return text;
}

std::string_view last_chars(std::string_view text, std::size_t max_chars) {
    std::size_t start = text.size();
    for (std::size_t seen = 0; seen < max_chars && start > 0;) {
        --start;
        // Walking backwards, a character counts once its first byte is reached, so the cut can't
        // split it: "aéb" with 2 gives "éb".
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++seen;
    }
    return text.substr(start);
}

std::size_t count_chars(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string lossy(const char* text) {
    // A null pointer gives an empty string; strlen mustn't see it.
    if (!text) return {};
    return lossy(std::string_view(text, std::strlen(text)));
}

} // namespace vt::utf8
