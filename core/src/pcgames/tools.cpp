/*
 * Fetches a missing store tool and puts it in the tools folder. ensure_tool is the way in: it
 * returns at once when the file exists, else takes the download lock, and download then reads the
 * release row, requests the file, compares its SHA-256, installs it and clears away older
 * versions. Because tool_ready tests only that something exists, a file may appear under the final
 * name only when it is whole and checked. tool_usable and missing_tool answer beforehand, without
 * the network, whether this could work.
 */
#include "pcgames/tools.h"

#include "http/client.h"
#include "pcgames/stores.h"
#include "runtime/digest.h"
#include "runtime/text.h"
#include "store/save.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace vt::pcgames {

// Declared outside the unnamed namespace, which would give it internal linkage and so make it a
// different variable from the one defined elsewhere.
extern const char kBuiltInToolReleases[];

namespace {

// Listed codes get their own phrase and the others that of their hundred: 418 gives "Client Error"
// and 302 "Redirection". What fits neither, such as 700, is "Unknown Status".
std::string_view reason_phrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        break;
    }
    if (status >= 300 && status < 400) return "Redirection";
    if (status >= 400 && status < 500) return "Client Error";
    if (status >= 500 && status < 600) return "Server Error";
    return "Unknown Status";
}

// Writes body to the part file (0755, synced), then moves it over the executable.
tl::expected<void, std::string> install_file(const fs::path& exe, std::string_view body) {
    // "nile-v1.2.0.exe" is written as "nile-v1.2.0.part" in the same folder, so the rename stays
    // within one directory and swaps the file in as a single step. A part file left by a failure
    // is truncated by the next attempt.
    fs::path part = exe;
    part.replace_extension("part");
    const int fd =
        ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0755);
    if (fd < 0) return tl::unexpected(std::string(std::strerror(errno)));
    // The mode given to open is cut by the umask and ignored for a file that already exists, so it
    // is set again here; without it the tool might not be executable.
    bool ok = ::fchmod(fd, 0755) == 0;
    // One write may take only part of the data, so the view shrinks by what was taken until it is
    // empty. An interrupted write is repeated; any other error ends the loop.
    while (ok && !body.empty()) {
        const ssize_t n = ::write(fd, body.data(), body.size());
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) body.remove_prefix(std::size_t(n));
    }
    // Synced before the rename, or a power cut could leave the final name on a file whose contents
    // never reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // Kept now, because the close below may overwrite errno. A failing close counts only when
    // nothing failed earlier, so the first cause is the one reported.
    int cause = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    if (ok && ::rename(part.c_str(), exe.c_str()) != 0) {
        ok = false;
        cause = errno;
    }
    if (!ok) return tl::unexpected(std::string(std::strerror(cause)));
    return {};
}

// Every "<tool>-…" entry of the tools folder but the new executable; failures are passed over.
void remove_older_versions(const fs::path& bin, std::string_view tool, const fs::path& exe) {
    std::error_code ec;
    // The dash ends the tool's name, so another tool whose name merely begins the same isn't
    // touched. A stray part file of this tool matches the prefix and goes as well.
    const std::string prefix = std::string(tool) + "-";
    for (fs::directory_iterator it(bin, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        if (!path.filename().string().starts_with(prefix) || path == exe) continue;
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

awaitable<tl::expected<void, std::string>> download(PcGamesState& state, std::string_view tool,
                                                    const fs::path& exe) {
    using Failed = tl::unexpected<std::string>;
    // The row is read before anything is requested, so a tool without an address or checksum fails
    // without touching the network.
    auto source = release_source(tool);
    if (!source) co_return Failed(std::move(source.error()));
    auto request = state.tools.client.get(source->url);
    // The whole release is held in memory between the request and the write.
    request.settings.max_answer = std::size_t(1) << 30;
    auto reply = co_await http::send(std::move(request));
    // The transport's own words name hosts, ports and library codes.
    if (!reply && reply.error().kind == http::HttpError::Kind::Network)
        co_return Failed(std::string("there was no connection to the download site"));
    if (!reply) co_return Failed(reply.error().what());
    if (reply->status < 200 || reply->status > 299)
        co_return Failed(status_sentence(reply->status));
    // Compared before a single byte is written to the tools folder. release_source has lowered the
    // expected sum, so a table written in capitals matches too.
    if (digest::sha256_hex(reply->text) != source->sha256)
        co_return Failed(std::string("the downloaded file didn't match its expected checksum"));
    if (auto written = install_file(exe, reply->text); !written) co_return Failed(written.error());
    // Only after the new file is in place, so a failed download leaves the older versions where
    // they were.
    remove_older_versions(state.tools.binFolder, tool, exe);
    co_return tl::expected<void, std::string>{};
}

} // namespace

std::string status_sentence(int status) {
    return fmt::format("the download site answered with status {} {}", status,
                       reason_phrase(status));
}

tl::expected<ReleaseSource, std::string> release_source(std::string_view tool) {
    using Failed = tl::unexpected<std::string>;
    std::optional<Json> table;
    if (const char* file = std::getenv("VANTREL_PCGAMES_TOOLS"); file && *file) {
        auto bytes = save::read_file(file);
        if (bytes) table = json::parse_outside(*bytes);
        // A replacement table that is named but can't be read is an error; the built-in one isn't
        // used in its stead. An empty variable counts as unset.
        if (!table) return Failed(std::string("its release table can't be read"));
    } else {
        table = json::parse_outside(kBuiltInToolReleases);
    }
    // A missing row, or a field that isn't a string, isn't reported here: the field stays empty
    // and the two checks at the end give the reason, the checksum first.
    const Json* row = nullptr;
    if (table && table->is_object())
        if (auto it = table->find(tool); it != table->end() && it->is_object()) row = &*it;
    ReleaseSource source;
    if (row) {
        if (auto url = row->find("url"); url != row->end() && url->is_string())
            source.url = url->get<std::string>();
        if (auto sum = row->find("sha256"); sum != row->end() && sum->is_string())
            source.sha256 = text::ascii_lower(sum->get<std::string>());
    }
    // Never downloaded without its check.
    if (source.sha256.empty()) return Failed(std::string("no checksum is configured for it"));
    if (source.url.empty()) return Failed(std::string("no download address is configured for it"));
    return source;
}

tl::expected<void, std::string> tool_usable(const PcGamesState& state, std::string_view store,
                                            std::string_view then) {
    const auto tool = store_tool(store);
    // The file is looked at first, so a tool put in place by hand works without any row in the
    // release table.
    if (tool_ready(state.tools.binFolder, tool) || release_source(tool)) return {};
    const auto* info = find_store(store);
    // For an unknown store the tool is still the first row's, so the sentence begins "The store
    // tool (legendary)".
    const auto name = info ? info->name : std::string_view("store");
    return tl::unexpected(fmt::format(
        "The {} tool ({}) isn't installed, and Vantrel can't download it yet. Put it in place by "
        "hand as the README's \"What Vantrel doesn't do\" says, {}.",
        name, tool, then));
}

std::optional<std::string> missing_tool(const PcGamesState& state, std::string_view store) {
    auto usable = tool_usable(state, store, "then try again");
    if (usable) return std::nullopt;
    return std::move(usable.error());
}

void set_tool_download(PcGamesState& state, std::optional<std::string> tool) {
    {
        // Held only for the change and released before the state is posted.
        std::lock_guard guard(state.runtime_lock);
        state.runtime.toolDownloading = std::move(tool);
    }
    post_state(state);
}

awaitable<tl::expected<fs::path, std::string>> ensure_tool(StatePtr state, std::string store) {
    using Failed = tl::unexpected<std::string>;
    const std::string tool(store_tool(store));
    const auto exe = tool_path(state->tools.binFolder, tool);
    if (!exe) co_return Failed(std::string("Unknown store tool"));
    if (tool_ready(state->tools.binFolder, tool)) co_return *exe;
    // Said plainly, as the sign-in says it: the release table's own reason is no help here.
    if (auto missing = missing_tool(*state, store)) co_return Failed(std::move(*missing));
    auto guard = co_await state->tools.downloadLock.lock();
    // Looked at again under the lock: of two callers that both found the tool missing, the second
    // waits here while the first downloads, then finds the file and returns without a second
    // download.
    if (tool_ready(state->tools.binFolder, tool)) co_return *exe;
    set_tool_download(*state, tool);
    auto done = co_await download(*state, tool, *exe);
    files_changed(*state);
    // Cleared before the result is looked at, so a failed download doesn't leave the interface
    // showing one in progress.
    set_tool_download(*state, std::nullopt);
    if (!done) co_return Failed(fmt::format("Couldn't download {}: {}", tool, done.error()));
    co_return *exe;
}

} // namespace vt::pcgames
