// A multicast DNS peer for the tests: zeroconf_peer.py (python3-zeroconf) driven line by line,
// run as given (in the peer namespace: Netns::peer_argv).
#pragma once

#include "runtime/json.h"
#include "support/scratch.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vt::test {

class ZeroconfPeer {
  public:
    // prefix runs the program elsewhere ({"ip","netns","exec",NAME}); empty: here.
    explicit ZeroconfPeer(std::vector<std::string> prefix = {}) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> argv = std::move(prefix);
        argv.push_back("/usr/bin/python3");
        argv.push_back((source_tree() / "core/tests/support/zeroconf_peer.py").string());
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
    }
    ~ZeroconfPeer() {
        // zeroconf's goodbyes on the way out: it answers, then ends.
        if (to_ && from_) cmd({{"op", "quit"}});
        if (to_) std::fclose(to_);
        if (from_) std::fclose(from_);
        if (pid_ > 0) {
            for (int i = 0; i < 300; ++i) {
                if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
                ::usleep(10'000);
            }
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ZeroconfPeer(const ZeroconfPeer&) = delete;
    ZeroconfPeer& operator=(const ZeroconfPeer&) = delete;

    Json cmd(const Json& command) {
        if (!to_ || !from_) return Json{{"error", "no peer"}};
        const std::string line = command.dump() + "\n";
        std::fputs(line.c_str(), to_);
        std::fflush(to_);
        std::string answer;
        for (int c; (c = std::fgetc(from_)) != EOF && c != '\n';)
            answer.push_back(static_cast<char>(c));
        auto parsed = Json::parse(answer, nullptr, false);
        return parsed.is_discarded() ? Json{{"error", "no answer"}} : parsed;
    }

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
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

} // namespace vt::test
