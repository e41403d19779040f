/*
 * Chooses a display name for the computer: the COMPUTERNAME variable first, then the system's host
 * name. Gathering the two candidates is kept apart from choosing between them, so the choice
 * depends on its arguments alone. A candidate that is absent, blank or not well-formed UTF-8 is
 * passed over, and with neither usable the result is empty.
 */
#include "platform/computer_name.h"

#include <climits>
#include <cstdlib>

#include <unistd.h>

namespace vt::platform {
namespace {

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            // The narrowed second byte rejects overlong forms: E0 80 80 fails because 80 is below
            // A0. The ED limit of 9F likewise shuts out surrogates.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // The lead byte is still counted here, so a three-byte form (n = 2) with only 2 bytes left
        // is cut short and fails.
        if (s.size() - i <= n) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
        }
        i += n + 1;
    }
    return true;
}

// An empty string is blank too.
bool blank(std::string_view s) {
    return s.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

} // namespace

std::optional<std::string> computer_name_of(std::optional<std::string_view> computername,
                                            std::optional<std::string_view> host_name) {
    if (computername && valid_utf8(*computername) && !blank(*computername))
        return std::string(*computername);
    if (host_name && valid_utf8(*host_name) && !blank(*host_name)) return std::string(*host_name);
    return std::nullopt;
}

std::optional<std::string> computer_name() {
    std::optional<std::string_view> variable;
    if (const char* v = std::getenv("COMPUTERNAME")) variable = v;
    char host[HOST_NAME_MAX + 1] = {};
    std::optional<std::string_view> name;
    // The last byte is withheld from the call and stays zero, so host is terminated even if a long
    // name is cut.
    if (::gethostname(host, sizeof host - 1) == 0) name = host;
    return computer_name_of(variable, name);
}

} // namespace vt::platform
