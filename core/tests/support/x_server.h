// An X server of the test's own, started on a display number the server picks (-displayfd)
// and ended with the test: Xvfb for windows that only need to exist, Xorg with a configuration
// for real display modes. DISPLAY is not changed; the test decides where it points.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace vt::test {

class XServer {
  public:
    // program is found on PATH; args follow "-displayfd <fd>".
    XServer(const std::string& program, std::vector<std::string> args) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        std::vector<std::string> all{program, "-displayfd", std::to_string(fds[1])};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // A child of our own that dies with the test, also when the test is killed or aborts:
        // fork, the parent-death signal, exec. Only async-signal-safe calls after the fork.
        const pid_t parent = ::getpid();
        const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::close(fds[0]);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execvp(program.c_str(), argv.data());
            ::_exit(127);
        }
        if (pid_ < 0) pid_ = 0;
        ::close(devnull);
        ::close(fds[1]);
        std::string number;
        char c;
        while (pid_ && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", empty when the server didn't start.
    const std::string& display() const { return display_; }

    static std::vector<std::string> xvfb_args() {
        return {"-screen", "0", "1280x720x24", "-nolisten", "tcp"};
    }

  private:
    pid_t pid_ = 0;
    std::string display_;
};

} // namespace vt::test
