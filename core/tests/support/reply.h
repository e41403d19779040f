// A request as the interface sends it to the core started in this process, and its reply.
#pragma once

#include "dispatch/command_table.h"
#include "runtime/json.h"
#include "support/capture.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace vt::test {

// Submits name(args) under a new id and waits up to limit for its reply: the whole reply
// message, or null when none came in time.
inline Json reply(const std::string& name, const Json& args,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    static std::atomic<std::int64_t> last_id{0};
    const std::int64_t id = ++last_id;
    dispatch::submit(id, name.c_str(), args.dump().c_str());
    const std::string text = Capture::instance().reply(id, limit);
    return text.empty() ? Json(nullptr) : Json::parse(text);
}

} // namespace vt::test
