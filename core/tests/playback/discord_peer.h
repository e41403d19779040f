// The python stand-in for the Discord client (discord_peer.py) on a socket of a test folder, and
// the frames it received.
#pragma once

#include "runtime/json.h"
#include "support/scratch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vt::test {

class DiscordPeer {
  public:
    DiscordPeer(const std::filesystem::path& socket, const std::filesystem::path& log)
        : socket_(socket), log_(log) {
        const std::string script = (source_tree() / "core/tests/playback/discord_peer.py").string();
        const std::string s = socket.string(), l = log.string();
        const char* argv[] = {"python3", script.c_str(), s.c_str(), l.c_str(), nullptr};
        if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = 0;
        for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~DiscordPeer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        std::error_code ec;
        std::filesystem::remove(socket_, ec);
    }
    bool listening() const { return pid_ > 0 && std::filesystem::exists(socket_); }

    // The frames received so far, {"op", "body"} each.
    std::vector<Json> frames() const {
        std::vector<Json> out;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            out.push_back(Json::parse(line));
        return out;
    }
    // The frames once there are n of them (or after five seconds).
    std::vector<Json> frames(std::size_t n) const {
        for (int i = 0; i < 500; ++i) {
            auto out = frames();
            if (out.size() >= n) return out;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return frames();
    }

  private:
    std::filesystem::path socket_, log_;
    pid_t pid_ = 0;
};

} // namespace vt::test
