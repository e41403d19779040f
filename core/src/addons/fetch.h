// Requests to add-ons: plain GETs through the shared client, no extra headers, no retries.
// Only http and https addresses are ever fetched; answers go through the client's size and
// nesting caps.
#pragma once

#include "addons/entry.h"
#include "addons/manifest_cache.h"

#include <tl/expected.hpp>

#include <string>

namespace vt::addons {

template <class T> using Result = tl::expected<T, std::string>;

inline constexpr const char* not_a_manifest = "This link does not contain a valid addon manifest.";
inline constexpr const char* not_http = "Use an http(s) manifest link.";
// A manifest that couldn't be fetched: nothing answered, or what answered is no add-on.
inline constexpr const char* unreachable = "Couldn't reach that address.";
inline constexpr const char* not_an_addon = "That address isn't an add-on.";

bool is_http_url(std::string_view url);

// The JSON answer of url, or the request's failure text.
awaitable<Result<Json>> get_addon_json(http::Client client, std::string url);

// The manifest at url; with consult_cache a cached copy spares the request. A valid answer
// always refreshes the cache entry.
awaitable<Result<AddonManifest>> fetch_manifest(ManifestCache* cache, std::string url,
                                                bool consult_cache);

// The manifest in force for an installed add-on: the stored one, else the cached one, else a
// fresh fetch. Nothing when none can be had; the next call simply tries again.
awaitable<std::optional<AddonManifest>> resolve_manifest(ManifestCache* cache, AddonEntry entry);

} // namespace vt::addons
