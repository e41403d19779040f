/*
 * Checks add-on addresses, performs the requests and turns failures into texts for the caller.
 * fetch_manifest is the one place here that fills the manifest cache, and it does so only after
 * validation; resolve_manifest puts the stored manifest and the cached one ahead of it.
 */
#include "addons/fetch.h"

#include "runtime/log.h"

namespace vt::addons {

bool is_http_url(std::string_view url) {
    return url.substr(0, 8) == "https://" || url.substr(0, 7) == "http://";
}

awaitable<Result<Json>> get_addon_json(http::Client client, std::string url) {
    if (!is_http_url(url))
        co_return tl::unexpected(std::string("Only http and https add-on addresses can be asked."));
    auto answer = co_await http::get_json(std::move(client), std::move(url), {});
    if (!answer) co_return tl::unexpected(answer.error().what());
    co_return std::move(*answer);
}

awaitable<Result<AddonManifest>> fetch_manifest(ManifestCache* cache, std::string url,
                                                bool consult_cache) {
    if (consult_cache)
        if (auto cached = cache->find(url)) co_return std::move(*cached);
    if (!is_http_url(url)) co_return tl::unexpected(std::string(not_http));
    auto answer = co_await http::get_json(cache->client(), url, {});
    if (!answer) {
        // The transfer's and the parser's own words go to the log; the user gets a sentence.
        log::line("addons", "manifest " + url + ": " + answer.error().what());
        co_return tl::unexpected(std::string(
            answer.error().kind == http::HttpError::Kind::Network ? unreachable : not_an_addon));
    }
    auto manifest = read_manifest(*answer);
    // Checked before the insert, so an invalid answer neither enters the cache nor replaces an
    // earlier good copy.
    if (!manifest || !manifest->valid()) co_return tl::unexpected(std::string(not_a_manifest));
    cache->insert(url, *manifest);
    co_return std::move(*manifest);
}

awaitable<std::optional<AddonManifest>> resolve_manifest(ManifestCache* cache, AddonEntry entry) {
    if (entry.manifest) co_return std::move(entry.manifest);
    const std::string url = transport_url(entry);
    if (auto cached = cache->find(url)) co_return cached;
    // The cache was consulted just above, so the fetch is told to skip it. Its error text is
    // dropped, and the caller merely learns that there is no manifest.
    auto fetched = co_await fetch_manifest(cache, url, false);
    if (!fetched) co_return std::nullopt;
    co_return std::move(*fetched);
}

} // namespace vt::addons
