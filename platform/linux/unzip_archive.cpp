#include "platform/unzip.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace vt::platform {
namespace {

namespace fs = std::filesystem;

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

std::string why(archive* a, const char* fallback) {
    const char* text = archive_error_string(a);
    return text && *text ? text : fallback;
}

tl::expected<Reader, std::string> open_zip(const fs::path& file) {
    Reader reader(archive_read_new(), archive_read_free);
    if (!reader) return tl::unexpected(std::string("out of memory"));
    // The central directory is read (a cut download lacks it), not the entries one after another.
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_filename(reader.get(), file.c_str(), 64 * 1024) != ARCHIVE_OK)
        return tl::unexpected(why(reader.get(), "the archive can't be opened"));
    return reader;
}

// An entry name that stays inside the folder: relative, no "..", not a link.
bool safe_entry(archive_entry* entry) {
    const char* name = archive_entry_pathname(entry);
    if (!name || !*name || name[0] == '/') return false;
    for (const auto& part : fs::path(name))
        if (part == "..") return false;
    return archive_entry_filetype(entry) != AE_IFLNK && !archive_entry_hardlink(entry);
}

} // namespace

tl::expected<std::vector<std::string>, std::string> zip_entries(const fs::path& file) {
    auto reader = open_zip(file);
    if (!reader) return tl::unexpected(reader.error());
    std::vector<std::string> names;
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(reader->get(), &entry);
        if (r == ARCHIVE_EOF) return names;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return tl::unexpected(why(reader->get(), "the archive is damaged"));
        const char* name = archive_entry_pathname(entry);
        names.emplace_back(name ? name : "");
        // Reading the data checks each entry to its end, so a truncated archive fails here.
        if (archive_read_data_skip(reader->get()) != ARCHIVE_OK)
            return tl::unexpected(why(reader->get(), "the archive is damaged"));
    }
}

namespace {

// The sizes the entries declare, added up (the central directory holds them); an entry that
// declares none counts as nothing here and is bounded by the writing alone.
tl::expected<std::uint64_t, std::string> declared_size(const fs::path& file) {
    auto reader = open_zip(file);
    if (!reader) return tl::unexpected(reader.error());
    std::uint64_t total = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(reader->get(), &entry);
        if (r == ARCHIVE_EOF) return total;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return tl::unexpected(why(reader->get(), "the archive is damaged"));
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0)
            total += static_cast<std::uint64_t>(archive_entry_size(entry));
    }
}

std::string too_large(std::uint64_t most_bytes) {
    return "the archive unpacks to more than " + std::to_string(most_bytes >> 20) + " MiB";
}

} // namespace

tl::expected<void, std::string> unzip(const fs::path& file, const fs::path& folder,
                                      std::uint64_t most_bytes) {
    auto declared = declared_size(file);
    if (!declared) return tl::unexpected(declared.error());
    if (*declared > most_bytes) return tl::unexpected(too_large(most_bytes));
    auto reader = open_zip(file);
    if (!reader) return tl::unexpected(reader.error());
    // The names are checked here as NOABSOLUTEPATHS would check them (the writer itself gets
    // them joined to the absolute folder); it refuses ".." and writing through links itself.
    Writer writer(archive_write_disk_new(), archive_write_free);
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    archive_entry* entry = nullptr;
    std::uint64_t written = 0;
    for (;;) {
        int r = archive_read_next_header(reader->get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return tl::unexpected(why(reader->get(), "the archive is damaged"));
        if (!safe_entry(entry))
            return tl::unexpected(std::string("the archive names a file outside its folder"));
        const fs::path target = folder / archive_entry_pathname(entry);
        archive_entry_set_pathname(entry, target.c_str());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return tl::unexpected(why(writer.get(), "an entry can't be written"));
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        // An entry may inflate to far more than it declares: the bytes written are what counts.
        while ((r = archive_read_data_block(reader->get(), &block, &size, &offset)) == ARCHIVE_OK) {
            const auto end = static_cast<std::uint64_t>(offset) + size;
            if (end > most_bytes || written + size > most_bytes)
                return tl::unexpected(too_large(most_bytes));
            written += size;
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                return tl::unexpected(why(writer.get(), "an entry can't be written"));
        }
        if (r != ARCHIVE_EOF) return tl::unexpected(why(reader->get(), "the archive is damaged"));
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return tl::unexpected(why(writer.get(), "an entry can't be written"));
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return tl::unexpected(why(writer.get(), "an entry can't be written"));
    return {};
}

} // namespace vt::platform
