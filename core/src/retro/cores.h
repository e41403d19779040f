// The emulator cores on disk: where a system's core is looked for, the download of a missing one
// from libretro's build server (and of PPSSPP's system files), and which systems a core serves.
//
// A download is one GET of a zip archive held in memory, unpacked into a staging folder beside
// its target and accepted only when it holds what was expected; then the files are renamed into
// place, so a half-written core is never kept. One download per file at a time: a second caller
// waits for the first and then finds the file present.
#pragma once

#include "runtime/async.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vt::http {
class Client;
}

namespace vt::retro {

struct RetroState;
struct RetroSystem;

// "<core>_libretro.so".
std::string core_file_name(const RetroSystem& system);
// Whether the path's file name begins with the system's core and "_libretro" (exact case).
bool core_file_matches(const std::filesystem::path& file, const RetroSystem& system);
// The three system files PPSSPP needs below <retro>/system.
extern const std::vector<std::string> kPpssppFiles;
// True when every name, joined to folder, exists (an empty list too).
bool all_files_present(const std::vector<std::string>& names, const std::filesystem::path& folder);

// The standard reason phrase of an HTTP status ("Not Found"); empty for one we don't know.
std::string_view reason_phrase(std::uint16_t status);
// "libretro's server answered 404 Not Found".
std::string server_answered(std::uint16_t status);

// The body of one GET of url, or the reason it couldn't be had (the client's text, or
// server_answered for a status outside 200-299). No total time limit: a core may be large.
awaitable<tl::expected<std::string, std::string>> download(const http::Client& client,
                                                           std::string url);

// The lock of one download target, made on first use.
std::shared_ptr<async::Mutex> download_lock(RetroState& state, const std::string& name);

// The most an archive may unpack to: a core is a few to a few tens of megabytes, the largest
// asset archive (the shaders, the databases) well under a gigabyte.
inline constexpr std::uint64_t kLargestUnpackedCore = 512ull << 20;
inline constexpr std::uint64_t kLargestUnpackedAssets = 4ull << 30;

// Unpacks the archive at zip into a fresh staging folder and checks it: the entry names must be
// exactly `expected` (any order) when `only` is set, else must include them; every expected file
// must be a non-empty regular file; all of it at most most_bytes. The staging folder on success;
// "the download couldn't be unpacked" otherwise (the staging folder is removed).
tl::expected<std::filesystem::path, std::string>
unpack_checked(const std::filesystem::path& zip, const std::filesystem::path& staging,
               const std::vector<std::string>& expected, bool only, std::uint64_t most_bytes);

// Moves every regular file below from into the same place below to (replacing), making folders;
// the first failure's text.
tl::expected<void, std::string> move_tree(const std::filesystem::path& from,
                                          const std::filesystem::path& to);

// One core archive from the build server ("nightly/linux/x86_64/latest/<name>.zip"), unpacked
// beside the cores folder, accepted only as exactly that non-empty file, an ELF object, and
// renamed into place (an older core stays when that fails); its path, or the reason.
awaitable<tl::expected<std::filesystem::path, std::string>>
fetch_core(const http::Client& client, const std::filesystem::path& cores, const std::string& name);

// The path of the system's core: <retro>/cores, the RetroArch folder's cores, the system's
// libretro folder, else downloaded into <retro>/cores with "downloading" set meanwhile.
// "Couldn't download the <name> emulator: <reason>" when it can't be had.
awaitable<tl::expected<std::filesystem::path, std::string>>
ensure_core(std::shared_ptr<RetroState> state, const RetroSystem& system);

// PPSSPP's three system files in <retro>/system, from "assets/system/PPSSPP.zip" when one is
// missing; "Couldn't download <name>'s system files: <reason>".
awaitable<tl::expected<void, std::string>> ensure_ppsspp_files(std::shared_ptr<RetroState> state,
                                                               const RetroSystem& system);

} // namespace vt::retro
