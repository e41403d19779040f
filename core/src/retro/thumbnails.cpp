/*
 * Builds the web address of a game's picture from a host, a repository, a picture kind and a name.
 * thumbnail_url reads the host on each call; code that needs many addresses reads it once and
 * calls thumbnail_url_at. The name is cleaned first and percent-encoded second, so a replaced
 * character reaches the address as "_" and not as an escape.
 */
#include "retro/thumbnails.h"

#include "http/endpoints.h"
#include "retro/state.h"
#include "runtime/text.h"

#include <algorithm>

namespace vt::retro {

std::string clean_thumbnail_name(std::string_view name) {
    static constexpr std::string_view kReplaced = "&*/:`<>?\\|\"";
    std::string out(name);
    for (char& c : out)
        if (kReplaced.find(c) != std::string_view::npos) c = '_';
    return out;
}

std::string percent_encode(std::string_view text) {
    static constexpr std::string_view kKept = "!'()-._~";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Bytes are taken as unsigned so that those from 0x80 up still give positions 0 to 15 in kHex:
    // "é" in UTF-8 becomes "%C3%A9".
    for (unsigned char c : text) {
        const bool plain = text::is_ascii_alnum(c) || kKept.find(char(c)) != std::string_view::npos;
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string percent_encode_text(std::string_view text) {
    return text.empty() ? std::string() : percent_encode(text);
}

std::string thumbnail_host() {
    return endpoints::address(endpoints::Service::Thumbnails);
}

std::string thumbnail_url_at(std::string_view host, std::string_view database_name,
                             std::string_view kind, std::string_view name) {
    std::string url;
    url.reserve(host.size() + database_name.size() + kind.size() + name.size() * 3 + 40);
    url += host;
    url += "/libretro-thumbnails/";
    // Marks where the repository starts, so that the replacement of blanks leaves the host alone.
    const auto repository = url.size();
    url += database_name;
    std::replace(url.begin() + std::ptrdiff_t(repository), url.end(), ' ', '_');
    url += "/master/";
    url += kind;
    url += '/';
    url += percent_encode_text(clean_thumbnail_name(name));
    url += ".png";
    return url;
}

std::string thumbnail_url(std::string_view database_name, std::string_view kind,
                          std::string_view name) {
    return thumbnail_url_at(thumbnail_host(), database_name, kind, name);
}

} // namespace vt::retro
