// An add-on's manifest as the core reads it, and what it tells: which resources the add-on
// serves for which types and ids.
#pragma once

#include "runtime/lenient.h"
#include "runtime/text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::addons {

struct CatalogExtra {
    std::string name;
    bool isRequired = false;
};

struct AddonCatalog {
    std::string type;
    std::string id;
    std::vector<CatalogExtra> extra;
    std::optional<std::string> name;
    std::optional<std::vector<std::string>> extraRequired;
    std::optional<std::vector<std::string>> extraSupported;
};

struct AddonManifest {
    Json raw = Json::object(); // the object as received, unknown keys included
    std::string id;
    std::string name = "Addon";
    std::string version;
    std::optional<std::string> description;
    std::optional<std::string> logo;
    std::vector<std::string> types;
    std::vector<Json> resources; // strings and objects as received
    std::vector<AddonCatalog> catalogs;
    std::optional<std::vector<std::string>> idPrefixes; // an empty list serves every id

    // Fetched and cached manifests must carry an id.
    bool valid() const { return !text::is_blank(id); }
};

std::optional<AddonManifest> read_manifest(const Json& value);
std::optional<AddonCatalog> read_catalogs(const Json& element);

// Whether the manifest serves resource ("meta", "stream", "subtitles") for type and id. The first
// resource entry that names the resource decides.
bool supports(const AddonManifest& manifest, std::string_view resource, std::string_view type,
              std::string_view id);

// {"id", "name", "version", "description", "logo"}; absent texts are null.
Json manifest_summary(const AddonManifest& manifest);

} // namespace vt::addons
