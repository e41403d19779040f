// A helper program the tests drive one JSON command a line: each line written to its standard
// input is answered by one JSON line on its standard output (the Python peers: the Cast
// receiver, the phone, the multicast DNS peer).
#pragma once

#include "runtime/json.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vt::test {

class LineProgram {
  public:
    // argv[0] is looked up on PATH unless it holds a slash.
    explicit LineProgram(std::vector<std::string> argv) {
        int in[2], out[2];
        if (::pipe(in) != 0) return;
        if (::pipe(out) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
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
    ~LineProgram() { finish(); }
    LineProgram(const LineProgram&) = delete;
    LineProgram& operator=(const LineProgram&) = delete;

    // The answer to one command; {"error": ...} when the program is gone or answered no JSON.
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

    // Closes the pipes and ends the program: it gets `grace` to end by itself (after a quit
    // command it may still be saying goodbye to its peers), then SIGTERM.
    void finish(std::chrono::milliseconds grace = std::chrono::milliseconds(0)) {
        if (to_) std::fclose(to_);
        if (from_) std::fclose(from_);
        to_ = from_ = nullptr;
        if (pid_ <= 0) return;
        for (auto waited = std::chrono::milliseconds(0); waited < grace;
             waited += std::chrono::milliseconds(10)) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            ::usleep(10'000);
        }
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

} // namespace vt::test
