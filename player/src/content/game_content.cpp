/*
 * Looks after the folder a game is unpacked to, from its creation to its removal, and picks the
 * playable name among an archive's files. runtime_folder finds a private parent, process_folder
 * makes one child there named after the process id, and a GameContent holding that path deletes it
 * when destroyed. Folders whose process has ended are swept by clean_stale_folders, which leaves
 * this process's own alone. The choice between names rests on their extensions: the core's list
 * decides which qualify, and a fixed ranking which of them wins.
 */
#include "content/game_content.h"

#include "content/archive.h"

#include <base/files.h>
#include <base/text.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>

namespace vt::retro_player::content {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "vantrel-retro-";

// Best first; every other extension ranks 9.
constexpr std::string_view kRanks[] = {"m3u", "cue", "chd", "ccd", "toc",
                                       "gdi", "pbp", "cso", "iso"};

bool lists(const std::vector<std::string>& extensions, std::string_view ext) {
    return !ext.empty() && std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

} // namespace

// exchange empties the source's folder; a plain move would leave the optional set, and the
// source's destructor would then delete the folder from under the new owner.
GameContent::GameContent(GameContent&& other) noexcept
    : path(std::move(other.path)), data(std::move(other.data)),
      folder(std::exchange(other.folder, std::nullopt)) {}

GameContent& GameContent::operator=(GameContent&& other) noexcept {
    if (this != &other) {
        GameContent dropped(std::move(*this)); // its folder goes
        path = std::move(other.path);
        data = std::move(other.data);
        folder = std::exchange(other.folder, std::nullopt);
    }
    return *this;
}

GameContent::~GameContent() {
    if (!folder) return;
    std::error_code ignored;
    fs::remove_all(*folder, ignored);
}

namespace {

// A folder of ours, as the core takes its private folder: made 0700 when missing, accepted only
// when it is a real folder of this user, with any access of others taken away. errno on failure.
int own_private_folder(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    struct stat info {};
    // lstat sees a link as a link, so one standing under this name is refused with ENOTDIR and not
    // followed.
    if (::lstat(dir.c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    if (info.st_uid != ::geteuid()) return EPERM;
    if ((info.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return errno;
    return 0;
}

} // namespace

tl::expected<fs::path, std::string> runtime_folder() {
    // The core's private run-time folder (its pipes are there): $XDG_RUNTIME_DIR/vantrel, else
    // vantrel-<uid> in $TMPDIR or /tmp; never the shared folder itself.
    int error = 0;
    // An unusable first choice isn't an error yet: the temporary folder is tried next, and the
    // error returned is that of the last try.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        const fs::path dir = fs::path(runtime) / "vantrel";
        if ((error = own_private_folder(dir)) == 0) return dir;
    }
    const char* temp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(temp && temp[0] == '/' ? temp : "/tmp") /
                         ("vantrel-" + std::to_string(::geteuid()));
    if ((error = own_private_folder(dir)) == 0) return dir;
    return tl::unexpected(retro_common::os_error_text(error));
}

tl::expected<fs::path, std::string> process_folder() {
    // The folder this process made, reused while it is still our own real folder; anything
    // else of that name (a dead player's folder with our id, a link) is removed, never followed.
    static std::mutex lock;
    static fs::path made;
    std::lock_guard guard(lock);
    const auto runtime = runtime_folder();
    if (!runtime) return tl::unexpected(runtime.error());
    const fs::path folder = *runtime / (std::string(kPrefix) + std::to_string(::getpid()));
    struct stat info {};
    // made is empty in a new process, so a folder left by an earlier one with the same id isn't
    // reused but removed and made again. The test also fails once a GameContent has deleted the
    // folder, and then a fresh one is made.
    if (folder == made && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid())
        return folder;
    made.clear();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (::mkdir(folder.c_str(), 0700) != 0)
        return tl::unexpected(retro_common::os_error_text(errno));
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return tl::unexpected(std::string("the private folder isn't ours"));
    made = folder;
    return folder;
}

void remove_process_folder() {
    const auto runtime = runtime_folder();
    if (!runtime) return;
    std::error_code ignored;
    fs::remove_all(*runtime / (std::string(kPrefix) + std::to_string(::getpid())), ignored);
}

bool process_running(std::uint32_t pid) {
    // kill reads 0 and negative ids as process groups, so 0 and values that don't fit pid_t are
    // refused first. Signal 0 sends nothing; EPERM means the process exists but belongs to someone
    // else.
    if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max()))
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void clean_stale_folders() {
    const auto runtime = runtime_folder();
    if (!runtime) return;
    const std::string own = std::string(kPrefix) + std::to_string(::getpid());
    std::error_code error;
    for (fs::directory_iterator it(*runtime, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(kPrefix) || name == own) continue;
        std::error_code type_error;
        if (!it->is_directory(type_error) || it->is_symlink(type_error)) continue;
        std::string_view rest = name;
        while (rest.starts_with(kPrefix))
            rest.remove_prefix(kPrefix.size());
        std::uint64_t pid = 0;
        std::size_t digits = 0;
        // Stops as soon as pid passes 32 bits, so the multiplication can't overflow 64.
        // "vantrel-retro-4312" gives 4312 and stays while that process runs; a name without a
        // number, or with one too large, matches no process and its folder is removed.
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' &&
               pid <= 0xFFFFFFFFull)
            pid = pid * 10 + static_cast<std::uint64_t>(rest[digits++] - '0');
        const bool fits = digits > 0 && pid <= 0xFFFFFFFFull;
        if (fits && process_running(static_cast<std::uint32_t>(pid))) continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

std::string extension_of(std::string_view name) {
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (name == "..") return {};
    // A dot in front is no extension: ".cue" gives nothing, while "a.tar.GZ" gives "gz".
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return text::ascii_lower(name.substr(dot + 1));
}

int extension_rank(std::string_view name) {
    const std::string ext = extension_of(name);
    for (int rank = 0; rank < 9; ++rank)
        if (ext == kRanks[rank]) return rank;
    return 9;
}

std::optional<std::string> choose_playable(const std::vector<std::string>& names,
                                           const std::vector<std::string>& extensions) {
    if (names.empty()) return std::nullopt;
    // The comparison is strict, so the first of equal rank stays. With cue and bin both listed,
    // "a.bin" (9) gives way to "a.cue" (1). If no name has a listed extension, the first one is
    // returned whatever it is.
    const std::string* best = nullptr;
    for (const std::string& name : names)
        if (lists(extensions, extension_of(name)) &&
            (!best || extension_rank(name) < extension_rank(*best)))
            best = &name;
    return best ? *best : names.front();
}

std::vector<std::string> list_files(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code type_error;
        // A link to a folder is listed like a file and not entered, as the iterator doesn't follow
        // such links by default.
        if (it->is_directory(type_error) && !it->is_symlink(type_error)) continue;
        out.push_back(it->path().lexically_relative(folder).string());
    }
    return out;
}

} // namespace vt::retro_player::content
