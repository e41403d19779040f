/*
 * Checks where the Trakt and Simkl client ids come from: an environment variable if its text
 * passes the character check, else the built-in id. The variables are changed between calls, so
 * the ids have to be worked out anew on each call. Both are unset again at the end.
 */
#include "http/client_ids.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vt::endpoints {
namespace {

TEST(ClientIds, BuildDefaultsAndOverrides) {
    ::unsetenv("VANTREL_TRAKT_CLIENT_ID");
    ::unsetenv("VANTREL_SIMKL_CLIENT_ID");
    EXPECT_EQ(trakt_client_id(), kTraktClientId);
    EXPECT_EQ(kTraktClientId.size(), 43u);
    // Simkl has no built-in id, so a refused override also gives an empty one.
    EXPECT_EQ(simkl_client_id(), "");
    struct Case {
        const char* set;
        bool taken;
    };
    // An override travels in headers and queries: only an id's characters are taken.
    const Case cases[] = {{"my-registered_ID-0123", true}, {"", false},       {"a b", false},
                          {"id\r\nX-Evil: 1", false},      {"id&x=1", false}, {"ïd", false}};
    for (const auto& c : cases) {
        ::setenv("VANTREL_TRAKT_CLIENT_ID", c.set, 1);
        ::setenv("VANTREL_SIMKL_CLIENT_ID", c.set, 1);
        EXPECT_EQ(trakt_client_id(), c.taken ? std::string(c.set) : std::string(kTraktClientId))
            << c.set;
        EXPECT_EQ(simkl_client_id(), c.taken ? std::string(c.set) : std::string()) << c.set;
    }
    ::unsetenv("VANTREL_TRAKT_CLIENT_ID");
    ::unsetenv("VANTREL_SIMKL_CLIENT_ID");
}

} // namespace
} // namespace vt::endpoints
