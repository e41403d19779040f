// A wait for a condition that nothing signals (a file written, a count of requests a fake saw):
// it looks again and again and ends as soon as the condition holds. The bound is generous and
// only ends a test that fails.
#pragma once

#include <chrono>
#include <functional>

namespace vt::test {

// Whether ok() held within limit of real time.
bool eventually(const std::function<bool()>& ok,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace vt::test
