// One installed add-on as a profile stores it, and the addresses derived from it.
#pragma once

#include "addons/manifest.h"

#include <optional>
#include <string>
#include <vector>

namespace vt::addons {

// The stored object kept whole (its keys in stored order), with the manifest stored under
// "manifest" when that is an object.
struct AddonEntry {
    Json object = Json::object();
    std::optional<AddonManifest> manifest;
};

// An object whose transport URL is not blank; anything else is no entry.
std::optional<AddonEntry> read_entry(const Json& element);

// "url", else "transportUrl", else the empty text; blank texts fall through.
std::string transport_url(const AddonEntry& entry);
// The same of a stored entry object, read without making the entry.
std::string transport_url_of(const Json& object);
// The transport URL without its query, one trailing "/manifest.json" and then one trailing "/".
std::string base_url(const AddonEntry& entry);
std::string base_url_of(std::string transport);
// The stored manifest's name, else the host part of the transport URL.
std::string display_name(const AddonEntry& entry);
// The short name an account's made descriptor carries: the manifest's name ("Addon" when it has
// none), else the URL without a leading "https://", cut before the first "/".
std::string url_key(const AddonEntry& entry);
// transport_url of each entry, in order.
std::vector<std::string> entry_urls(const std::vector<AddonEntry>& entries);
// Missing, non-bool and non-text values read as enabled; only the exact text "false" disables.
bool streams_enabled(const AddonEntry& entry);

// The "addons" state item: {"url", "baseUrl", "displayName", "streamsEnabled", "manifest"}.
Json entry_json(const AddonEntry& entry);

// The Cinemeta add-on's manifest URL (its address from the endpoints table, which
// VANTREL_ENDPOINT_CINEMETA overrides, + "/manifest.json") and its base URL.
std::string cinemeta_manifest_url();
std::string cinemeta_base_url();

// The list in force for a profile that never stored one: Cinemeta alone.
std::vector<AddonEntry> default_list();

} // namespace vt::addons
