/*
 * Starts a node script with pipes on its stdin and stdout, and reads the port from the first line
 * it prints. The destructor closes stdin to ask it to end, then kills it if it lingers.
 */
#include "support/node_peer.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vt::test {

NodePeer::NodePeer(const std::string& script) {
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // If the child kept this write end, closing ours would never give the script end of file on
    // stdin.
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string path = script;
    char* argv[] = {const_cast<char*>("node"), path.data(), const_cast<char*>("0"), nullptr};
    if (posix_spawnp(&pid_, "node", &fa, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    std::string line;
    char c;
    while (pid_ > 0 && read(stdout_, &c, 1) == 1 && c != '\n')
        line += c;
    // "listening 4312" gives 4312; any other line, or none, leaves the port 0.
    if (line.rfind("listening ", 0) == 0) port_ = std::stoi(line.substr(10));
}

NodePeer::~NodePeer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
        int status = 0;
        // Waits up to 50 times 20 ms, about a second. Once the child is reaped here, the next
        // waitpid returns -1, not 0, so no kill follows.
        for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            usleep(20'000);
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (stdout_ >= 0) close(stdout_);
}

} // namespace vt::test
