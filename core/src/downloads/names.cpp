/*
 * Decides which folder a download goes to and what its file is called. base_name makes a cleaned
 * title and a separate episode or year suffix, extension_for takes the ending from the address,
 * and free_path joins them, adding a counter until the caller's test finds the name free.
 * part_path derives the name of the unfinished file from that result. Text is cut only between
 * UTF-8 characters, while the final name is measured in bytes.
 */
#include "downloads/names.h"

#include "runtime/lenient.h"
#include "runtime/text.h"

#include <fmt/format.h>

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>

namespace vt::downloads {
namespace {

// The first entry doubles as the fallback in extension_for.
constexpr std::array<std::string_view, 8> kExtensions = {".mkv",  ".mp4", ".m4v", ".avi",
                                                         ".webm", ".mov", ".ts",  ".wmv"};
// Counts characters, not bytes: 150 characters of four bytes take 600 bytes, so free_path still
// has to shorten by bytes.
constexpr std::size_t kMaxTitleChars = 150;
constexpr std::string_view kPartSuffix = ".part";

bool continuation(char c) {
    // Bytes after the first in a UTF-8 character have the form 10xxxxxx, so masking the top two
    // bits leaves 0x80.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte length of the character at the start of text (1 for a stray byte).
std::size_t char_length(std::string_view text) {
    // Starting at 1 makes sure that loops which step by this length move on even through malformed
    // text.
    std::size_t n = 1;
    while (n < text.size() && continuation(text[n]))
        ++n;
    return n;
}

// Covers control characters and the punctuation that Windows forbids in file names. The slash
// matters here as well, since it would split the name into folders. In the two-byte case the
// second byte is known to be at least 0x80, so only its upper end is tested.
bool unsafe(std::string_view ch) {
    if (ch.size() == 1) {
        const auto c = static_cast<unsigned char>(ch[0]);
        return c < 0x20 || c == 0x7F ||
               std::string_view("<>:\"/\\|?*").find(ch[0]) != std::string_view::npos;
    }
    // U+0080 to U+009F: C2 80 … C2 9F.
    return ch.size() == 2 && static_cast<unsigned char>(ch[0]) == 0xC2 &&
           static_cast<unsigned char>(ch[1]) <= 0x9F;
}

std::string home_folder() {
    // An empty HOME counts as unset; the user database comes next, and the root folder is the last
    // resort.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// XDG_VIDEOS_DIR from user-dirs.dirs: "$HOME/…" or an absolute path; a value that is the home
// folder itself means the folder is switched off.
std::optional<fs::path> xdg_videos(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of .config in the home folder.
    const fs::path base = config && *config == '/' ? fs::path(config) : fs::path(home) / ".config";
    std::ifstream in(base / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        constexpr std::string_view key = "XDG_VIDEOS_DIR=\"";
        // The key ends in the opening quote, so the length test keeps that quote from being taken
        // for the closing one as well.
        if (!line.starts_with(key) || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // With the home folder /home/u, "$HOME/Films" becomes /home/u/Films; 5 is the length of
        // "$HOME".
        if (value.starts_with("$HOME")) value = home + value.substr(5);
        if (value.empty() || value.front() != '/') return std::nullopt;
        // Trailing slashes are dropped first because lexically_normal() keeps one, and /home/u/
        // would then differ from /home/u. The size test keeps a lone "/" intact.
        const auto bare = [](std::string p) {
            while (p.size() > 1 && p.back() == '/')
                p.pop_back();
            return fs::path(p).lexically_normal();
        };
        if (bare(value) == bare(home)) return std::nullopt;
        return fs::path(value);
    }
    return std::nullopt;
}

// An unsigned 32-bit decimal number: digits, at most one leading "+", at least one digit.
std::optional<std::uint32_t> episode_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps the value within 32 bits, so the next multiplication by
        // ten can't overflow 64 bits.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// "abc:2:5" gives " - S02E05". There must be exactly three pieces, and empty ones count, so
// "abc::5" passes the count but fails on its empty season.
std::optional<std::string> episode_suffix(std::string_view video_id) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const auto colon = video_id.find(':', start);
        pieces.push_back(video_id.substr(start, colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (pieces.size() != 3) return std::nullopt;
    auto season = episode_number(pieces[1]);
    auto episode = episode_number(pieces[2]);
    if (!season || !episode) return std::nullopt;
    return fmt::format(" - S{:02}E{:02}", *season, *episode);
}

std::optional<std::string> year_suffix(const Json& meta) {
    auto info = lenient::value_text(meta, "releaseInfo");
    // "2019-2022" gives " (2019)". If the fifth byte continues a character, cutting after four
    // would split it, so no suffix is made. The four bytes need not be digits, which is why they
    // are blanked like a title.
    if (!info || info->size() < 4 || (info->size() > 4 && continuation((*info)[4])))
        return std::nullopt;
    return " (" + blank_unsafe_chars(std::string_view(*info).substr(0, 4)) + ")";
}

} // namespace

fs::path folder(std::string_view configured) {
    const auto trimmed = text::trim(configured);
    // A configured folder is used as it stands; only the default gets a subfolder of its own.
    if (!trimmed.empty()) return fs::path(std::string(trimmed));
    const std::string home = home_folder();
    return xdg_videos(home).value_or(fs::path(home) / "Videos") / "Vantrel";
}

std::string blank_unsafe_chars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto ch = text.substr(0, char_length(text));
        if (unsafe(ch))
            out += ' ';
        else
            out += ch;
        text.remove_prefix(ch.size());
    }
    return out;
}

// Blanks unsafe characters, joins runs of white space into one space and strips dots and spaces
// from the end: " A/B  C. " becomes "A B C". A title with nothing left becomes "Video".
std::string safe_name(std::string_view text) {
    const std::string blanked = blank_unsafe_chars(text);
    std::string joined;
    std::string_view rest = blanked;
    bool gap = false;
    while (!rest.empty()) {
        if (const auto space = text::leading_space(rest)) {
            gap = true;
            rest.remove_prefix(space);
            continue;
        }
        // The gap is written only when another character follows, so no space appears at either
        // end.
        if (gap && !joined.empty()) joined += ' ';
        gap = false;
        const auto ch = rest.substr(0, char_length(rest));
        joined += ch;
        rest.remove_prefix(ch.size());
    }
    while (!joined.empty() && (joined.back() == '.' || joined.back() == ' '))
        joined.pop_back();
    if (joined.empty()) return "Video";
    std::size_t end = 0;
    for (std::size_t chars = 0; end < joined.size() && chars < kMaxTitleChars; ++chars)
        end += char_length(std::string_view(joined).substr(end));
    joined.resize(end);
    return joined;
}

// An episode suffix takes precedence over the year. It stays apart from the title so that
// free_path can shorten the title and keep the suffix whole.
BaseName base_name(const Json& meta, std::string_view video_id) {
    BaseName base{safe_name(lenient::value_text(meta, "name").value_or("Video")), {}};
    if (auto episode = episode_suffix(video_id))
        base.suffix = std::move(*episode);
    else if (auto year = year_suffix(meta))
        base.suffix = std::move(*year);
    return base;
}

std::string_view extension_for(std::string_view url) {
    // The query and fragment are dropped first, so "film.MP4?x=.avi" gives ".mp4".
    const std::string lower = text::ascii_lower(url.substr(0, url.find_first_of("?#")));
    for (auto ext : kExtensions)
        if (lower.ends_with(ext)) return ext;
    return kExtensions[0];
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    // text[end] is the first byte left out; while it continues a character, the cut moves back.
    // "aé" takes 3 bytes, so a limit of 2 gives "a".
    while (end > 0 && continuation(text[end]))
        --end;
    return text.substr(0, end);
}

fs::path free_path(const fs::path& folder, const BaseName& base, std::string_view extension,
                   const std::function<bool(const fs::path&)>& taken) {
    for (std::uint64_t k = 1;; ++k) {
        std::string tail = base.suffix;
        if (k > 1) tail += fmt::format(" ({})", k);
        tail += extension;
        // Leaves space for the suffix that part_path adds, so the unfinished file's name fits the
        // limit too.
        const std::size_t room = kMaxNameBytes - kPartSuffix.size();
        // The room is worked out anew for each k because the counter lengthens the tail: " -
        // S02E05", " (2)" and ".mkv" take 17 bytes together. A tail longer than the room leaves an
        // empty title instead of wrapping the unsigned subtraction.
        std::string name(utf8_prefix(base.title, room > tail.size() ? room - tail.size() : 0));
        name += tail;
        // Cleaned titles hold no "/" and never end in a dot, so the name stays in the folder.
        fs::path candidate = folder / name;
        if (!taken(candidate)) return candidate;
    }
}

fs::path part_path(const fs::path& final_path) {
    const std::string ext = final_path.extension().string();
    fs::path part = final_path;
    // Keeps the real extension in front: film.mkv becomes film.mkv.part, and a name without an
    // extension gets .mkv.part.
    part.replace_extension((ext.empty() ? std::string(".mkv") : ext) + std::string(kPartSuffix));
    return part;
}

} // namespace vt::downloads
