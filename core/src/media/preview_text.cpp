#include "media/preview_text.h"

#include "runtime/utf8.h"

#include <charconv>
#include <cstdint>
#include <cstring>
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

// Whether some byte of s is a control character, '"', '\\' or past ASCII: eight bytes a step,
// since nearly every text of a list has none and this scan is most of the cost of writing it.
bool needs_care(std::string_view s) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    const auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const auto word_needs_care = [&](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + at, 8);
        // A byte below 0x20 borrows into its high bit; one past ASCII has it set already.
        return (((w - 0x20 * ones) | w | has_zero(w ^ ('"' * ones)) | has_zero(w ^ ('\\' * ones))) &
                highs) != 0;
    };
    if (s.size() >= 8) {
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8)
            if (word_needs_care(i)) return true;
        // The last bytes as the end of one more word, overlapping the one before.
        return i < s.size() && word_needs_care(s.size() - 8);
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') return true;
    }
    return false;
}

void append_string(std::string& out, std::string_view s) {
    if (!needs_care(s)) {
        out += '"';
        out += s;
        out += '"';
        return;
    }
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

// A number as std::to_string writes it, with no string made for it.
void append_integer(std::string& out, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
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

// Up to "media": the members before the card.
void append_progress_head(std::string& out, const WatchProgress& p) {
    out += R"({"metaId":)";
    append_string(out, p.metaId);
    out += R"(,"videoId":)";
    append_string(out, p.videoId);
    out += R"(,"type":)";
    append_string(out, p.type);
    out += R"(,"positionMs":)";
    append_integer(out, p.positionMs);
    out += R"(,"durationMs":)";
    append_integer(out, p.durationMs);
    out += R"(,"updated":)";
    append_integer(out, p.updated);
    out += R"(,"media":)";
}

void append_progress_tail(std::string& out, const WatchProgress& p) {
    out += R"(,"episodeLabel":)";
    if (p.episodeLabel)
        append_string(out, *p.episodeLabel);
    else
        out += "null";
    out += '}';
}

void append_stored_member(std::string& out, std::string_view key, const Json* v,
                          std::string& scratch) {
    if (!v) return;
    out += key;
    append_string(out, stored_text(*v, scratch));
}

// append_preview's text for the preview read_meta_preview makes of the stored members.
void append_stored(std::string& out, const StoredPreview& m) {
    std::string scratch; // only for a member that is not a string
    out += R"({"id":)";
    append_string(out, m.id ? stored_text(*m.id, scratch) : std::string_view(*m.missing_id));
    out += R"(,"type":)";
    append_string(out, m.type ? stored_text(*m.type, scratch) : std::string_view("movie"));
    out += R"(,"name":)";
    append_string(out, stored_text(*m.name, scratch));
    append_stored_member(out, R"(,"poster":)", m.poster, scratch);
    append_stored_member(out, R"(,"background":)", m.background, scratch);
    append_stored_member(out, R"(,"logo":)", m.logo, scratch);
    append_stored_member(out, R"(,"description":)", m.description, scratch);
    if (m.releaseInfo) {
        out += R"(,"releaseInfo":)";
        append_value(out, *m.releaseInfo);
    }
    if (m.imdbRating) {
        out += R"(,"imdbRating":)";
        append_value(out, *m.imdbRating);
    }
    if (m.genres) {
        out += R"(,"genres":[)";
        bool first = true;
        for (const Json& genre : *m.genres) {
            if (!gives_text(genre)) continue;
            if (!first) out += ',';
            first = false;
            append_string(out, stored_text(genre, scratch));
        }
        out += ']';
    }
    append_stored_member(out, R"(,"posterShape":)", m.posterShape, scratch);
    out += '}';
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
    append_progress_head(out, p);
    if (p.media)
        append_preview(out, *p.media);
    else
        out += "null";
    append_progress_tail(out, p);
}

bool append_stored_preview_text(std::string& out, const Json& value,
                                const std::string* missing_id) {
    const auto stored = read_stored_preview(value, missing_id);
    if (!stored) return false;
    append_stored(out, *stored);
    return true;
}

void append_stored_preview_text(std::string& out, const StoredPreview& preview) {
    append_stored(out, preview);
}

bool append_watch_progress_text(std::string& out, const WatchProgress& p, const Json* card) {
    append_progress_head(out, p);
    const bool has_card = card && append_stored_preview_text(out, *card, &p.metaId);
    if (!has_card) out += "null";
    append_progress_tail(out, p);
    return has_card;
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
