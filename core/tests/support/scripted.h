// One scripted answer of a fake web service: its status, its JSON body (none when empty) and how
// long the fake waits before it answers.
#pragma once

#include <chrono>
#include <string>

namespace vt::test {

struct Scripted {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
};

} // namespace vt::test
