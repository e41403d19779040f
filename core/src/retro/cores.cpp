/*
 * Finds the emulator core or the PPSSPP system files a game needs and downloads them when they are
 * missing. ensure_core and ensure_ppsspp_files share one pattern: look on disk, take the lock for
 * that download, look again, then fetch while a label in the state shows what is loading. The
 * archive is held in memory, written to a staging folder beside the target, unpacked and checked
 * there, and only then renamed into place. The label and the table of locks are shared through
 * RetroState and changed under its lock.
 */
#include "retro/cores.h"

#include "http/client.h"
#include "http/endpoints.h"
#include "platform/unzip.h"
#include "retro/library_state.h"
#include "retro/state.h"
#include "retro/systems.h"
#include "runtime/log.h"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace vt::retro {

namespace fs = std::filesystem;

namespace {

// The one text for any archive that fails its checks; details such as the unzip error go to the
// log instead.
constexpr std::string_view kUnpackFailed = "the download couldn't be unpacked";
// A core archive is a few to a few tens of megabytes; anything far larger isn't one.
constexpr std::size_t kLargestDownload = 256u << 20;

struct Phrase {
    std::uint16_t status;
    std::string_view text;
};

// reason_phrase searches this from the front and doesn't depend on the order, so an entry may be
// added anywhere.
constexpr Phrase kPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// Looks at the entry itself and doesn't follow a link, so a link counts as present even when its
// target is gone. An error while looking counts as absent.
bool entry_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::string os_text(const std::error_code& ec) {
    return ec.message();
}

// Writes bytes to file in one piece; the system's text on a failure.
tl::expected<void, std::string> write_file(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a disk that fills up only now still sets the stream's failure
    // state before the test below.
    out.close();
    if (!out) return tl::unexpected(std::string(std::strerror(errno ? errno : EIO)));
    return {};
}

// A staging folder of this process beside the target: removed first if an earlier run left it.
fs::path staging_folder(const fs::path& folder, std::string_view name) {
    // Lying inside the target folder keeps the later renames on one file system, where no copying
    // is needed. For PPSSPP.zip and process 4242 the name is ".download-PPSSPP.zip-4242".
    return folder / fmt::format(".download-{}-{}", name, ::getpid());
}

// Errors are dropped and kept out of the caller's error code, so cleaning up can't replace the
// failure being reported. A path that doesn't exist is no error.
void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Sets or clears the download label and posts.
void set_label(const std::shared_ptr<RetroState>& state, std::optional<std::string> label) {
    {
        // The guard has its own block so that the lock is released before publish_state runs.
        std::lock_guard guard(state->lock);
        state->downloading = std::move(label);
    }
    publish_state(state);
}

} // namespace

// The same list decides whether a download is needed, what the archive must hold and whether the
// move succeeded. A name added here makes an existing folder count as incomplete and fetches the
// archive again.
const std::vector<std::string> kPpssppFiles = {"PPSSPP/compat.ini", "PPSSPP/lang/en_US.ini",
                                               "PPSSPP/flash0/font/jpn0.pgf"};

std::string core_file_name(const RetroSystem& system) {
    return std::string(system.core) + "_libretro.so";
}

bool core_file_matches(const fs::path& file, const RetroSystem& system) {
    const std::string name = file.filename().string();
    if (name.empty()) return false;
    const std::string prefix = std::string(system.core) + "_libretro";
    // Only the start of the name has to match, so "x_libretro.so.1" is accepted for a core named
    // "x" as well as the exact name core_file_name builds.
    return name.starts_with(prefix);
}

// Follows links, unlike entry_exists, so a link without its target counts as missing. An empty
// list counts as complete.
bool all_files_present(const std::vector<std::string>& names, const fs::path& folder) {
    return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        std::error_code ec;
        return fs::exists(folder / name, ec);
    });
}

std::string_view reason_phrase(std::uint16_t status) {
    for (const auto& p : kPhrases)
        if (p.status == status) return p.text;
    return {};
}

// 404 gives "libretro's server answered 404 Not Found"; a status that isn't in the table, such as
// 599, ends after the number.
std::string server_answered(std::uint16_t status) {
    const auto phrase = reason_phrase(status);
    return phrase.empty() ? fmt::format("libretro's server answered {}", status)
                          : fmt::format("libretro's server answered {} {}", status, phrase);
}

awaitable<tl::expected<std::string, std::string>> download(const http::Client& client,
                                                           std::string url) {
    auto request = client.get(std::move(url));
    // Lifts the limit on the whole request, since a large archive over a slow line can take long
    // without anything being wrong.
    request.settings.total.reset();
    std::string body;
    std::uint16_t status = 0;
    http::Sink sink;
    // The status is kept outside the sink because it is needed even when the transfer is stopped
    // at the head. The captured locals live in the coroutine's frame, so the references hold
    // during the await.
    sink.head = [&status](std::uint16_t s, std::int64_t) {
        status = s;
        // A refusal's body isn't wanted: stop at its head.
        return s >= 200 && s <= 299;
    };
    sink.chunk = [&body](std::string_view chunk) {
        // Tested before the append, so the body can't grow past 256 MiB (268,435,456 bytes);
        // exactly that size is still accepted.
        if (body.size() + chunk.size() > kLargestDownload) return false;
        body.append(chunk);
        return true;
    };
    auto result = co_await http::stream(std::move(request), std::move(sink));
    // Comes before the test of result, so that a refusal is reported with the server's status and
    // not as an error caused by stopping the transfer. Zero means that no head arrived.
    if (status != 0 && (status < 200 || status > 299))
        co_return tl::unexpected(server_answered(status));
    if (!result) co_return tl::unexpected(result.error().what());
    if (*result < 200 || *result > 299) co_return tl::unexpected(server_answered(*result));
    co_return body;
}

namespace {

// Whether the file starts with the ELF magic: anything else isn't a core the player can load.
bool is_elf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    // A file shorter than four bytes fails the read and is no ELF file. The literal is split
    // because the E would otherwise be read as a further hex digit of the \x7f escape.
    return in.read(magic, sizeof magic) && std::string_view(magic, 4) == "\x7f"
                                                                         "ELF";
}

} // namespace

// Gives one mutex per name, made on first use, so two callers for the same file wait for each
// other while different files load side by side. The state lock covers just the table; the caller
// awaits the returned mutex without it.
std::shared_ptr<async::Mutex> download_lock(RetroState& state, const std::string& name) {
    std::lock_guard guard(state.lock);
    auto& slot = state.downloads[name];
    if (!slot) slot = std::make_shared<async::Mutex>();
    return slot;
}

// Clears staging before it unpacks, so the zip must not lie inside that folder: both callers keep
// the zip one level up and pass an "unpacked" subfolder. On success the files are left there for
// the caller to move, and on failure the folder is removed.
tl::expected<fs::path, std::string> unpack_checked(const fs::path& zip, const fs::path& staging,
                                                   const std::vector<std::string>& expected,
                                                   bool only, std::uint64_t most_bytes) {
    const auto fail = [&]() -> tl::expected<fs::path, std::string> {
        remove_quietly(staging);
        return tl::unexpected(std::string(kUnpackFailed));
    };
    auto entries = platform::zip_entries(zip);
    if (!entries) return fail();
    std::set<std::string> files;
    // Names that end in a slash are folders and aren't counted, and a name listed twice counts
    // once.
    for (const auto& entry : *entries)
        if (!entry.ends_with('/')) files.insert(entry);
    for (const auto& name : expected)
        if (!files.contains(name)) return fail();
    // The expected names have all been found by now, so equal counts mean there is nothing else. A
    // core archive with an added readme has two files against one expected name and is refused.
    if (only && files.size() != expected.size()) return fail();
    remove_quietly(staging);
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) return fail();
    if (auto unpacked = platform::unzip(zip, staging, most_bytes); !unpacked) {
        log::line("retro",
                  fmt::format("{} wasn't unpacked: {}", zip.filename().string(), unpacked.error()));
        return fail();
    }
    for (const auto& name : expected) {
        const fs::path file = staging / name;
        const auto status = fs::symlink_status(file, ec);
        // The status isn't followed through a link, so a link in place of a file is refused, as is
        // an empty file. The second test of ec is needed because file_size returns a huge value on
        // an error, not 0.
        if (ec || !fs::is_regular_file(status) || fs::file_size(file, ec) == 0 || ec) return fail();
    }
    return staging;
}

tl::expected<void, std::string> move_tree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::recursive_directory_iterator it(from, ec), end;
    if (ec) return tl::unexpected(os_text(ec));
    for (; it != end; it.increment(ec)) {
        if (ec) return tl::unexpected(os_text(ec));
        // Folders are passed over because the target side creates them as needed, and links are
        // never moved.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        // The path below `from` is kept: from/PPSSPP/lang/en_US.ini becomes
        // to/PPSSPP/lang/en_US.ini.
        const fs::path target = to / fs::relative(it->path(), from, ec);
        if (ec) return tl::unexpected(os_text(ec));
        fs::create_directories(target.parent_path(), ec);
        if (ec) return tl::unexpected(os_text(ec));
        // Replaces a file of that name which already exists. Files moved before a later failure
        // stay in their new place.
        fs::rename(it->path(), target, ec);
        if (ec) return tl::unexpected(os_text(ec));
    }
    return {};
}

awaitable<tl::expected<fs::path, std::string>> ensure_core(std::shared_ptr<RetroState> state,
                                                           const RetroSystem& system) {
    const std::string name = core_file_name(system);
    const fs::path own = state->folder / "cores";
    const auto present = [&]() -> std::optional<fs::path> {
        // The order decides which copy wins: the app's own folder, then RetroArch's, then the
        // system's. An unset RetroArch folder is passed as an empty path, since adding "cores" to
        // it would give a relative path that gets searched.
        for (const fs::path& folder :
             {own, state->retroarch_folder.empty() ? fs::path() : state->retroarch_folder / "cores",
              state->system_cores})
            if (!folder.empty() && entry_exists(folder / name)) return folder / name;
        return std::nullopt;
    };
    if (auto found = present()) co_return *found;

    auto lock = download_lock(*state, name);
    // The guard lives until the coroutine returns, so the lock covers the second look, the
    // download and the rename.
    auto held = co_await lock->lock();
    // Another launch may have fetched it while this one waited.
    if (auto found = present()) co_return *found;

    set_label(state, fmt::format("the {} emulator", system.core_name));
    // This error stands if the state has no client, so the code below needs no branch of its own
    // for that case.
    tl::expected<fs::path, std::string> result = tl::unexpected(std::string("no HTTP client"));
    if (const http::Client* client = state->client()) {
        // The copy lives in this coroutine's frame, so the download doesn't depend on the pointer
        // staying valid. fetch_core takes references, and the client, folder and name passed to it
        // all outlive the await.
        const http::Client copy = *client;
        result = co_await fetch_core(copy, own, name);
    }
    // Cleared before the result is looked at, so the label goes away after a failure too.
    set_label(state, std::nullopt);
    if (!result)
        co_return tl::unexpected(
            fmt::format("Couldn't download the {} emulator: {}", system.core_name, result.error()));
    co_return *result;
}

awaitable<tl::expected<void, std::string>> ensure_ppsspp_files(std::shared_ptr<RetroState> state,
                                                               const RetroSystem& system) {
    const fs::path folder = state->folder / "system";
    // One missing file is enough to fetch the whole archive again.
    if (all_files_present(kPpssppFiles, folder)) co_return tl::expected<void, std::string>{};
    constexpr std::string_view archive = "PPSSPP.zip";
    auto lock = download_lock(*state, std::string(archive));
    auto held = co_await lock->lock();
    if (all_files_present(kPpssppFiles, folder)) co_return tl::expected<void, std::string>{};

    set_label(state, fmt::format("{}'s system files", system.core_name));
    // Failures are collected here instead of returned at once, so each path comes past the
    // clearing of the label near the end.
    std::optional<std::string> reason;
    const http::Client* client = state->client();
    if (!client) reason = "no HTTP client";
    std::optional<std::string> body_bytes;
    if (client) {
        const http::Client copy = *client;
        auto body =
            co_await download(copy, endpoints::address(endpoints::Service::LibretroBuildbot) +
                                        "/assets/system/" + std::string(archive));
        if (body)
            body_bytes = std::move(*body);
        else
            reason = body.error();
    }
    if (body_bytes) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        const fs::path staging = staging_folder(folder, archive);
        remove_quietly(staging);
        // Skipped when the system folder couldn't be made, so ec still holds that first error for
        // the test below.
        if (!ec) fs::create_directories(staging, ec);
        const fs::path zip = staging / std::string(archive);
        if (ec) {
            reason = os_text(ec);
        } else if (auto written = write_file(zip, *body_bytes); !written) {
            reason = written.error();
        } else {
            // The archive is on disk now, so its bytes are given back before unpacking needs
            // memory of its own.
            body_bytes.reset();
            // Other files in the archive are allowed here and moved along; the listed ones merely
            // have to be among them.
            auto unpacked = unpack_checked(zip, staging / "unpacked", kPpssppFiles, false,
                                           kLargestUnpackedAssets);
            if (!unpacked)
                reason = unpacked.error();
            else if (auto moved = move_tree(*unpacked, folder); !moved)
                reason = moved.error();
            else if (!all_files_present(kPpssppFiles, folder))
                reason = std::string(kUnpackFailed);
            else
                log::line("retro", fmt::format("{} unpacked into the system folder", archive));
        }
        // Takes away the zip and whatever wasn't moved, after success and failure alike.
        remove_quietly(staging);
    }
    set_label(state, std::nullopt);
    if (reason)
        co_return tl::unexpected(
            fmt::format("Couldn't download {}'s system files: {}", system.core_name, *reason));
    co_return tl::expected<void, std::string>{};
}

awaitable<tl::expected<fs::path, std::string>>
fetch_core(const http::Client& client, const fs::path& cores, const std::string& name) {
    const std::string url = endpoints::address(endpoints::Service::LibretroBuildbot) +
                            "/nightly/linux/x86_64/latest/" + name + ".zip";
    auto body = co_await download(client, url);
    if (!body) co_return tl::unexpected(body.error());
    std::error_code ec;
    fs::create_directories(cores, ec);
    if (ec) co_return tl::unexpected(os_text(ec));
    const fs::path staging = staging_folder(cores, name);
    remove_quietly(staging);
    fs::create_directories(staging, ec);
    if (ec) co_return tl::unexpected(os_text(ec));
    const fs::path zip = staging / (name + ".zip");
    if (auto written = write_file(zip, *body); !written) {
        remove_quietly(staging);
        co_return tl::unexpected(written.error());
    }
    body->clear();
    // clear alone keeps the capacity, which may be as large as the whole archive; this asks for
    // the memory back before unpacking.
    body->shrink_to_fit();
    // The archive must hold the core as its only file, so nothing unexpected is unpacked beside
    // it.
    auto unpacked = unpack_checked(zip, staging / "unpacked", {name}, true, kLargestUnpackedCore);
    // Tested while the file is still in staging, so one that isn't an ELF file never gets the name
    // that ensure_core looks for.
    if (unpacked && !is_elf(*unpacked / name)) {
        log::line("retro", fmt::format("{} is no ELF object", name));
        unpacked = tl::unexpected(std::string(kUnpackFailed));
    }
    if (!unpacked) {
        remove_quietly(staging);
        co_return tl::unexpected(unpacked.error());
    }
    const fs::path target = cores / name;
    // Staging lies inside the cores folder, so this is a rename within one file system: another
    // look at the folder finds either no core or a complete one.
    fs::rename(*unpacked / name, target, ec);
    remove_quietly(staging);
    // Still holds the result of the rename, because remove_quietly works with an error code of its
    // own.
    if (ec) co_return tl::unexpected(os_text(ec));
    co_return target;
}

} // namespace vt::retro
