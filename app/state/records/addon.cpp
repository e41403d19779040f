/*
 * Reads an add-on from JSON, copying out the two required texts and looking up the rest in the
 * kept object on demand.
 */
#include "state/records/addon.h"

#include "bridge/json_read.h"

using vt::json::requiredText;

Read<InstalledAddon> InstalledAddon::read(const QJsonObject& json) {
    auto url = requiredText(json, "url");
    if (!url) return tl::unexpected(url.error());
    auto name = requiredText(json, "displayName");
    if (!name) return tl::unexpected(name.error());
    InstalledAddon a;
    a.json_ = json;
    a.url_ = *url;
    a.displayName_ = *name;
    return a;
}
bool InstalledAddon::streamsEnabled() const {
    return vt::json::notFalse(json_.value("streamsEnabled"));
}
bool InstalledAddon::hasManifest() const {
    return json_.value("manifest").isObject();
}
// Empty when there is no manifest map; hasManifest() tells that from an empty manifest.
QJsonObject InstalledAddon::manifest() const {
    return json_.value("manifest").toObject();
}
