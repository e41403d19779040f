// The companion tests' rig: a hub on its own scratch folder and a free port, the posted events
// kept, and a phone (python3-websockets, phone.py) driven line by line.
#pragma once

#include "companion/hub.h"
#include "companion/saved.h"
#include "companion/state.h"
#include "dispatch/bridge.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/line_program.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vt::test {

// The phone program: python3 with python3-websockets, one JSON command a line.
class Phone {
  public:
    Phone()
        : program_(
              {"/usr/bin/python3", (source_tree() / "core/tests/companion/phone.py").string()}) {}

    Json cmd(const Json& command) { return program_.cmd(command); }
    bool open(const std::string& c, int port, bool lazy = false) {
        return cmd({{"op", "open"}, {"c", c}, {"port", port}, {"lazy", lazy}}).value("ok", false);
    }
    bool send(const std::string& c, const std::string& text) {
        return cmd({{"op", "send"}, {"c", c}, {"text", text}}).value("ok", false);
    }
    bool send(const std::string& c, const char* text) { return send(c, std::string(text)); }
    bool send(const std::string& c, const Json& message) { return send(c, message.dump()); }
    // The next message's text, "closed", or "timeout".
    std::string recv(const std::string& c, double timeout = 5) {
        auto a = cmd({{"op", "recv"}, {"c", c}, {"timeout", timeout}});
        if (a.contains("msg")) return a["msg"].get<std::string>();
        return a.contains("closed") ? "closed" : "timeout";
    }
    Json recv_json(const std::string& c, double timeout = 5) {
        auto text = recv(c, timeout);
        auto parsed = Json::parse(text, nullptr, false);
        return parsed.is_discarded() ? Json(text) : parsed;
    }
    void close(const std::string& c) { cmd({{"op", "close"}, {"c", c}}); }

  private:
    LineProgram program_;
};

inline Capture& events() {
    static bool wired = [] {
        bridge::set_poster(&Capture::post);
        bridge::set_port(1);
        return true;
    }();
    (void)wired;
    return Capture::instance();
}

// The last "companionState" posted; null before one.
inline Json last_state() {
    Json last;
    for (const auto& text : events().texts()) {
        auto m = Json::parse(text, nullptr, false);
        if (m.is_object() && m.value("n", "") == "companionState") last = m["v"];
    }
    return last;
}

// Every plain event of name posted so far, in order.
inline std::vector<Json> posted(const std::string& name) {
    std::vector<Json> out;
    for (const auto& text : events().texts()) {
        auto m = Json::parse(text, nullptr, false);
        if (m.is_object() && m.value("n", "") == name) out.push_back(m["v"]);
    }
    return out;
}

// Waits (up to 10 s) until pred holds.
template <class P> bool eventually(P pred) {
    for (int i = 0; i < 1000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

// A started companion on a free port over a scratch folder.
struct CompanionRig {
    explicit CompanionRig(std::string file_text = {}, companion::Library library = {},
                          companion::InputSink input = {}) {
        keep_web_local(UpdateFeed::closed);
        events().clear();
        if (!file_text.empty()) spit(dir / "companion.json", file_text);
        companion::Config c;
        c.file = dir / "companion.json";
        c.version = "0.3.12";
        c.port = 0;
        c.library = std::move(library);
        c.input = std::move(input);
        hub = companion::make_hub(std::move(c));
        companion::start(hub);
    }
    ~CompanionRig() {
        if (hub) companion::handle_set_enabled(hub, false);
    }
    int port() const {
        std::lock_guard lock(hub->server_lock);
        return hub->server ? hub->server->port : 0;
    }
    // The code the state shows now ("" when none).
    std::string pin() const {
        auto s = companion::build_state(*hub);
        return s["pin"].is_string() ? s["pin"].get<std::string>() : "";
    }
    // Opens c, says hello as name and returns the code the PC shows.
    std::string hello(Phone& phone, const std::string& c, const std::string& name = "Pixel") {
        EXPECT_TRUE(phone.open(c, port()));
        phone.send(c, Json{{"t", "hello"}, {"name", name}});
        EXPECT_EQ(phone.recv(c), R"({"t":"pin"})");
        return pin();
    }
    // Pairs c and returns its token; the welcome and the screen are read.
    std::string pair(Phone& phone, const std::string& c, const std::string& id = "phone-1") {
        const std::string code = hello(phone, c);
        phone.send(c, Json{{"t", "pair"}, {"pin", code}, {"name", "Pixel"}, {"id", id}});
        auto paired = phone.recv_json(c);
        EXPECT_EQ(paired.value("t", ""), "paired");
        EXPECT_EQ(phone.recv_json(c).value("t", ""), "welcome");
        EXPECT_EQ(phone.recv_json(c).value("t", ""), "screen");
        return paired.value("token", "");
    }
    int connected() const { return companion::build_state(*hub)["connected"].get<int>(); }

    ScratchDir dir;
    companion::HubPtr hub;
};

} // namespace vt::test
