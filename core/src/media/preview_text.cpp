#include "media/preview_text.h"

#include "runtime/utf8.h"

#include <string_view>

namespace vt::media {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The escapes of json::dump: a backslash before '"' and '\', the five short forms, \u00xx for
// the other control characters; everything else as it is.
void append_escaped(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
        case '"':
            out += R"(\")";
            break;
        case '\\':
            out += R"(\\)";
            break;
        case '\b':
            out += R"(\b)";
            break;
        case '\f':
            out += R"(\f)";
            break;
        case '\n':
            out += R"(\n)";
            break;
        case '\r':
            out += R"(\r)";
            break;
        case '\t':
            out += R"(\t)";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += R"(\u00)";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
}

void append_string(std::string& out, std::string_view s) {
    bool plain = true, ascii = true;
    for (char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        ascii &= byte < 0x80;
        plain &= byte >= 0x20 && c != '"' && c != '\\';
    }
    // json::dump's own repair of invalid UTF-8, so that both writers agree on every text.
    if (!ascii && !utf8::valid(s)) {
        out += json::dump(Json(std::string(s)));
        return;
    }
    out += '"';
    if (plain)
        out += s;
    else
        append_escaped(out, s);
    out += '"';
}

void append_value(std::string& out, const Json& value) {
    if (value.is_string())
        append_string(out, value.get_ref<const std::string&>());
    else
        out += json::dump(value);
}

void append_member(std::string& out, std::string_view key, const std::optional<std::string>& v) {
    if (!v) return;
    out += key;
    append_string(out, *v);
}

void append_member(std::string& out, std::string_view key, const std::optional<Json>& v) {
    if (!v) return;
    out += key;
    append_value(out, *v);
}

// write_meta_preview's keys in its order.
void append_preview(std::string& out, const MetaPreview& m) {
    out += R"({"id":)";
    append_string(out, m.id);
    out += R"(,"type":)";
    append_string(out, m.type);
    out += R"(,"name":)";
    append_string(out, m.name);
    append_member(out, R"(,"poster":)", m.poster);
    append_member(out, R"(,"background":)", m.background);
    append_member(out, R"(,"logo":)", m.logo);
    append_member(out, R"(,"description":)", m.description);
    append_member(out, R"(,"releaseInfo":)", m.releaseInfo);
    append_member(out, R"(,"imdbRating":)", m.imdbRating);
    if (m.genres) {
        out += R"(,"genres":[)";
        for (std::size_t i = 0; i < m.genres->size(); ++i) {
            if (i) out += ',';
            append_string(out, (*m.genres)[i]);
        }
        out += ']';
    }
    append_member(out, R"(,"posterShape":)", m.posterShape);
    out += '}';
}

// About the bytes of the preview's text, so that an entry written into an empty string is
// allocated once and not grown five times.
std::size_t text_size(const MetaPreview& m) {
    const auto size = [](const std::optional<std::string>& v) { return v ? v->size() + 16 : 0; };
    return 32 + m.id.size() + m.type.size() + m.name.size() + size(m.poster) + size(m.background) +
           size(m.logo) + size(m.description) + size(m.posterShape) +
           (m.genres ? 16 * m.genres->size() + 12 : 0) + (m.releaseInfo ? 32 : 0) +
           (m.imdbRating ? 32 : 0);
}

} // namespace

void append_meta_preview_text(std::string& out, const MetaPreview& m) {
    out.reserve(out.size() + text_size(m));
    append_preview(out, m);
}

void append_watch_progress_text(std::string& out, const WatchProgress& p) {
    out.reserve(out.size() + 160 + p.metaId.size() + p.videoId.size() + p.type.size() +
                (p.media ? text_size(*p.media) : 0) +
                (p.episodeLabel ? p.episodeLabel->size() : 0));
    out += R"({"metaId":)";
    append_string(out, p.metaId);
    out += R"(,"videoId":)";
    append_string(out, p.videoId);
    out += R"(,"type":)";
    append_string(out, p.type);
    out += R"(,"positionMs":)";
    out += std::to_string(p.positionMs);
    out += R"(,"durationMs":)";
    out += std::to_string(p.durationMs);
    out += R"(,"updated":)";
    out += std::to_string(p.updated);
    out += R"(,"media":)";
    if (p.media)
        append_preview(out, *p.media);
    else
        out += "null";
    out += R"(,"episodeLabel":)";
    if (p.episodeLabel)
        append_string(out, *p.episodeLabel);
    else
        out += "null";
    out += '}';
}

void append_metas_text(std::string& out, const std::vector<MetaPreview>& metas) {
    out += '[';
    for (std::size_t i = 0; i < metas.size(); ++i) {
        if (i) out += ',';
        append_preview(out, metas[i]);
    }
    out += ']';
}

} // namespace vt::media
