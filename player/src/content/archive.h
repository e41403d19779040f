// Zip and 7z games through libarchive: unpacked to disk for a core that opens the file itself,
// or the one chosen entry read into memory. Entries that are links or devices are skipped, names
// that leave the folder are never written, and no write follows a link.
#pragma once

#include "content/game_content.h"

namespace vt::retro_player::content {

enum class ArchiveKind { Zip, SevenZip };

// Memory is reserved from an entry's stated size only up to this, then grown while reading.
inline constexpr std::size_t kReserveCap = std::size_t{64} << 20;

tl::expected<GameContent, std::string> unpack_to_disk(const std::string& rom, ArchiveKind kind,
                                                      const std::filesystem::path& folder,
                                                      const std::vector<std::string>& extensions);
tl::expected<GameContent, std::string> read_into_memory(const std::string& rom, ArchiveKind kind,
                                                        const std::filesystem::path& folder,
                                                        const std::vector<std::string>& extensions);

// The names of the archive's file entries in archive order (no data read), for the choice and
// the fuzzer; the reader's failure text otherwise.
tl::expected<std::vector<std::string>, std::string>
list_entries(const void* bytes, std::size_t size, ArchiveKind kind);

// Whether an entry name stays inside the folder: relative, no ".." component.
bool safe_relative_name(std::string_view name);

} // namespace vt::retro_player::content
