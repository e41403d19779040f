// Zip and 7z games through libarchive: unpacked to disk for a core that opens the file itself,
// or the one chosen entry read into memory. Entries that are links or devices are skipped, names
// that leave the folder are never written, and no write follows a link.
#pragma once

#include "content/game_content.h"

namespace vt::retro_player::content {

enum class ArchiveKind { Zip, SevenZip };

// How much an archive may put on disk, and a game in memory. Both are also held to the space
// free where the unpacked files go, checked against what the entries declare before anything is
// written and against what they really inflate to while writing.
struct UnpackBounds {
    std::uint64_t on_disk = kLargestUnpacked;
    std::uint64_t in_memory = kLargestGameInMemory;
};

// Every entry unpacked below the folder and the playable one chosen; a refused or failed unpack
// leaves the folder removed.
tl::expected<GameContent, std::string> unpack_to_disk(const std::string& rom, ArchiveKind kind,
                                                      const std::filesystem::path& folder,
                                                      const std::vector<std::string>& extensions,
                                                      const UnpackBounds& bounds = {});
// The chosen entry read into memory (reserved at its declared size) and written at the top of
// the folder; a refused or failed read writes nothing.
tl::expected<GameContent, std::string> read_into_memory(const std::string& rom, ArchiveKind kind,
                                                        const std::filesystem::path& folder,
                                                        const std::vector<std::string>& extensions,
                                                        const UnpackBounds& bounds = {});

// The names of the archive's file entries in archive order (no data read), for the choice and
// the fuzzer; the reader's failure text otherwise.
tl::expected<std::vector<std::string>, std::string>
list_entries(const void* bytes, std::size_t size, ArchiveKind kind);

// Whether an entry name stays inside the folder: relative, no ".." component.
bool safe_relative_name(std::string_view name);

} // namespace vt::retro_player::content
