/*
 * Polls the condition about every millisecond; once past the limit it asks a last time and returns
 * that answer.
 */
#include "support/eventually.h"

#include <thread>

namespace vt::test {

bool eventually(const std::function<bool()>& ok, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ok()) {
        if (std::chrono::steady_clock::now() > until) return ok();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace vt::test
