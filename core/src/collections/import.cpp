/*
 * Turns a link or pasted text into a stored pack. The input's first characters decide whether it
 * is the file itself or has to be downloaded; both ways then pass one size check, parse and
 * validation. The record is changed only after these, so a failing input leaves it as it was.
 */
#include "collections/import.h"

#include "collections/file.h"
#include "collections/record.h"
#include "runtime/digest.h"
#include "runtime/text.h"
#include "runtime/wall_clock.h"

#include <fmt/format.h>

#include <memory>
#include <mutex>

namespace vt::collections {
namespace {

// What the download's sink saw; written on the HTTP thread, read after the transfer ended.
struct Download {
    std::mutex mutex;
    std::uint16_t status = 0;
    std::string body;
    bool too_big = false;
};

// The link's body, or the sentence the import fails with. The transfer stops at the first
// byte past the limit and at a head that is not 2xx.
awaitable<tl::expected<std::string, std::string>> download(http::Client client, std::string url) {
    // Shared with both sink callbacks, so the state lives as long as they or this coroutine hold
    // it.
    auto d = std::make_shared<Download>();
    http::Sink sink{[d](std::uint16_t status, std::int64_t) {
                        std::lock_guard guard(d->mutex);
                        d->status = status;
                        return status >= 200 && status <= 299;
                    },
                    [d](std::string_view chunk) {
                        std::lock_guard guard(d->mutex);
                        // Checked before appending, so the body never exceeds the limit: with
                        // 1,999,000 bytes held, a chunk of 1,000 is taken and one of 1,001 stops
                        // the transfer.
                        if (d->body.size() + chunk.size() > kMaxFileBytes) {
                            d->too_big = true;
                            return false;
                        }
                        d->body.append(chunk);
                        return true;
                    }};
    auto request = client.get(std::move(url));
    auto done = co_await http::stream(std::move(request), std::move(sink));
    std::lock_guard guard(d->mutex);
    // What the sink refused is read before the transfer's own result, so that cause is reported
    // whatever a stopped transfer returns. Status 0 means the sink saw no head.
    if (d->too_big) co_return tl::unexpected(std::string(kTooBig));
    if (d->status != 0 && (d->status < 200 || d->status > 299))
        co_return tl::unexpected(fmt::format("That link answered {}.", d->status));
    if (!done) co_return tl::unexpected("Couldn't open that link: " + done.error().text);
    if (*done < 200 || *done > 299)
        co_return tl::unexpected(fmt::format("That link answered {}.", *done));
    co_return std::move(d->body);
}

// The host part of a link: between the "//" after the scheme and the next "/".
std::string link_host(std::string_view link) {
    auto start = link.find("//");
    if (start == std::string_view::npos) return {};
    auto rest = link.substr(start + 2);
    return std::string(rest.substr(0, rest.find('/')));
}

// Tries the document's own name, the title of its sole collection, the link's host, then the
// default. With two or more collections no title is used.
std::string pack_name(const Json& document, const std::optional<std::string>& link) {
    if (document.is_object())
        if (auto name = trimmed_text(document, "name")) return *name;
    if (auto entries = collections_of(document); entries.size() == 1)
        if (auto title = trimmed_text(entries.front(), "title")) return *title;
    if (link)
        if (auto host = link_host(*link); !host.empty()) return host;
    return std::string(kDefaultPackName);
}

} // namespace

std::string pack_id_of(std::string_view text) {
    return "p" + digest::sha256_hex(text);
}

awaitable<Outcome> handle_import(Services services, std::string input) {
    const std::string trimmed(text::trim(input));
    std::optional<std::string> link;
    std::string file;
    if (trimmed.starts_with('[') || trimmed.starts_with('{')) {
        file = trimmed;
    } else if (trimmed.starts_with("http://") || trimmed.starts_with("https://")) {
        link = trimmed;
        auto body = co_await download(services.client, trimmed);
        if (!body) co_return tl::unexpected(std::move(body.error()));
        file = std::move(*body);
    } else {
        co_return tl::unexpected(std::string(kNotAnInput));
    }
    // A download already stops at this limit, so this check is what bounds pasted text.
    if (file.size() > kMaxFileBytes) co_return tl::unexpected(std::string(kTooBig));
    auto document = json::parse_outside(file);
    if (!document) co_return tl::unexpected(std::string(kNotJson));
    // A link's id ignores the content, so a changed file at the same link replaces its pack, while
    // edited pasted text makes a new one.
    const std::string id = pack_id_of(link ? *link : trimmed);
    auto rails = validate(*document, id);
    if (!rails) co_return tl::unexpected(std::move(rails.error()));

    // Must come before the document is moved into the pack below.
    const std::string name = pack_name(*document, link);
    Json pack = Json::object();
    pack["id"] = id;
    pack["name"] = name;
    pack["url"] = link ? Json(*link) : Json(nullptr);
    pack["doc"] = std::move(*document);
    pack["added"] = wall_ms();
    store_pack({services.records, services.prefs}, std::move(pack));
    // Cleared after the store, so titles gathered from a replaced pack's earlier document are not
    // served for the new one.
    services.caches.items.clear();
    Json reply = Json::object();
    reply["name"] = name;
    reply["folders"] = folder_count(*rails);
    co_return reply;
}

} // namespace vt::collections
