// What a command reads of its request's arguments beyond the lenient readers (runtime/lenient.h):
// required texts with their failure sentence, the header map, a download source, the debrid
// provider and a title argument.
#pragma once

#include "runtime/headers.h"
#include "runtime/json.h"
#include "runtime/lenient.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

namespace dispatch {

// value_text of the key, or the failure "missing <key>".
tl::expected<std::string, std::string> required_text(const Json& args, std::string_view key);

// The text members of "headers".
Headers arg_headers(const Json& args);

// A new download's source: the text of "url" with the header map; absent without a url.
struct Source {
    std::string url;
    Headers headers;
};
std::optional<Source> arg_source(const Json& args);

// The debrid services in their fixed order; a service's code is its position.
enum class Provider { RealDebrid, AllDebrid, TorBox, Premiumize, DebridLink };
// The service whose id is exactly id ("realdebrid", "alldebrid", "torbox", "premiumize",
// "debridlink"), or none.
std::optional<Provider> service_from_id(std::string_view id);
// "provider" as a required text turned into its service: "missing provider" or "unknown service".
tl::expected<Provider, std::string> provider_arg(const Json& args);

// A title argument, checked: the value itself with its id and name; the area that takes it
// reads the rest.
struct MetaArg {
    std::string id;
    std::string name;
    Json value;
};
tl::expected<MetaArg, std::string> meta_arg(const Json& args, std::string_view key);

// Milliseconds since 1970-01-01 UTC.
std::int64_t now_ms();

} // namespace dispatch
} // namespace vt
