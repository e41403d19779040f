/*
 * Makes a program the current user's handler for a link scheme by way of two files.
 * register_handler() writes a desktop entry under the data folder, then names that entry as the
 * scheme's default in mimeapps.list under the configuration folder. The texts come from functions
 * that touch no files; write_if_changed() does the writing. It gives no sign of failure, so a
 * caller isn't told whether the registration took hold.
 */
#include "platform/protocol.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace vt::platform {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> env_path(const char* name) {
    const char* v = std::getenv(name);
    // Relative values are invalid by the base-directory rules and are ignored.
    if (!v || !*v || v[0] != '/') return std::nullopt;
    return fs::path(v);
}

std::optional<std::string> read_whole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// Replaces the file through a temporary beside it, so a reader never sees half of it.
void write_if_changed(const fs::path& file, const std::string& content) {
    // A missing or unreadable file reads as nullopt, which equals no string, so the write goes
    // ahead even when `content` is empty.
    if (read_whole(file) == content) return;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::path tmp = file;
    tmp += ".vantrel-tmp";
    {
        // The stream has a block of its own so that it is closed before rename() gives the file
        // its final name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << content;
        out.flush();
        if (!out) {
            out.close();
            fs::remove(tmp, ec);
            return;
        }
    }
    fs::rename(tmp, file, ec);
    if (ec) fs::remove(tmp, ec);
}

std::string trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

bool is_group_header(const std::string& line) {
    // The size test must come first, since front() and back() aren't defined on an empty string.
    std::string t = trimmed(line);
    return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

} // namespace

// HOME matters just for a folder whose own variable is missing or relative; with both XDG
// variables absolute it may be unset.
std::optional<Protocol> Protocol::for_current_user() {
    auto home = env_path("HOME");
    auto data = env_path("XDG_DATA_HOME");
    auto config = env_path("XDG_CONFIG_HOME");
    if (!data && home) data = *home / ".local" / "share";
    if (!config && home) config = *home / ".config";
    if (!data || !config) return std::nullopt;
    return Protocol(*data, *config);
}

Protocol::Protocol(fs::path data_home, fs::path config_home)
    : data_home_(std::move(data_home)), config_home_(std::move(config_home)) {}

fs::path Protocol::desktop_file(const std::string& scheme) const {
    return data_home_ / "applications" / (scheme + ".desktop");
}

fs::path Protocol::mimeapps_file() const {
    return config_home_ / "mimeapps.list";
}

void Protocol::register_handler(const LinkHandler& handler) const {
    write_if_changed(desktop_file(handler.scheme), desktop_entry(handler));
    const fs::path list = mimeapps_file();
    std::string current = read_whole(list).value_or(std::string());
    write_if_changed(list, with_default_handler(current, "x-scheme-handler/" + handler.scheme,
                                                handler.scheme + ".desktop"));
}

// The program /opt/a$b is "/opt/a\$b" %u after the first pass and "/opt/a\\$b" %u after the
// second; a backslash in the path ends up as four. The closing %u is added after the first loop,
// so its percent sign isn't doubled.
std::string exec_line(const std::string& program) {
    // Quoting rule first (inside double quotes: \" \` \$ \\), a literal % doubled for the
    // field-code expansion, then the string-value escapes of the file format on top.
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += "\" %u";
    std::string value;
    for (char c : quoted) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

std::string desktop_entry(const LinkHandler& handler) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           handler.display_name +
           "\n"
           "Exec=" +
           exec_line(handler.program) +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=x-scheme-handler/" +
           handler.scheme + ";\n";
}

// Works line by line, so other entries, comments and groups keep their place and text. Given its
// own output it returns the same text, which lets write_if_changed() leave the file alone when the
// handler is registered again.
std::string with_default_handler(const std::string& mimeapps, const std::string& mime,
                                 const std::string& desktop_id) {
    const std::string group = "[Default Applications]";
    const std::string entry = mime + "=" + desktop_id;
    std::vector<std::string> lines;
    std::istringstream in(mimeapps);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);

    bool in_group = false, seen_group = false, done = false;
    size_t group_end = lines.size();
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        if (is_group_header(lines[i])) {
            // The next header ends the search, so a later group of the same name isn't looked at.
            if (in_group) {
                group_end = i;
                break;
            }
            in_group = trimmed(lines[i]) == group;
            seen_group = seen_group || in_group;
            continue;
        }
        if (!in_group) continue;
        size_t eq = lines[i].find('=');
        if (eq != std::string::npos && trimmed(std::string_view(lines[i]).substr(0, eq)) == mime) {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (seen_group) {
            // Insert after the group's last non-blank line.
            size_t at = group_end;
            // With the group's header at 0, an entry at 1, a blank line at 2 and the next header
            // at 3, `at` goes from 3 to 2 and the new entry lands above the blank line. The
            // group's header isn't blank, so the loop can't pass it.
            while (at > 0 && trimmed(lines[at - 1]).empty())
                --at;
            lines.insert(lines.begin() + at, entry);
        } else {
            if (!lines.empty() && !trimmed(lines.back()).empty()) lines.emplace_back();
            lines.push_back(group);
            lines.push_back(entry);
        }
    }
    std::string out;
    for (const auto& line : lines)
        out += line + "\n";
    return out;
}

// The kernel's link names the running executable whatever argv[0] or the working directory says.
std::optional<fs::path> running_program() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe;
}

} // namespace vt::platform
