// The outside addresses the interface reads: a test's loopback address wins over the public one.

#include "input/endpoint.h"

#include <gtest/gtest.h>

namespace vt::input {
namespace {

TEST(Endpoint, TheEnvironmentWinsUnlessBlankAndNoAddressEndsInASlash) {
    const struct {
        const char* set; // nullptr: unset
        const char* address;
    } cases[] = {
        {nullptr, "https://www.example.org"},
        {"", "https://www.example.org"},
        {"  ", "https://www.example.org"},
        {"http://127.0.0.1:9", "http://127.0.0.1:9"},
        {"http://127.0.0.1:9//", "http://127.0.0.1:9"},
    };
    for (const auto& c : cases) {
        if (c.set)
            qputenv("VANTREL_ENDPOINT_TEST_SITE", c.set);
        else
            qunsetenv("VANTREL_ENDPOINT_TEST_SITE");
        EXPECT_EQ(endpoint("TEST_SITE", QStringLiteral("https://www.example.org/")).toStdString(),
                  c.address)
            << (c.set ? c.set : "unset");
    }
    qunsetenv("VANTREL_ENDPOINT_TEST_SITE");
}

} // namespace
} // namespace vt::input
