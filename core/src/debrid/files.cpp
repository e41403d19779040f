/*
 * Turns each service's JSON file list into one common list and picks the file to play from it. The
 * flat readers share one loop and differ in the fields they take and in what makes them drop an
 * element, while the AllDebrid tree is walked recursively. Choosing first narrows the list to
 * video files, then tries the hints from the most exact to the least, and ends with the largest.
 * The helpers pass pointers into the caller's vector, so that vector must stay unchanged until the
 * choice is copied out.
 */
#include "debrid/files.h"

#include "runtime/lenient.h"
#include "runtime/regex.h"
#include "runtime/text.h"

#include <fmt/format.h>

#include <array>

namespace vt::debrid {
namespace {

// Sample, trailer and featurette files, as a word of the file name.
const regex::Pattern& extra_clip() {
    // Compiled once, on the first call. A separator or an end of the name is needed on both sides:
    // "Show.sample.mkv" matches, "Resampled.mkv" doesn't.
    static const regex::Pattern pattern =
        *regex::Pattern::compile(R"((?i)(^|[ ._\-\[(])(sample|trailer|featurette)([ ._\-\])]|$))");
    return pattern;
}

// A path without a slash is returned whole; one that ends in a slash gives an empty name.
std::string after_last_slash(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Cuts at the last dot only, so "Show.05.mkv" keeps "Show.05".
std::string stem_of(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// A search that cannot run (invalid text, a limit hit) is no match.
bool matches(const regex::Pattern& pattern, std::string_view text) {
    auto subject = regex::Subject::checked(text);
    return subject && pattern.found_in(*subject);
}

std::string text_or_empty(const Json& entry, std::string_view key) {
    return lenient::value_text(entry, key).value_or("");
}

std::int64_t size_or_zero(const Json& entry, std::string_view key) {
    return lenient::arg_i64(entry, key).value_or(0);
}

// Read turns one element into a file or nothing, and nothing skips the element. A value that isn't
// an array gives an empty list, not an error.
template <class Read> std::vector<DebridFile> read_each(const Json& list, Read read) {
    std::vector<DebridFile> out;
    if (!list.is_array()) return out;
    for (const auto& entry : list)
        if (auto file = read(entry)) out.push_back(std::move(*file));
    return out;
}

// Of equal sizes the later file wins.
const DebridFile* largest(const std::vector<const DebridFile*>& files) {
    // Stays null for an empty list, so callers check for emptiness before they dereference.
    const DebridFile* best = nullptr;
    for (const DebridFile* f : files)
        if (!best || f->size >= best->size) best = f;
    return best;
}

// Collects every video and, apart, those that aren't extras. The full list is used only when the
// second is empty, so a torrent holding just a trailer still has something to play.
std::vector<const DebridFile*> candidates_of(const std::vector<DebridFile>& files) {
    std::vector<const DebridFile*> videos, main;
    for (const auto& f : files) {
        if (!has_video_extension(f.path)) continue;
        videos.push_back(&f);
        if (!matches(extra_clip(), file_name_of(f))) main.push_back(&f);
    }
    return main.empty() ? videos : main;
}

// Tries season and episode together first, then the bare episode number. Null means that neither
// pass found a file, and the caller goes on to its next hint.
const DebridFile* by_episode(const std::vector<const DebridFile*>& candidates,
                             std::optional<std::int32_t> season, std::int32_t episode) {
    std::vector<const DebridFile*> found;
    if (season) {
        // For season 1, episode 5 this takes "S01E05", "s1.e5" and "1x05". The guards on both
        // sides reject digits that belong to a longer number, as in "11x05" or "S01E50".
        auto pattern = regex::Pattern::compile(fmt::format(
            R"((?i)(?<![a-z0-9])(?:s0*{0}[ ._-]?e0*{1}|0*{0}x0*{1})(?![0-9]))", *season, episode));
        if (pattern)
            for (const DebridFile* f : candidates)
                if (matches(*pattern, file_name_of(*f))) found.push_back(f);
        if (!found.empty()) return largest(found);
    }
    // The season plays no part here. For episode 5, "Show - 05v2 [1080p]" matches: the space opens
    // the number, "v2" is an optional version, and the next space closes it. "1080p" can't pass
    // for episode 1080, because a "p" follows the digits.
    auto pattern = regex::Pattern::compile(
        fmt::format(R"((?i)(?:^|[ ._\[\-(]|e|ep)0*{}(?:v\d)?(?=[ ._\])\-]|$))", episode));
    if (pattern)
        for (const DebridFile* f : candidates)
            if (matches(*pattern, stem_of(file_name_of(*f)))) found.push_back(f);
    return found.empty() ? nullptr : largest(found);
}

} // namespace

std::vector<DebridFile> realdebrid_files(const Json& files) {
    return read_each(files, [](const Json& e) -> std::optional<DebridFile> {
        const auto id = lenient::arg_i64(e, "id");
        if (!id) return std::nullopt;
        const std::int64_t n = *id;
        std::optional<std::uint32_t> index;
        // Ids count from 1 and indexes from 0, so id 3 becomes index 2. The upper bound,
        // 4294967296, gives the largest index 32 bits can hold. A file with an id outside the
        // range is kept, but without an index.
        if (n >= 1 && n <= 0x100000000LL) index = static_cast<std::uint32_t>(n - 1);
        return DebridFile{std::to_string(n), text_or_empty(e, "path"), index,
                          size_or_zero(e, "bytes")};
    });
}

std::vector<DebridFile> torbox_files(const Json& files) {
    return read_each(files, [](const Json& e) -> std::optional<DebridFile> {
        const auto id = lenient::arg_i64(e, "id");
        if (!id) return std::nullopt;
        // With neither name the file stays in the list with an empty path, which has no video
        // extension and so is never chosen.
        auto name = lenient::value_text(e, "name");
        if (!name) name = lenient::value_text(e, "short_name");
        return DebridFile{std::to_string(*id), name.value_or(""), std::nullopt,
                          size_or_zero(e, "size")};
    });
}

std::vector<DebridFile> premiumize_files(const Json& content) {
    return read_each(content, [](const Json& e) -> std::optional<DebridFile> {
        // The link serves as the key, so an element with neither kind of link is dropped.
        auto link = lenient::value_text(e, "link");
        if (!link) link = lenient::value_text(e, "stream_link");
        if (!link) return std::nullopt;
        return DebridFile{std::move(*link), text_or_empty(e, "path"), std::nullopt,
                          size_or_zero(e, "size")};
    });
}

std::vector<DebridFile> debridlink_files(const Json& files) {
    return read_each(files, [](const Json& e) -> std::optional<DebridFile> {
        auto url = lenient::value_text(e, "downloadUrl");
        auto percent = lenient::arg_i64(e, "downloadPercent");
        if (!url || !percent || *percent < 100) return std::nullopt;
        return DebridFile{std::move(*url), text_or_empty(e, "name"), std::nullopt,
                          size_or_zero(e, "size")};
    });
}

namespace {

// Carries the path down as prefix: folder "A" holding "b.mkv" gives "A/b.mkv". An element with an
// "e" array counts as a folder even if it also has a link; one with neither adds nothing.
void walk_alldebrid(const Json& entries, const std::string& prefix, std::vector<DebridFile>& out) {
    if (!entries.is_array()) return;
    for (const auto& e : entries) {
        if (!e.is_object()) continue;
        const std::string name = text_or_empty(e, "n");
        if (const Json* folder = lenient::member(e, "e"); folder && folder->is_array()) {
            walk_alldebrid(*folder, prefix + name + "/", out);
        } else if (const Json* link = lenient::member(e, "l"); link && link->is_string()) {
            out.push_back(
                {link->get<std::string>(), prefix + name, std::nullopt, size_or_zero(e, "s")});
        }
    }
}

} // namespace

std::vector<DebridFile> alldebrid_files(const Json& tree) {
    std::vector<DebridFile> out;
    walk_alldebrid(tree, "", out);
    return out;
}

bool has_video_extension(std::string_view name) {
    static constexpr std::array<std::string_view, 12> extensions = {
        ".mkv", ".mp4",  ".m4v", ".avi", ".mov", ".webm",
        ".ts",  ".m2ts", ".wmv", ".flv", ".mpg", ".mpeg"};
    const std::string lowered = text::ascii_lower(name);
    // The dot is part of each extension, so "movie.TS" passes and "parts" doesn't.
    for (auto ext : extensions)
        if (lowered.ends_with(ext)) return true;
    return false;
}

std::string file_name_of(const DebridFile& file) {
    return after_last_slash(file.path);
}

std::vector<Json> selected_entries(const Json& files) {
    std::vector<Json> out;
    if (!files.is_array()) return out;
    for (const auto& e : files)
        if (lenient::arg_i64(e, "selected") == 1) out.push_back(e);
    return out;
}

std::optional<DebridFile> choose_file(const std::vector<DebridFile>& files,
                                      const FileHints& hints) {
    const auto candidates = candidates_of(files);
    if (candidates.empty()) return std::nullopt;
    if (hints.file_name) {
        // The hint may carry folders. Only its last part is compared, ignoring case, with names
        // cut the same way.
        const std::string wanted = after_last_slash(*hints.file_name);
        const auto trimmed = text::trim(wanted);
        if (!trimmed.empty())
            for (const DebridFile* f : candidates)
                if (text::iequals(file_name_of(*f), trimmed)) return *f;
    }
    if (hints.episode)
        if (const DebridFile* f = by_episode(candidates, hints.season, *hints.episode)) return *f;
    // Searches the candidates, not all files: an index that points at a subtitle, or at a sample
    // beside a real video, finds nothing here and the largest video is taken. Files without an
    // index can't match.
    if (hints.file_idx)
        for (const DebridFile* f : candidates)
            if (f->index == hints.file_idx) return *f;
    return *largest(candidates);
}

} // namespace vt::debrid
