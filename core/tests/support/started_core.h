// What the tests of a started core share: commands sent the way vt_call sends them, the newest
// value of one of the events it posts (the capture's poster in use), and the files a secret
// reached besides the one allowed to keep it.
#pragma once

#include "runtime/json.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vt::test {

// One command sent the way vt_call sends it, under a request id of its own, and its whole reply:
// {"ok":true,"v":…} or {"ok":false,"e":…}; null, failing the test, when none came within limit.
Json submit_reply(const std::string& name, const Json& args = Json::object(),
                  std::chrono::milliseconds limit = std::chrono::seconds(10));

// The value of that reply; a failure or no reply fails the test (and gives null).
Json submit_value(const std::string& name, const Json& args = Json::object(),
                  std::chrono::milliseconds limit = std::chrono::seconds(10));

// The newest value of event name once it satisfies wanted; none after limit. Only the newest
// counts: an older value that satisfied wanted doesn't.
std::optional<Json> newest_event(const std::string& name,
                                 const std::function<bool(const Json&)>& wanted,
                                 std::chrono::milliseconds limit = std::chrono::seconds(20));

// Every regular file under folders that holds text, allowed (and its save in progress) left out.
std::vector<std::string> files_holding(const std::vector<std::filesystem::path>& folders,
                                       const std::string& text,
                                       const std::filesystem::path& allowed);

} // namespace vt::test
