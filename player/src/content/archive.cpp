/*
 * Turns a game's path into a GameContent the core can load: the path alone, the file's bytes, or
 * an archive unpacked into this process's private folder. The route follows the extension and what
 * the core reports. For a core that opens files itself, plain files are streamed below the folder
 * and the playable one is picked afterwards; otherwise the pick is made from the names and one
 * entry is inflated. Both routes set a Budget before writing and charge it as bytes go out. A
 * reader only moves forward, so entry data is read before the next header.
 */
#include "content/archive.h"

#include "log/log.h"

#include <base/files.h>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

namespace vt::retro_player::content {

namespace fs = std::filesystem;

namespace {

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ArchiveCloser>;

const char* kind_word(ArchiveKind kind) {
    return kind == ArchiveKind::Zip ? "zip" : "7z";
}

// The text belongs to the reader and is null when no error was recorded, so it is copied out
// before the Reader that owns it goes away.
std::string reader_text(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "unknown error";
}

// Just the one format named by the extension is enabled, so a 7z renamed to .zip is refused as
// unreadable instead of being read as the other kind.
Reader new_reader(ArchiveKind kind) {
    Reader a(archive_read_new());
    if (kind == ArchiveKind::Zip)
        archive_read_support_format_zip(a.get());
    else
        archive_read_support_format_7zip(a.get());
    return a;
}

// The archive opened on its file: "Couldn't open <rom>: …" when the file can't be opened,
// "<rom> isn't a readable zip: …" when it isn't the archive it says.
tl::expected<Reader, std::string> open_archive(const std::string& rom, ArchiveKind kind) {
    // This first open yields a plain errno for a missing or unreadable file. libarchive then opens
    // the path again by itself, so nothing carries over from this descriptor.
    const int fd = ::open(rom.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const std::string text = retro_common::os_error_text(errno);
        if (kind == ArchiveKind::Zip) return tl::unexpected("Couldn't open " + rom + ": " + text);
        return tl::unexpected(rom + " isn't a readable 7z: " + text);
    }
    ::close(fd);
    Reader a = new_reader(kind);
    if (archive_read_open_filename(a.get(), rom.c_str(), 1 << 16) != ARCHIVE_OK)
        return tl::unexpected(rom + " isn't a readable " + kind_word(kind) + ": " +
                              reader_text(a.get()));
    return a;
}

bool is_plain_file(archive_entry* entry) {
    return archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry) &&
           !archive_entry_symlink(entry);
}
bool is_folder(archive_entry* entry) {
    return archive_entry_filetype(entry) == AE_IFDIR;
}

std::string entry_name(archive_entry* entry) {
    const char* name = archive_entry_pathname(entry);
    return name ? name : "";
}

// The most one unpack may write, and the sentence that refuses more: the bound, or the space free
// in the folder where that is less.
struct Budget {
    // Bytes that may still be written. write_new_file lowers it and nothing puts bytes back, so
    // one Budget covers all the files of an unpack together.
    std::uint64_t left = 0;
    std::string refusal;
};

// f_bavail is counted in f_frsize units: 1000 blocks of 4096 are 4096000 bytes. When the file
// system can't be asked, the largest value is returned, so the caller's own bound decides.
std::uint64_t free_space(const fs::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::string mib(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

// Takes the smaller of free space and bound, with the sentence that fits it, so the code that
// refuses later needn't know which limit was hit. With 500 MiB free and a bound of 4096 MiB, left
// is 500 MiB and the text speaks of free space; when both are equal the bound's text is used.
// Space is measured once here and not again while writing.
Budget budget_for(const std::string& rom, const fs::path& folder, std::uint64_t bound,
                  bool in_memory) {
    const std::uint64_t free = free_space(folder);
    if (free < bound)
        return {free, "Couldn't unpack " + rom + ": it needs more than the " + mib(free) +
                          " free for it"};
    if (in_memory)
        return {bound, "Couldn't unpack " + rom + ": the game unpacks to more than " + mib(bound) +
                           ", more than any emulator holds in memory"};
    return {bound, "Couldn't unpack " + rom + ": the archive unpacks to more than " + mib(bound)};
}

// What the entry says it holds; 0 when it says nothing (the writing alone bounds it then).
std::uint64_t declared_size(archive_entry* entry) {
    if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) <= 0) return 0;
    return static_cast<std::uint64_t>(archive_entry_size(entry));
}

// The entry's bytes, reserved at its declared size; refused when it declares or reaches more
// than the budget.
tl::expected<std::vector<std::uint8_t>, std::string>
read_entry(archive* a, archive_entry* entry, const std::string& name, const Budget& budget) {
    // Checked before the reserve below, so a false size in the archive can't ask for more memory
    // than the budget allows.
    const std::uint64_t declared = declared_size(entry);
    if (declared > budget.left) return tl::unexpected(budget.refusal);
    try {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(static_cast<std::size_t>(declared));
        std::uint8_t chunk[1 << 16];
        for (;;) {
            const la_ssize_t n = archive_read_data(a, chunk, sizeof chunk);
            if (n < 0) return tl::unexpected("Couldn't unpack " + name + ": " + reader_text(a));
            if (n == 0) return bytes;
            // The declared size is just a claim, so the real count is tested before each chunk is
            // added. The budget isn't lowered here; the later write of these bytes charges it.
            if (bytes.size() + static_cast<std::uint64_t>(n) > budget.left)
                return tl::unexpected(budget.refusal);
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    } catch (const std::bad_alloc&) {
        return tl::unexpected("Couldn't unpack " + name + ": " +
                              retro_common::os_error_text(ENOMEM));
    }
}

// Creates the parents of `target` below `folder`, refusing any step that is not a real folder.
tl::expected<void, std::string> make_parents(const fs::path& folder, const fs::path& relative) {
    // Walks down one component at a time and leaves out the last, which names the file: for
    // "a/b/c.bin" it makes a and a/b. Names must have passed safe_relative_name first, as ".."
    // isn't tested here.
    fs::path at = folder;
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        if (std::next(part) == relative.end()) break;
        at /= *part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST)
            return tl::unexpected(retro_common::os_error_text(errno));
        // EEXIST says only that the name is taken. lstat doesn't follow links, so a link or a file
        // standing in the path is refused here and nothing is written through it.
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return tl::unexpected(retro_common::os_error_text(ENOTDIR));
    }
    return {};
}

// One file below the folder, created anew and never through a link; what it writes is taken from
// the budget, and a file that would pass it is refused. A file that failed is removed.
tl::expected<void, std::string> write_new_file(const fs::path& path, archive* a,
                                               const std::vector<std::uint8_t>* bytes,
                                               Budget& budget) {
    // O_NOFOLLOW covers the last component alone; for the ones before it, the disk route depends
    // on make_parents having run first.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return tl::unexpected("Couldn't unpack the game: " + retro_common::os_error_text(errno));
    std::string failure;
    // Charges the whole chunk before writing any of it, so a file never passes the budget even in
    // part. With 100000 bytes left, a first chunk of 65536 leaves 34464; a second of 65536 is
    // refused and nothing of it is written.
    const auto put = [&](const void* data, std::size_t size) {
        if (size > budget.left) {
            failure = budget.refusal;
            return;
        }
        budget.left -= size;
        auto* p = static_cast<const char*>(data);
        while (size > 0 && failure.empty()) {
            const ssize_t n = ::write(fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failure = "Couldn't unpack the game: " + retro_common::os_error_text(errno);
                break;
            }
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    };
    if (bytes) {
        put(bytes->data(), bytes->size());
    } else {
        char chunk[1 << 16];
        for (la_ssize_t n;
             failure.empty() && (n = archive_read_data(a, chunk, sizeof chunk)) != 0;) {
            if (n < 0) {
                failure = "Couldn't unpack the game: " + reader_text(a);
                break;
            }
            put(chunk, static_cast<std::size_t>(n));
        }
    }
    // Some file systems report a failed write only at close, so its result counts too, but an
    // earlier failure keeps its own text.
    if (::close(fd) != 0 && failure.empty())
        failure = "Couldn't unpack the game: " + retro_common::os_error_text(errno);
    if (failure.empty()) return {};
    ::unlink(path.c_str());
    return tl::unexpected(failure);
}

std::string one_decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace

bool safe_relative_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    if (name.size() > 1 && name[1] == ':') return false; // a drive letter
    std::size_t start = 0;
    // The <= allows one more pass for the empty piece after a trailing slash: "a/" gives "a" and
    // "", then start is 3 and the loop ends. min turns npos into the name's length, so end + 1
    // can't wrap round to 0 and start over.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

tl::expected<std::vector<std::string>, std::string>
list_entries(const void* bytes, std::size_t size, ArchiveKind kind) {
    Reader a = new_reader(kind);
    if (archive_read_open_memory(a.get(), bytes, size) != ARCHIVE_OK)
        return tl::unexpected(reader_text(a.get()));
    std::vector<std::string> names;
    archive_entry* entry = nullptr;
    for (int rc; (rc = archive_read_next_header(a.get(), &entry)) != ARCHIVE_EOF;) {
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return tl::unexpected(reader_text(a.get()));
        if (is_plain_file(entry)) names.push_back(entry_name(entry));
    }
    return names;
}

tl::expected<GameContent, std::string> unpack_to_disk(const std::string& rom, ArchiveKind kind,
                                                      const fs::path& folder,
                                                      const std::vector<std::string>& extensions,
                                                      const UnpackBounds& bounds) {
    const auto start = std::chrono::steady_clock::now();
    GameContent content;
    content.folder = folder; // every error below removes it with the content
    Budget budget = budget_for(rom, folder, bounds.on_disk, false);
    auto a = open_archive(rom, kind);
    if (!a) return tl::unexpected(a.error());
    archive_entry* entry = nullptr;
    for (int rc; (rc = archive_read_next_header(a->get(), &entry)) != ARCHIVE_EOF;) {
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return tl::unexpected(reader_text(a->get()));
        const std::string name = entry_name(entry);
        // A name that would leave the folder drops that entry and the unpack goes on. The check
        // must come before lexically_normal, which would fold "a/../b" into "b" unseen.
        if (!safe_relative_name(name)) continue;
        const fs::path relative = fs::path(name).lexically_normal();
        if (is_folder(entry)) {
            // The added "x" plays the file name, so make_parents creates the folder itself too:
            // "a/b" becomes "a/b/x", and both a and a/b are made. A failure is passed over here; a
            // file below that folder meets it again in its own make_parents.
            if (make_parents(folder, relative / "x")) ::mkdir((folder / relative).c_str(), 0700);
            continue;
        }
        if (!is_plain_file(entry)) continue; // links and devices are never made
        if (declared_size(entry) > budget.left) return tl::unexpected(budget.refusal);
        if (auto made = make_parents(folder, relative); !made) return tl::unexpected(made.error());
        if (auto written = write_new_file(folder / relative, a->get(), nullptr, budget); !written)
            return tl::unexpected(written.error());
    }
    // The choice is made from what really lies in the folder, so skipped entries can't be picked.
    // Directory order is unspecified, and the sort makes ties in choose_playable fall the same way
    // each time.
    auto names = list_files(folder);
    std::sort(names.begin(), names.end());
    const auto chosen = choose_playable(names, extensions);
    if (!chosen) return tl::unexpected(std::string("The archive is empty."));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    log::write_line("unpacked " + rom + " in " + one_decimal(seconds) + " s: playing " + *chosen);
    content.path = (folder / *chosen).string();
    return content;
}

tl::expected<GameContent, std::string> read_into_memory(const std::string& rom, ArchiveKind kind,
                                                        const fs::path& folder,
                                                        const std::vector<std::string>& extensions,
                                                        const UnpackBounds& bounds) {
    const char* empty = kind == ArchiveKind::Zip ? "The zip is empty." : "The 7z is empty.";
    // First the names only, then the one chosen entry: a 7z is never unpacked whole into memory.
    std::vector<std::string> names;
    {
        // This reader is freed at the end of its block; going back to an entry already passed
        // needs a new one, hence the second open below.
        auto a = open_archive(rom, kind);
        if (!a) return tl::unexpected(a.error());
        archive_entry* entry = nullptr;
        for (int rc; (rc = archive_read_next_header(a->get(), &entry)) != ARCHIVE_EOF;) {
            if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
                return tl::unexpected(rom + " isn't a readable " + kind_word(kind) + ": " +
                                      reader_text(a->get()));
            if (is_plain_file(entry)) names.push_back(entry_name(entry));
        }
    }
    const auto chosen = choose_playable(names, extensions);
    if (!chosen) return tl::unexpected(std::string(empty));
    // The bytes are held in memory and written to the folder once, so both bounds hold.
    Budget budget = budget_for(rom, folder, bounds.in_memory, true);
    auto a = open_archive(rom, kind);
    if (!a) return tl::unexpected(a.error());
    archive_entry* entry = nullptr;
    for (int rc; (rc = archive_read_next_header(a->get(), &entry)) != ARCHIVE_EOF;) {
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return tl::unexpected(reader_text(a->get()));
        if (!is_plain_file(entry) || entry_name(entry) != *chosen) continue;
        auto bytes = read_entry(a->get(), entry, *chosen, budget);
        if (!bytes) return tl::unexpected(bytes.error());
        // The folders in the entry's name are dropped, which is why it isn't put through
        // safe_relative_name: "disc/../../a.gba" is written as "a.gba" at the top of the folder.
        std::string file = fs::path(*chosen).filename().string();
        if (file.empty() || file == "." || file == "..") file = "game";
        const fs::path target = folder / file;
        if (auto written = write_new_file(target, nullptr, &*bytes, budget); !written)
            return tl::unexpected(written.error());
        GameContent content;
        content.path = target.string();
        content.data = std::move(*bytes);
        content.folder = folder;
        return content;
    }
    return tl::unexpected(std::string(empty));
}

// Here rather than beside the folders it uses: the options probe links those but not libarchive.
tl::expected<GameContent, std::string> unpack_archive(const std::string& rom,
                                                      const frontend::SystemInfo& core) {
    const std::string ext = extension_of(rom);
    const bool archive = ext == "zip" || ext == "7z";
    const bool listed = !ext.empty() && std::ranges::find(core.valid_extensions, ext) !=
                                            core.valid_extensions.end();
    GameContent content;
    // The file goes to the core as it is when it is no archive, when the core lists the archive
    // type itself, or when block_extract is set. folder stays unset on this route, so dropping the
    // content doesn't delete the player's own game.
    if (!archive || listed || core.block_extract) {
        content.path = rom;
        if (core.need_fullpath) return content;
        auto bytes = retro_common::read_bytes(rom, kLargestGameInMemory);
        if (!bytes && bytes.error() == EFBIG)
            return tl::unexpected("Couldn't read " + rom + ": the file is larger than " +
                                  mib(kLargestGameInMemory) +
                                  ", more than any emulator holds in memory");
        if (!bytes)
            return tl::unexpected("Couldn't read " + rom + ": " +
                                  retro_common::os_error_text(bytes.error()));
        content.data = std::move(*bytes);
        return content;
    }
    // Leftovers of ended players go first, since the budget is later measured from the free space
    // they would take up.
    clean_stale_folders();
    auto folder = process_folder();
    if (!folder) return tl::unexpected(folder.error());
    const ArchiveKind kind = ext == "zip" ? ArchiveKind::Zip : ArchiveKind::SevenZip;
    return core.need_fullpath ? unpack_to_disk(rom, kind, *folder, core.valid_extensions)
                              : read_into_memory(rom, kind, *folder, core.valid_extensions);
}

} // namespace vt::retro_player::content
