/*
 * Reads stored add-on objects and derives addresses, names and switches from them. The stored
 * object remains the source: transport_url looks the address up in it on each call, and base_url
 * and the host-based names build on that result. The parsed manifest beside it is optional, and
 * the functions that use it have a fallback. The Cinemeta helpers supply the entry used when a
 * profile has no stored list.
 */
#include "addons/entry.h"

#include "http/endpoints.h"

namespace vt::addons {

namespace {

constexpr std::string_view manifest_suffix = "/manifest.json";

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string short_form(std::string_view url) {
    for (std::string_view scheme : {"https://", "http://"})
        if (url.substr(0, scheme.size()) == scheme) {
            url.remove_prefix(scheme.size());
            break;
        }
    return std::string(url.substr(0, url.find('/')));
}

} // namespace

std::optional<AddonEntry> read_entry(const Json& element) {
    if (!element.is_object()) return std::nullopt;
    AddonEntry entry;
    entry.object = element;
    if (transport_url(entry).empty()) return std::nullopt;
    // A missing or unusable manifest does not reject the entry; resolve_manifest can obtain one
    // later.
    if (const Json* m = lenient::member(element, "manifest"); m && m->is_object())
        entry.manifest = read_manifest(*m);
    return entry;
}

std::string transport_url(const AddonEntry& entry) {
    return transport_url_of(entry.object);
}

std::string transport_url_of(const Json& object) {
    if (auto url = lenient::value_text(object, "url")) return *url;
    return lenient::value_text(object, "transportUrl").value_or("");
}

std::string base_url_of(std::string url) {
    // The query must go first, or the suffix would not be at the end: "host/x/manifest.json?k=1"
    // becomes "host/x/manifest.json", then "host/x". "host/x/" also ends as "host/x".
    if (auto q = url.find('?'); q != std::string::npos) url.resize(q);
    if (ends_with(url, manifest_suffix)) url.resize(url.size() - manifest_suffix.size());
    if (ends_with(url, "/")) url.pop_back();
    return url;
}

std::string base_url(const AddonEntry& entry) {
    return base_url_of(transport_url(entry));
}

std::string display_name(const AddonEntry& entry) {
    if (entry.manifest) return entry.manifest->name;
    return short_form(transport_url(entry));
}

std::string url_key(const AddonEntry& entry) {
    if (entry.manifest) return entry.manifest->name;
    const std::string whole = transport_url(entry);
    std::string_view url = whole;
    constexpr std::string_view https = "https://";
    if (url.starts_with(https)) url.remove_prefix(https.size());
    return std::string(url.substr(0, url.find('/')));
}

std::vector<std::string> entry_urls(const std::vector<AddonEntry>& entries) {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& entry : entries)
        out.push_back(transport_url(entry));
    return out;
}

bool streams_enabled(const AddonEntry& entry) {
    const Json* v = lenient::member(entry.object, "streamsEnabled");
    if (!v) return true;
    if (v->is_boolean()) return v->get<bool>();
    // The comparison is case-sensitive, so "False" leaves streams enabled.
    if (v->is_string()) return v->get_ref<const std::string&>() != "false";
    return true;
}

Json entry_json(const AddonEntry& entry) {
    Json out = Json::object();
    out["url"] = transport_url(entry);
    out["baseUrl"] = base_url(entry);
    out["displayName"] = display_name(entry);
    out["streamsEnabled"] = streams_enabled(entry);
    out["manifest"] = entry.manifest ? manifest_summary(*entry.manifest) : Json(nullptr);
    return out;
}

std::string cinemeta_manifest_url() {
    return endpoints::address(endpoints::Service::Cinemeta) + std::string(manifest_suffix);
}

std::string cinemeta_base_url() {
    return base_url_of(cinemeta_manifest_url());
}

std::vector<AddonEntry> default_list() {
    Json object = Json::object();
    object["url"] = cinemeta_manifest_url();
    object["manual"] = false;
    object["streamsEnabled"] = true;
    // Carries no manifest, so resolve_manifest has to take it from the cache or fetch it.
    return {AddonEntry{std::move(object), std::nullopt}};
}

} // namespace vt::addons
