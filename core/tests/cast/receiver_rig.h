// The cast tests' rig: a fake Cast receiver (fake_receiver.py: Python's ssl with a certificate
// openssl makes once for the test program) driven line by line, and the "cast" events posted.
#pragma once

#include "cast/commands.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "support/capture.h"
#include "support/line_program.h"
#include "support/netns.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vt::test {

// A self-signed certificate and its key, made by openssl once per test program.
struct Certificate {
    std::string cert, key;
    static const Certificate& once() {
        static ScratchDir* dir = new ScratchDir();
        static const Certificate made = [] {
            Certificate c{(dir->path() / "cert.pem").string(), (dir->path() / "key.pem").string()};
            run_program({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                         c.key, "-out", c.cert, "-subj", "/CN=cast-receiver", "-days", "2"},
                        Output::quiet);
            return c;
        }();
        return made;
    }
};

class Receiver {
  public:
    Receiver()
        : program_({"/usr/bin/python3",
                    (source_tree() / "core/tests/cast/fake_receiver.py").string(),
                    Certificate::once().cert, Certificate::once().key}) {}

    Json cmd(const Json& command) { return program_.cmd(command); }

    // Listens on 127.0.0.1; the address to cast to.
    // With read_frames it stops reading after that many frames.
    std::string listen(double handshake_delay = 0, int rcvbuf = 0, int read_frames = 0) {
        const int port = cmd({{"op", "listen"},
                              {"handshake_delay", handshake_delay},
                              {"rcvbuf", rcvbuf},
                              {"read_frames", read_frames}})
                             .value("port", 0);
        return "127.0.0.1:" + std::to_string(port);
    }
    void set_auto(Json answers) {
        answers["op"] = "auto";
        cmd(answers);
    }
    // Every frame so far, once at least count came (or the time ran out).
    Json frames(std::size_t count = 0, double timeout = 5) {
        return cmd({{"op", "wait"}, {"count", count}, {"timeout", timeout}})["frames"];
    }
    // The payloads of the frames so far, as sent.
    std::vector<std::string> payloads(std::size_t count = 0, double timeout = 5) {
        std::vector<std::string> out;
        for (const Json& f : frames(count, timeout))
            out.push_back(f.value("payload", ""));
        return out;
    }
    void send(const std::string& name_space, const std::string& payload,
              const std::string& source = "receiver-0") {
        cmd({{"op", "send"},
             {"messages",
              Json::array({{{"src", source}, {"ns", name_space}, {"payload", payload}}})}});
    }
    void send_many(const Json& messages, int split = 1, double gap = 0.3) {
        cmd({{"op", "send"}, {"messages", messages}, {"split", split}, {"gap", gap}});
    }
    void raw(const std::string& hex) { cmd({{"op", "raw"}, {"hex", hex}}); }
    void stop_reading() { cmd({{"op", "stop_reading"}}); }
    void close() { cmd({{"op", "close"}}); }
    bool closed(double timeout = 5) {
        return cmd({{"op", "closed"}, {"timeout", timeout}}).value("ok", false);
    }

  private:
    LineProgram program_;
};

inline constexpr char kMedia[] = "urn:x-cast:com.google.cast.media";
inline constexpr char kReceiverNs[] = "urn:x-cast:com.google.cast.receiver";
inline constexpr char kHeartbeatNs[] = "urn:x-cast:com.google.cast.tp.heartbeat";
inline constexpr char kConnectionNs[] = "urn:x-cast:com.google.cast.tp.connection";

// The receiver's status with the default media receiver at transport "web-7".
inline std::string with_media_app(const std::string& transport = "\"web-7\"", double level = 0.5) {
    return R"({"type":"RECEIVER_STATUS","requestId":1,"status":{"applications":[{"appId":"E8C28D3C"},{"appId":"CC1AD845","transportId":)" +
           transport + R"(}],"volume":{"level":)" + std::to_string(level) + "}}}";
}

inline Capture& cast_capture() {
    static bool wired = [] {
        bridge::set_poster(&Capture::post);
        bridge::set_port(1);
        return true;
    }();
    (void)wired;
    return Capture::instance();
}

// The "cast" event values posted so far, in order.
inline std::vector<Json> cast_events() {
    std::vector<Json> out;
    for (const auto& text : cast_capture().texts()) {
        auto m = Json::parse(text, nullptr, false);
        if (m.is_object() && m.value("n", "") == "cast") out.push_back(m["v"]);
    }
    return out;
}

// Waits (up to limit) for a "cast" event whose state is `state` and device `device` (any when
// empty); the event, or null.
inline Json wait_cast(const std::string& state, const std::string& device = "",
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        for (const Json& e : cast_events())
            if (e.value("state", "") == state &&
                (device.empty() || e.value("device", "") == device))
                return e;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return nullptr;
}

// The cast commands as the dispatcher runs them.
class CastCommands {
  public:
    CastCommands() { cast::register_commands(*table_); }
    Outcome call(const std::string& name, Json args) {
        return async::block_on(
            dispatch::dispatch(table_, dispatch::Request{++id_, name, std::move(args), ""}));
    }
    // cast.start with the url, the address and whatever else is given.
    void start(const std::string& address, Json args = Json::object()) {
        args["url"] = args.value("url", "http://10.0.0.2/film.mp4");
        args["address"] = address;
        EXPECT_EQ(call("cast.start", args), Outcome(Json(nullptr)));
    }
    void control(const std::string& command, Json value = nullptr) {
        Json args{{"command", command}};
        if (!value.is_null()) args["value"] = value;
        EXPECT_EQ(call("cast.control", args), Outcome(Json(nullptr)));
    }

  private:
    std::shared_ptr<dispatch::CommandTable> table_ = std::make_shared<dispatch::CommandTable>();
    std::int64_t id_ = 0;
};

} // namespace vt::test
