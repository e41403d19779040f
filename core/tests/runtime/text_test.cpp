#include "runtime/text.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(Text, LowerCasesUnicode) {
    EXPECT_EQ(text::lower("The MATRIX"), "the matrix");
    EXPECT_EQ(text::lower("ÉCOLE Straße ΣΟΦΊΑ"), "école straße σοφία");
    EXPECT_EQ(text::lower(""), "");
}

} // namespace
} // namespace vt
