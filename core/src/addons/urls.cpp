/*
 * Builds the request addresses of add-on resources, in the form base/resource/type/id.json. The
 * public functions differ in the resource name alone, except catalog_url, which also puts its
 * extra values between id and ".json".
 */
#include "addons/urls.h"

#include "http/client.h"

namespace vt::addons {

namespace {

std::string resource_url(const std::string& base, const char* resource, const std::string& type,
                         const std::string& id, const std::string& extra_path) {
    std::string url = base;
    url += '/';
    url += resource;
    url += '/';
    url += http::encode_path(type);
    url += '/';
    url += http::encode_path(id);
    // extra_path goes in as it is: catalog_url has already encoded its names and values, and
    // encoding it again would alter its separators.
    url += extra_path;
    url += ".json";
    return url;
}

} // namespace

std::string catalog_url(const std::string& base, const std::string& type,
                        const std::string& catalog_id, const ExtraValues& extra) {
    std::string path;
    for (const auto& [name, value] : extra) {
        // Only the first pair gets the slash. The pairs genre=Drama and skip=100 give
        // "/genre=Drama&skip=100", hence ".../top/genre=Drama&skip=100.json" for catalog "top";
        // without pairs the address ends in "top.json".
        path += path.empty() ? "/" : "&";
        path += http::encode_path(name);
        path += '=';
        path += http::encode_path(value);
    }
    return resource_url(base, "catalog", type, catalog_id, path);
}

std::string meta_url(const std::string& base, const std::string& type, const std::string& id) {
    return resource_url(base, "meta", type, id, "");
}

std::string stream_url(const std::string& base, const std::string& type, const std::string& id) {
    return resource_url(base, "stream", type, id, "");
}

std::string subtitles_url(const std::string& base, const std::string& type, const std::string& id) {
    return resource_url(base, "subtitles", type, id, "");
}

} // namespace vt::addons
