// Zip archives, unpacked with libarchive: nothing is written outside the target folder (no "..",
// no absolute names, no extraction through symbolic links).
#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vt::platform {

// The names of the archive's entries, in archive order; the reason when it can't be read whole.
tl::expected<std::vector<std::string>, std::string>
zip_entries(const std::filesystem::path& archive);

// Unpacks every entry below folder (which must exist); the reason of the first failure. An
// archive whose entries declare more than most_bytes in all, or whose writing reaches that, is
// refused before its first entry or as soon as it gets there (what was written stays for the
// caller to remove).
tl::expected<void, std::string> unzip(const std::filesystem::path& archive,
                                      const std::filesystem::path& folder,
                                      std::uint64_t most_bytes);

} // namespace vt::platform
