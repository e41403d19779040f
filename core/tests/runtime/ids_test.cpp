/*
 * Draws a hundred ids and checks their 36-character length, the version digit 4, a variant digit
 * from 8 to b, and that none repeats.
 */
#include "runtime/ids.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vt {
namespace {

TEST(Ids, Uuid4IsVersionFourAndFresh) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = ids::uuid4();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[14], '4');
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

} // namespace
} // namespace vt
