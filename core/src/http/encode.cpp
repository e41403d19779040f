// The encoders, the redaction of secrets, the capped JSON parse and the blank test.
#include "http/encode.h"
#include "http/client.h"

#include <array>
#include <cctype>
#include <cstring>

namespace vt::http {
namespace {

std::string percent_encode(std::string_view text, const char* kept, bool plus_for_space) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80) {
            out += c;
        } else if (c != '\0' && std::strchr(kept, c)) {
            out += c;
        } else if (c == ' ' && plus_for_space) {
            out += '+';
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

// The length of the Unicode white-space character at the start of text, or 0.
std::size_t space_length(std::string_view t) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
    if (t.empty()) return 0;
    if (std::strchr(" \t\n\v\f\r", t[0]) && t[0] != '\0') return 1;
    if (t.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (t.size() < 3) return 0;
    const unsigned code = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    if ((b(0) & 0xF0) != 0xE0) return 0;
    const bool space = code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 ||
                       code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000;
    return space ? 3 : 0;
}

bool secret_name(std::string_view name) {
    static constexpr std::array names{"key",   "api_key",      "apikey",
                                      "token", "access_token", "refresh_token"};
    for (std::string_view n : names) {
        if (n.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < n.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) == n[i];
        if (same) return true;
    }
    return false;
}

} // namespace

std::string form_encode(std::string_view text) {
    return percent_encode(text, "*-._", true);
}

std::string encode_path(std::string_view text) {
    return percent_encode(text, "!'()*-.:_~", false);
}

std::vector<std::string> encode_form_pairs(const Headers& fields) {
    std::vector<std::string> out;
    out.reserve(fields.size());
    for (const auto& [name, value] : fields)
        out.push_back(form_encode(name) + "=" + form_encode(value));
    return out;
}

bool is_blank(std::string_view text) {
    while (!text.empty()) {
        const auto n = space_length(text);
        if (n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

tl::expected<Json, std::string> parse_json(std::string_view text) {
    if (json::nesting_depth(text) > json::kMaxDepth)
        return tl::unexpected("the JSON text is nested more than " +
                              std::to_string(json::kMaxDepth) + " levels deep");
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        std::string_view what = e.what();
        if (what.starts_with("[json.exception.") && what.find("] ") != std::string_view::npos)
            what.remove_prefix(what.find("] ") + 2);
        return tl::unexpected(std::string(what));
    }
}

std::string redact(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        out += c;
        ++i;
        const bool query_start = c == '?' || c == '&' || c == ';';
        if (query_start) {
            const auto eq = text.find('=', i);
            const auto stop = text.find_first_of("&#; \t\r\n\"'", i);
            if (eq != std::string_view::npos && eq < stop && secret_name(text.substr(i, eq - i))) {
                out.append(text.substr(i, eq - i + 1)).append("***");
                i = stop == std::string_view::npos ? text.size() : stop;
            }
        } else if ((c == 'r' || c == 'R') && i >= 6) {
            const auto word = text.substr(i - 6, 6);
            const bool bearer =
                (word == "Bearer" || word == "bearer") && i < text.size() && text[i] == ' ';
            if (bearer) {
                const auto stop = text.find_first_of(" \t\r\n\"'", i + 1);
                out.append(" ***");
                i = stop == std::string_view::npos ? text.size() : stop;
            }
        }
    }
    return out;
}

} // namespace vt::http
