// The five debrid services in their fixed order: what the table says of each, where its API
// and web site live, and the lookups by id and by display name.
#pragma once

#include "dispatch/args.h"
#include "http/endpoints.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vt::debrid {

using dispatch::Provider;
using dispatch::service_from_id;

// A service's code is its position in the fixed order; 255 stands for no service.
inline constexpr std::uint8_t no_service = 255;

struct ServiceInfo {
    std::string_view id;           // in commands, the preferences and the "debrid" event
    std::string_view display_name; // in every message about the service
    std::string_view short_name;
    std::string_view key_path; // the API-key page on the service's web site
    endpoints::Service api;
    endpoints::Service site;
    bool code_sign_in;
    bool checks_cache;
};

inline constexpr std::array<Provider, 5> all_providers = {Provider::RealDebrid, Provider::AllDebrid,
                                                          Provider::TorBox, Provider::Premiumize,
                                                          Provider::DebridLink};

const ServiceInfo& info(Provider provider);
std::uint8_t code(std::optional<Provider> provider);

// The API-key page without a scheme: the web site's host and the page's path.
std::string key_url(Provider provider);
// The service's API base address.
std::string api_address(Provider provider);
// The service's web site, "https://…" without a trailing "/".
std::string site_address(Provider provider);

// The first service of services whose display name is exactly name (same case).
std::optional<Provider> provider_from_name(std::span<const Provider> services,
                                           const std::optional<std::string>& name);

} // namespace vt::debrid
