/*
 * Looks up each debrid service's fixed facts in one constant table indexed by the Provider value.
 * The address and key-page functions read their row through info, so a service's endpoints are set
 * in that row alone.
 */
#include "debrid/services.h"

namespace vt::debrid {
namespace {

using S = endpoints::Service;

// The rows must keep the order of the Provider enumerators, because info uses the enumerator's
// value as the index: TorBox is 2 and reads the third row.
constexpr std::array<ServiceInfo, 5> table{{
    {"realdebrid", "Real-Debrid", "RD", "/apitoken", S::RealDebrid, S::RealDebridSite, true, false},
    {"alldebrid", "AllDebrid", "AD", "/apikeys", S::AllDebrid, S::AllDebridSite, true, false},
    {"torbox", "TorBox", "TB", "/settings", S::TorBox, S::TorBoxSite, true, true},
    {"premiumize", "Premiumize", "PM", "/account", S::Premiumize, S::PremiumizeSite, false, true},
    {"debridlink", "Debrid-Link", "DL", "/webapp/apikey", S::DebridLink, S::DebridLinkSite, false,
     false},
}};

} // namespace

const ServiceInfo& info(Provider provider) {
    return table[static_cast<std::size_t>(provider)];
}

std::uint8_t code(std::optional<Provider> provider) {
    return provider ? static_cast<std::uint8_t>(*provider) : no_service;
}

std::string key_url(Provider provider) {
    // Each key_path begins with "/", so host and path join without a separator.
    return endpoints::host_of(site_address(provider)) + std::string(info(provider).key_path);
}

std::string api_address(Provider provider) {
    return endpoints::address(info(provider).api);
}

std::string site_address(Provider provider) {
    return endpoints::address(info(provider).site);
}

std::optional<Provider> provider_from_name(std::span<const Provider> services,
                                           const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    for (Provider p : services)
        if (info(p).display_name == *name) return p;
    return std::nullopt;
}

} // namespace vt::debrid
