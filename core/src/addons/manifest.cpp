/*
 * Reads an add-on's manifest from JSON and decides from it whether the add-on serves a resource.
 * read_manifest turns away only a value that is no object; absent parts get defaults or stay
 * empty, so its result can still have a blank id, which valid() reports. Resource entries are kept
 * as JSON and interpreted only when supports is called.
 */
#include "addons/manifest.h"

#include <algorithm>

namespace vt::addons {

namespace {

// An extra without a name is dropped; an isRequired that is absent or not readable as a boolean
// counts as false.
std::vector<CatalogExtra> read_extras(const Json& catalog) {
    std::vector<CatalogExtra> out;
    const Json* extra = lenient::member(catalog, "extra");
    if (!extra || !extra->is_array()) return out;
    for (const auto& element : *extra) {
        auto name = lenient::value_text(element, "name");
        if (!name) continue;
        const Json* required = lenient::member(element, "isRequired");
        out.push_back(
            {std::move(*name), required ? lenient::value_bool(*required).value_or(false) : false});
    }
    return out;
}

// A resource entry is either the bare name, such as "stream", or an object carrying it under
// "name"; other kinds match nothing.
bool names(const Json& entry, std::string_view resource) {
    if (entry.is_string()) return entry.get_ref<const std::string&>() == resource;
    if (entry.is_object()) {
        auto name = lenient::value_text(entry, "name");
        return name && *name == resource;
    }
    return false;
}

// substr stops at the end of id, so an id shorter than the prefix simply compares unequal. An
// empty prefix matches every id.
bool has_prefix(std::string_view id, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& p) { return id.substr(0, p.size()) == p; });
}

} // namespace

std::optional<AddonCatalog> read_catalogs(const Json& element) {
    auto type = lenient::value_text(element, "type");
    auto id = lenient::value_text(element, "id");
    // Type and id are the two parts a catalog cannot do without; read_manifest leaves out a
    // catalog lacking either and keeps the rest.
    if (!type || !id) return std::nullopt;
    AddonCatalog c;
    c.type = std::move(*type);
    c.id = std::move(*id);
    c.extra = read_extras(element);
    c.name = lenient::value_text(element, "name");
    c.extraRequired = lenient::value_strings(element, "extraRequired");
    c.extraSupported = lenient::value_strings(element, "extraSupported");
    return c;
}

std::optional<AddonManifest> read_manifest(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    AddonManifest m;
    m.raw = value;
    m.id = lenient::value_text(value, "id").value_or("");
    m.name = lenient::value_text(value, "name").value_or("Addon");
    m.version = lenient::value_text(value, "version").value_or("");
    m.description = lenient::value_text(value, "description");
    m.logo = lenient::value_text(value, "logo");
    m.types = lenient::value_strings(value, "types").value_or(std::vector<std::string>{});
    if (const Json* r = lenient::member(value, "resources"); r && r->is_array())
        m.resources.assign(r->begin(), r->end());
    if (const Json* cs = lenient::member(value, "catalogs"); cs && cs->is_array())
        for (const auto& element : *cs)
            if (auto c = read_catalogs(element)) m.catalogs.push_back(std::move(*c));
    m.idPrefixes = lenient::value_strings(value, "idPrefixes");
    return m;
}

bool supports(const AddonManifest& manifest, std::string_view resource, std::string_view type,
              std::string_view id) {
    auto entry = std::find_if(manifest.resources.begin(), manifest.resources.end(),
                              [&](const Json& e) { return names(e, resource); });
    if (entry == manifest.resources.end()) return false;

    // The manifest-wide lists are the defaults, and an array in the entry replaces its default
    // instead of adding to it. With manifest types ["movie"] and an entry {"name": "stream",
    // "types": ["series"]}, streams are served for series but not for movie.
    std::vector<std::string> types = manifest.types;
    std::optional<std::vector<std::string>> prefixes = manifest.idPrefixes;
    if (entry->is_object()) {
        // The dereference relies on the is_array test before it. An empty array here means that no
        // type is served.
        if (const Json* t = lenient::member(*entry, "types"); t && t->is_array())
            types = *lenient::value_strings(*t);
        if (const Json* p = lenient::member(*entry, "idPrefixes"); p && p->is_array())
            prefixes = lenient::value_strings(*p);
    }
    if (std::find(types.begin(), types.end(), type) == types.end()) return false;
    // Unlike types, an absent or empty prefix list sets no limit.
    return !prefixes || prefixes->empty() || has_prefix(id, *prefixes);
}

Json manifest_summary(const AddonManifest& manifest) {
    Json out = Json::object();
    out["id"] = manifest.id;
    out["name"] = manifest.name;
    out["version"] = manifest.version;
    out["description"] = json::or_null(manifest.description);
    out["logo"] = json::or_null(manifest.logo);
    return out;
}

} // namespace vt::addons
