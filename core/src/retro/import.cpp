/*
 * Walks RetroArch's config and cheats folders and copies the files with wanted extensions into the
 * retro folder. import_from_retroarch runs copy_tree once for each of the two trees, then leaves
 * the marker file that stops later runs. File errors stay in local error codes: a file that can't
 * be copied is left out of the logged count and the walk goes on.
 */
#include "retro/import.h"

#include "runtime/log.h"
#include "runtime/text.h"
#include "runtime/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>

namespace vt::retro {
namespace {

namespace fs = std::filesystem;

// A link loop or a runaway tree must not stall the start-up.
constexpr int kDeepestFolder = 8;

unsigned copy_tree(const fs::path& source, const fs::path& target,
                   std::span<const std::string_view> extensions, int depth) {
    unsigned copied = 0;
    std::error_code ec;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        const auto status = it->symlink_status(type_ec);
        // The status is read without following links, so a link back to a parent folder is never
        // entered.
        if (type_ec || fs::is_symlink(status)) continue;
        const std::string name = utf8::lossy(it->path().filename().string());
        if (fs::is_directory(status)) {
            if (name.find(" - ") != std::string::npos || depth + 1 > kDeepestFolder) continue;
            copied += copy_tree(it->path(), target / it->path().filename(), extensions, depth + 1);
            continue;
        }
        const auto dot = name.rfind('.');
        // A name such as ".cfg" has its last dot in front and counts as having no extension.
        if (dot == std::string::npos || dot == 0) continue;
        const std::string_view ext = std::string_view(name).substr(dot + 1);
        if (std::none_of(extensions.begin(), extensions.end(),
                         [&](std::string_view e) { return text::iequals(e, ext); }))
            continue;
        const fs::path to = target / it->path().filename();
        std::error_code exists_ec;
        if (fs::exists(fs::symlink_status(to, exists_ec))) continue;
        std::error_code copy_ec;
        // Made only when a file is due, so folders without a match leave no empty copies behind.
        fs::create_directories(target, copy_ec);
        if (fs::copy_file(it->path(), to, fs::copy_options::none, copy_ec) && !copy_ec) ++copied;
    }
    return copied;
}

} // namespace

unsigned copy_files_by_extension(const fs::path& source, const fs::path& target,
                                 std::span<const std::string_view> extensions) {
    return copy_tree(source, target, extensions, 0);
}

void import_from_retroarch(const fs::path& retro_folder, const fs::path& retroarch_folder) {
    if (retroarch_folder.empty()) return;
    const fs::path config = retro_folder / "config";
    const fs::path marker = config / ".from-retroarch";
    std::error_code ec;
    if (fs::exists(fs::symlink_status(marker, ec))) return;
    static constexpr std::string_view kOptions[] = {"opt", "rmp", "cfg"};
    static constexpr std::string_view kCheats[] = {"cht"};
    const unsigned copied =
        copy_files_by_extension(retroarch_folder / "config", config, kOptions) +
        copy_files_by_extension(retroarch_folder / "cheats", retro_folder / "cheats", kCheats);
    // The config folder may not exist yet when nothing was copied, and a stream doesn't make
    // folders. Without the marker the next start would import again.
    fs::create_directories(config, ec);
    std::ofstream(marker, std::ios::binary | std::ios::trunc);
    log::line("retro", fmt::format("{} RetroArch option and cheat files brought over", copied));
}

} // namespace vt::retro
