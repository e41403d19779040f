// Commands sent the way vt_call sends them (declared in started_core.h); apart from the rest of
// started_core.cpp so that only the tests that send commands link the dispatcher.
#include "dispatch/command_table.h"
#include "support/capture.h"
#include "support/started_core.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vt::test {

Json submit_reply(const std::string& name, const Json& args, std::chrono::milliseconds limit) {
    // Far above the ids a test numbers by hand, so the two never meet.
    static std::atomic<std::int64_t> next{1'000'000'000};
    const std::int64_t id = ++next;
    dispatch::submit(id, name.c_str(), args.dump().c_str());
    const std::string text = Capture::instance().reply(id, limit);
    EXPECT_FALSE(text.empty()) << name;
    return text.empty() ? Json(nullptr) : Json::parse(text);
}

Json submit_value(const std::string& name, const Json& args, std::chrono::milliseconds limit) {
    const Json reply = submit_reply(name, args, limit);
    if (reply.is_null()) return nullptr;
    EXPECT_EQ(reply.value("ok", false), true) << name << ": " << reply.dump();
    return reply.value("v", Json(nullptr));
}

} // namespace vt::test
