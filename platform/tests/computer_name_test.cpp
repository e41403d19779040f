// The computer's name: COMPUTERNAME when it holds one, else the host name.
#include "platform/computer_name.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vt::platform {
namespace {

TEST(ComputerName, TheVariableThenTheHostName) {
    struct Case {
        std::optional<std::string_view> variable;
        std::optional<std::string_view> host;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"DESKTOP-1", "box", "DESKTOP-1"},
        {" DESKTOP-1 ", "box", " DESKTOP-1 "}, // used as it stands
        {std::nullopt, "box", "box"},
        {"", "box", "box"},
        {" \t ", "box", "box"},
        {"caf\xC3\xA9", "box", "caf\xC3\xA9"},
        {"caf\xE9", "box", "box"},      // not UTF-8
        {"\xED\xA0\x80", "box", "box"}, // a surrogate
        {"\xC3", "box", "box"},         // cut short
        {std::nullopt, "", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(computer_name_of(c.variable, c.host), c.name)
            << (c.variable ? *c.variable : "(unset)");
}

TEST(ComputerName, ReadsTheEnvironment) {
    ::setenv("COMPUTERNAME", "DESKTOP-1", 1);
    EXPECT_EQ(computer_name(), "DESKTOP-1");
    ::unsetenv("COMPUTERNAME");
    const auto host = computer_name();
    ASSERT_TRUE(host); // this machine has a host name
    EXPECT_NE(*host, "DESKTOP-1");
}

} // namespace
} // namespace vt::platform
