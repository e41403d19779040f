// The one-time import of RetroArch's option, remap and cheat files into the retro folder.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

namespace vt::retro {

// Copies the files of source whose extension (any letter case) is one of extensions into
// target, folder by folder; existing files stay, folders named like game databases ("A - B"),
// symbolic links and folders more than 8 levels down are passed over. The number copied.
unsigned copy_files_by_extension(const std::filesystem::path& source,
                                 const std::filesystem::path& target,
                                 std::span<const std::string_view> extensions);

// Runs the import once per retro folder (the marker "config/.from-retroarch"), logging
// "retro: N RetroArch option and cheat files brought over". Nothing without a RetroArch folder.
void import_from_retroarch(const std::filesystem::path& retro_folder,
                           const std::filesystem::path& retroarch_folder);

} // namespace vt::retro
