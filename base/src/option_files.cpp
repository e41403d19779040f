/*
 * Reads and writes option files with one key = "value" pair per line. Reading is lenient and
 * passes over lines that hold no pair, while writing stops with an error text at a pair it
 * refuses. A write builds the whole text in memory, syncs it to a temporary file and renames that
 * over the target. Pairs keep their order and duplicates, but comments are dropped on reading, so
 * a read followed by a write loses them.
 */
#include "base/option_files.h"

#include "base/files.h"
#include "base/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace vt::retro_common {
namespace {

// The pair has no form in the file when it would read back as something else.
std::optional<std::string> unwritable(const Pair& pair) {
    const auto line_break = [](std::string_view s) {
        return s.find_first_of("\r\n") != std::string_view::npos;
    };
    // The reader splits at line ends first, so a break inside a pair would cut it in two.
    if (line_break(pair.key) || line_break(pair.value))
        return "An option's key or value can't hold a line break.";
    // The reader splits at the first "=": key a=b with value c would come back as key a. A value
    // may hold both characters, since the reader takes off just the outer quotes.
    if (pair.key.find_first_of("=\"") != std::string::npos || text::trim(pair.key).starts_with('#'))
        return "An option key can't hold \"=\" or a double quote, or start with \"#\".";
    return std::nullopt;
}

// The target's path with its extension replaced by "tmp".
std::string temporary_path(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // The dot must lie inside the file name and not at its start. "/a/x.opt" gives "/a/x.tmp", but
    // "/a.b/c" gives "/a.b/c.tmp" and "/a/.opt" gives "/a/.opt.tmp".
    if (dot != std::string::npos && dot > name) return path.substr(0, dot) + ".tmp";
    return path + ".tmp";
}

// On failure the file may be left half written; the caller removes it.
tl::expected<void, std::string> write_synced(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return tl::unexpected(os_error_text(errno));
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A signal came before any byte was written: try the same bytes again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Kept before close(), which may set errno itself.
            const int code = errno;
            ::close(fd);
            return tl::unexpected(os_error_text(code));
        }
        // write() may take fewer bytes than asked for; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // On disk before the rename: a power cut leaves the former file or the new one whole.
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return tl::unexpected(os_error_text(code));
    }
    // close() can still report a failed write, so its result counts too.
    if (::close(fd) != 0) return tl::unexpected(os_error_text(errno));
    return {};
}

} // namespace

Pairs parse_config(std::string_view bytes) {
    // Owns the characters that every view below points into; the pairs copy what they keep.
    const std::string text = text::lossy_utf8(bytes);
    Pairs pairs;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        // Without a line feed the count is npos and the line runs to the end, so a last line needs
        // no newline. The trim below also takes the "\r" of a CRLF ending.
        std::string_view line = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
        line = text::trim(line);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = text::trim(line.substr(0, eq));
        if (key.empty()) continue;
        std::string_view value = text::trim(line.substr(eq + 1));
        if (value.starts_with('"')) {
            value.remove_prefix(1);
            // Tested after the opening quote is gone, so a value of one lone quote becomes empty.
            // A missing closing quote is accepted.
            if (value.ends_with('"')) value.remove_suffix(1);
        }
        pairs.push_back({std::string(key), std::string(value)});
    }
    return pairs;
}

std::optional<Pairs> read_config(const std::string& path) {
    auto bytes = read_file(path);
    if (!bytes) return std::nullopt;
    return parse_config(*bytes);
}

// Changes the first pair with the key in place and leaves later duplicates alone; a new key goes
// to the end.
void set_pair(Pairs& pairs, std::string_view key, std::string_view value) {
    for (auto& pair : pairs) {
        if (pair.key == key) {
            pair.value = value;
            return;
        }
    }
    pairs.push_back({std::string(key), std::string(value)});
}

tl::expected<void, std::string> write_config(const std::string& path, const Pairs& pairs) {
    std::string text;
    for (const auto& pair : pairs) {
        // Refused before anything on disk is touched.
        if (auto why = unwritable(pair)) return tl::unexpected(*why);
        text += pair.key;
        text += " = \"";
        text += pair.value;
        text += "\"\n";
    }
    std::error_code ec;
    const auto folder = std::filesystem::path(path).parent_path();
    // A bare file name has no folder to create.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return tl::unexpected(os_error_text(ec.value()));
    }
    // In the target's own folder, so the rename stays on one file system and replaces the target
    // in one step.
    const std::string temporary = temporary_path(path);
    if (auto written = write_synced(temporary, text); !written) {
        ::unlink(temporary.c_str());
        return written;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return tl::unexpected(os_error_text(code));
    }
    return {};
}

} // namespace vt::retro_common
