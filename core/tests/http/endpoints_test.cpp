/*
 * Checks the endpoint table with no overrides set, then changes one environment variable and
 * restores it, relying on the address being worked out afresh at each call.
 */
#include "http/endpoints.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace vt::endpoints {
namespace {

TEST(Endpoints, EveryServiceHasOneNameAndAnHttpsDefault) {
    std::set<std::string_view> names;
    for (const auto& e : table()) {
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_TRUE(e.default_address.starts_with("https://")) << e.name;
        EXPECT_EQ(address(e.service), e.default_address) << e.name;
    }
    // Ties the table's size to the last enumerator, so a service added without a table row fails
    // here.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(Service::AddonCatalog) + 1);
}

TEST(Endpoints, OverridesFromTheEnvironment) {
    setenv("VANTREL_ENDPOINT_TRAKT", "http://127.0.0.1:8080/trakt/", 1);
    EXPECT_EQ(address(Service::Trakt), "http://127.0.0.1:8080/trakt");
    // An override with another scheme is ignored and the default returns.
    setenv("VANTREL_ENDPOINT_TRAKT", "ftp://elsewhere", 1);
    EXPECT_EQ(address(Service::Trakt), "https://api.trakt.tv");
    unsetenv("VANTREL_ENDPOINT_TRAKT");
    EXPECT_EQ(address(Service::Trakt), "https://api.trakt.tv");
    EXPECT_EQ(host_of("https://a.example:8443/x?y"), "a.example:8443");
    EXPECT_EQ(host_of("https://a.example"), "a.example");
}

} // namespace
} // namespace vt::endpoints
