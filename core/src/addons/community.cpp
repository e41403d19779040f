/*
 * Fetches the public add-on catalogue, keeps the last good copy in memory and flattens it for
 * display. community_document asks the cache first and goes to the network only when the copy is
 * missing or stale, storing what it gets. community_records then works on that document alone,
 * without the cache or the network, and marks the entries whose URL is in the given set.
 */
#include "addons/community.h"

#include "http/endpoints.h"
#include "runtime/clock.h"
#include "runtime/lenient.h"

namespace vt::addons {

std::optional<Json> CommunityCache::fresh(async::TimePoint now) const {
    std::lock_guard lock(mutex_);
    // The limit itself is already stale: a copy aged 21,599,999 ms is served, one aged 21,600,000
    // ms is not.
    if (!document_ || now - fetched_ >= fresh_for) return std::nullopt;
    return document_;
}

void CommunityCache::store(Json document, async::TimePoint fetched) {
    std::lock_guard lock(mutex_);
    document_ = std::move(document);
    fetched_ = fetched;
}

std::string community_url() {
    return endpoints::address(endpoints::Service::AddonCatalog) +
           "/addon_catalog/all/community.json";
}

namespace {

Json text_or_null(const Json& obj, std::string_view key) {
    auto text = lenient::value_text(obj, key);
    return text ? Json(*text) : Json(nullptr);
}

// Strings as they are, objects by their "name"; elements that give nothing are left out.
Json resource_names(const Json& manifest) {
    const Json* resources = lenient::member(manifest, "resources");
    // Null means the manifest has no resource array; an array without usable names gives an empty
    // array instead.
    if (!resources || !resources->is_array()) return nullptr;
    Json names = Json::array();
    for (const auto& r : *resources) {
        auto name = r.is_string() ? lenient::value_text(r) : lenient::value_text(r, "name");
        if (name) names.push_back(*name);
    }
    return names;
}

bool configuration_required(const Json& manifest) {
    const Json* hints = lenient::member(manifest, "behaviorHints");
    const Json* required = hints ? lenient::member(*hints, "configurationRequired") : nullptr;
    // Only a real boolean true counts; the text "true" reads as not required.
    return required && required->is_boolean() && required->get<bool>();
}

std::string configure_url(std::string url) {
    static constexpr std::string_view from = "/manifest.json";
    static constexpr std::string_view to = "/configure";
    // Replaces each occurrence and resumes the search behind the inserted text. The rest of the
    // URL, such as a query, is kept: "/x/manifest.json?k=1" becomes "/x/configure?k=1".
    for (auto at = url.find(from); at != std::string::npos; at = url.find(from, at + to.size()))
        url.replace(at, from.size(), to);
    return url;
}

std::optional<Json> community_record(const Json& entry, const std::set<std::string>& installed) {
    auto url = lenient::value_text(entry, "transportUrl");
    const Json* manifest = lenient::member(entry, "manifest");
    // The URL and the manifest are the two things an entry can't do without; other gaps are filled
    // with null or a default.
    if (!url || !manifest) return std::nullopt;
    const Json* types = lenient::member(*manifest, "types");
    Json record = Json::object();
    record["url"] = *url;
    record["name"] = lenient::value_text(*manifest, "name").value_or("Addon");
    record["description"] = text_or_null(*manifest, "description");
    record["logo"] = text_or_null(*manifest, "logo");
    record["types"] = types ? *types : Json(nullptr);
    record["resources"] = resource_names(*manifest);
    record["configure"] = configuration_required(*manifest);
    record["configureUrl"] = configure_url(*url);
    // An exact text comparison, so a different scheme or query makes it another add-on.
    record["installed"] = installed.contains(*url);
    return record;
}

} // namespace

Json community_records(const Json& document, const std::set<std::string>& installed) {
    Json records = Json::array();
    const Json* entries = lenient::member(document, "addons");
    if (!entries || !entries->is_array()) return records;
    for (const auto& entry : *entries)
        if (auto record = community_record(entry, installed)) records.push_back(std::move(*record));
    return records;
}

awaitable<Result<Json>> community_document(CommunityCache* cache, http::Client client) {
    if (auto cached = cache->fresh(async::now())) co_return std::move(*cached);
    auto answer = co_await http::get_json(std::move(client), community_url(), {});
    // The client reads a blank body as null; for the catalogue that is a broken answer, not an
    // empty list to keep for six hours.
    if (!answer || answer->is_null()) co_return tl::unexpected(std::string(community_failed));
    // The document is copied into the cache before it is moved out as the reply; the other order
    // would store a moved-from value. The time is read after the answer came, so the age excludes
    // the transfer.
    cache->store(*answer, async::now());
    co_return std::move(*answer);
}

} // namespace vt::addons
