// A multicast DNS peer for the tests: zeroconf_peer.py (python3-zeroconf) driven line by line,
// run as given (in the peer namespace: Netns::peer_argv).
#pragma once

#include "runtime/json.h"
#include "support/line_program.h"
#include "support/scratch.h"

#include <optional>
#include <string>
#include <vector>

namespace vt::test {

class ZeroconfPeer {
  public:
    // prefix runs the program elsewhere ({"ip","netns","exec",NAME}); empty: here.
    explicit ZeroconfPeer(std::vector<std::string> prefix = {})
        : program_(argv(std::move(prefix))) {}
    ~ZeroconfPeer() {
        // zeroconf's goodbyes on the way out: it answers, then ends.
        program_.cmd({{"op", "quit"}});
        program_.finish(std::chrono::seconds(3));
    }
    ZeroconfPeer(const ZeroconfPeer&) = delete;
    ZeroconfPeer& operator=(const ZeroconfPeer&) = delete;

    Json cmd(const Json& command) { return program_.cmd(command); }

    // A TXT item: its key and value (any bytes), or a key alone.
    struct Txt {
        std::string key;
        std::optional<std::string> value;
    };

    struct Service {
        std::string type;
        std::string name; // the instance label
        std::string server;
        int port = 0;
        std::vector<std::string> addresses;
        std::vector<Txt> txt;
        double delay = 0;
    };

    bool add(const Service& s) {
        Json txt = Json::array();
        for (const Txt& t : s.txt) {
            if (!t.value) {
                txt.push_back({t.key, nullptr});
                continue;
            }
            std::string hex;
            for (unsigned char c : *t.value) {
                static constexpr char digits[] = "0123456789abcdef";
                hex += digits[c >> 4];
                hex += digits[c & 15];
            }
            txt.push_back({t.key, hex});
        }
        return cmd({{"op", "register"},
                    {"type", s.type},
                    {"name", s.name},
                    {"server", s.server},
                    {"port", s.port},
                    {"addresses", s.addresses},
                    {"txt", txt},
                    {"delay", s.delay}})
            .value("ok", false);
    }
    bool browse(const std::string& type) {
        return cmd({{"op", "browse"}, {"type", type}}).value("ok", false);
    }
    bool wait(const std::string& event, const std::string& name, double timeout = 10) {
        return cmd({{"op", "wait"}, {"event", event}, {"name", name}, {"timeout", timeout}})
            .value("ok", false);
    }
    Json events() { return cmd({{"op", "events"}}).value("events", Json::array()); }
    Json resolve(const std::string& type, const std::string& name, double timeout = 5) {
        return cmd({{"op", "resolve"}, {"type", type}, {"name", name}, {"timeout", timeout}});
    }

  private:
    static std::vector<std::string> argv(std::vector<std::string> prefix) {
        prefix.push_back("/usr/bin/python3");
        prefix.push_back((source_tree() / "core/tests/support/zeroconf_peer.py").string());
        return prefix;
    }

    LineProgram program_;
};

} // namespace vt::test
