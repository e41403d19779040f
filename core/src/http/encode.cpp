// The encoders, the redaction of secrets (and of addresses in failure texts) and the capped JSON
// parse.
#include "http/client.h"
#include "http/without_address.h"
#include "runtime/text.h"
#include "runtime/utf8.h"

#include <algorithm>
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

bool secret_name(std::string_view name) {
    static constexpr std::array names{"key",          "api_key",       "apikey",   "token",
                                      "access_token", "refresh_token", "username", "password"};
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return text::iequals(name, n); });
}

// After "/live/" or "/timeshift/": the user name and password segments that stream addresses of
// IPTV providers carry. Returns how much of rest it consumed, appending the hidden form.
std::size_t credential_segments(std::string_view rest, std::string& out) {
    std::size_t at = 0;
    for (std::string_view word : {"live/", "timeshift/"}) {
        if (!rest.starts_with(word)) continue;
        out.append(word);
        at = word.size();
        for (int segment = 0; segment < 2 && at < rest.size(); ++segment) {
            const auto stop = rest.find_first_of("/?#& \t\r\n\"'", at);
            out.append("***");
            at = stop == std::string_view::npos ? rest.size() : stop;
            if (segment == 0 && at < rest.size() && rest[at] == '/') out += rest[at++];
        }
        return at;
    }
    return 0;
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

tl::expected<Json, std::string> parse_json(std::string_view text,
                                           const Json::parser_callback_t& callback) {
    // Nearly every body is valid and shallow: one pass gives it. Anything else is judged again
    // below, which names the fault or repairs the UTF-8. A callback may keep what it is handed,
    // so its text is read once, on the judged road.
    if (!callback)
        if (auto value = json::parse_outside(text)) return std::move(*value);
    if (json::nesting_depth(text) > json::kMaxDepth)
        return tl::unexpected("the JSON text is nested more than " +
                              std::to_string(json::kMaxDepth) + " levels deep");
    try {
        // The body is read as text: each invalid UTF-8 sequence becomes U+FFFD rather than
        // failing the whole answer (one Latin-1 name would empty a list).
        if (!utf8::valid(text)) return Json::parse(utf8::lossy(text), callback);
        return Json::parse(text, callback);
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
        if (c == '/') {
            i += credential_segments(text.substr(i), out);
        } else if (query_start) {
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

std::string without_address(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto found = std::min(text.find("http://", at), text.find("https://", at));
        if (found == std::string_view::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, found - at);
        auto end = text.find_first_of(" \t\r\n\"'", found);
        at = end == std::string_view::npos ? text.size() : end;
        out += "the service";
    }
    return redact(out);
}

} // namespace vt::http
