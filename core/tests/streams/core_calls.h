// What the stream lists' started-core tests share: a stream add-on of our own on cpp-httplib,
// a command call that waits for its reply, and the views posted for a token.
#pragma once

#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "runtime/json.h"
#include "support/capture.h"
#include "support/fake_web.h"
#include "support/started_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vt::test {

// An add-on of our own on cpp-httplib: its manifest, and a stream answer with this status.
class PlainAddon {
  public:
    PlainAddon(const std::string& name, int status, const std::string& answer) {
        const std::string manifest = Json{
            {"id", "org.vantrel." + name}, {"version", "1.0.0"},   {"name", name},
            {"types", {"movie"}},          {"idPrefixes", {"tt"}}, {"resources", {"stream"}},
            {"catalogs", Json::array()}}.dump();
        server_.on_get("/manifest.json", [manifest](const WebRequest&, WebAnswer& res) {
            res.set(manifest, "application/json");
        });
        server_.on_get(R"(/stream/.*)", [status, answer](const WebRequest&, WebAnswer& res) {
            res.status = status;
            res.set(answer, "application/json");
        });
        server_.start();
    }
    std::string manifest() const { return server_.base() + "/manifest.json"; }

  private:
    FakeServer server_;
};

// The reply's value of one command sent as vt_call sends it; a failure fails the test.
inline Json value(const std::string& name, const Json& args) {
    return test::submit_value(name, args);
}

// The "streams" views posted for token so far.
inline std::vector<Json> views(std::int64_t token) {
    std::vector<Json> out;
    for (const auto& text : Capture::instance().texts()) {
        Json m = Json::parse(text);
        if (m["t"] == "e" && m["n"] == "streams" && m["v"]["token"] == token)
            out.push_back(m["v"]["view"]);
    }
    return out;
}

} // namespace vt::test
