/*
 * Finds players by testing whether files exist, without running them. The folders come in as a
 * Places value, so the search itself doesn't depend on the environment; only system_places reads
 * that. The PATH is tried first, then the fixed folders, then the flatpak exports, and the first
 * hit wins.
 */
#include "external/detect.h"

#include "runtime/text.h"

#include <cstdlib>
#include <system_error>

namespace vt::external {
namespace fs = std::filesystem;
namespace {

// With the error code, a path that can't be examined counts as no file instead of throwing.
bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec); // follows links: a link to a folder doesn't count
}

std::optional<fs::path> detect(const Places& places, const std::string& name,
                               const std::string& flatpak_id) {
    if (auto found = find_on_path(places.path, name)) return found;
    for (const auto& folder : places.folders)
        if (is_file(folder / name)) return folder / name;
    // Flatpak names its exported links by application id, as in exports/bin/org.videolan.VLC, not
    // by program name.
    for (const auto& exports : places.flatpak_exports)
        if (is_file(exports / flatpak_id)) return exports / flatpak_id;
    return std::nullopt;
}

} // namespace

Places system_places() {
    Places p;
    if (const char* path = std::getenv("PATH")) p.path = path;
    p.folders = {"/usr/bin", "/usr/local/bin", "/snap/bin"};
    p.flatpak_exports = {"/var/lib/flatpak/exports/bin"};
    // An empty HOME would give a relative folder, searched from wherever the process runs.
    if (const char* home = std::getenv("HOME"); home && *home)
        p.flatpak_exports.push_back(fs::path(home) / ".local/share/flatpak/exports/bin");
    return p;
}

std::optional<fs::path> find_on_path(const std::string& path, const std::string& name) {
    std::size_t from = 0;
    // The end is included so that the last entry needs no ":" after it: "/a:/b" gives "/a" from 0
    // and "/b" from 3, then from is 6 and the loop ends.
    while (from <= path.size()) {
        std::size_t to = path.find(':', from);
        if (to == std::string::npos) to = path.size();
        const fs::path folder(path.substr(from, to - from));
        from = to + 1;
        if (folder.empty() || folder.is_relative()) continue;
        if (is_file(folder / name)) return folder / name;
    }
    return std::nullopt;
}

std::optional<fs::path> detect_vlc(const Places& places) {
    return detect(places, "vlc", "org.videolan.VLC");
}

std::optional<fs::path> detect_mpv(const Places& places) {
    return detect(places, "mpv", "io.mpv.Mpv");
}

Json list_players(const Places& places) {
    Json out = Json::array();
    auto entry = [&](const char* id, const char* name, const fs::path& path) {
        Json e;
        e["id"] = id;
        e["name"] = name;
        e["path"] = path.string();
        e["tracks"] = true;
        out.push_back(std::move(e));
    };
    if (auto vlc = detect_vlc(places)) entry("vlc", "VLC", *vlc);
    // The whole path is tested, folders included, in lower case.
    if (auto mpv = detect_mpv(places))
        entry("mpv",
              text::ascii_lower(mpv->string()).find("mpvnet") != std::string::npos ? "mpv.net"
                                                                                   : "mpv",
              *mpv);
    return out;
}

} // namespace vt::external
