/*
 * Runs a second core by spawning the current test binary again with a filter and two pipes, then
 * talks to it in lines of JSON. In the parent, call() writes a command and waits for its reply
 * among the messages that the reader thread gathers under m_. In the child, serve_child_core()
 * reads the commands and submits them to the dispatcher, while post_to_parent() carries the core's
 * messages back. Closing the command pipe is the stop signal: the child reaches end of input,
 * flushes its stores and exits, which in turn ends the reader.
 */
#include "support/child_core.h"

#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "store/record_store.h"
#include "support/core_rig.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace vt::test {
namespace {

namespace fs = std::filesystem;

// The fds the child reads its commands from and writes its messages to.
constexpr int kCommandFd = 3;
constexpr int kMessageFd = 4;
constexpr const char* kDataVariable = "VT_CHILD_CORE_DATA";

// A pipe may take only part of the text, so the loop goes on from done; an error drops the
// remainder without a report.
void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Keeps a message and its newline together when several threads post, since one text may need more
// than one write.
std::mutex child_write_lock;

// The child's poster: every message on its own line to the parent.
bool post_to_parent(std::int64_t, const vt_message* message) {
    // A message of another kind is dropped, yet counts as accepted.
    if (message->kind != VT_MESSAGE_STRING) return true;
    std::lock_guard lock(child_write_lock);
    write_all(kMessageFd, std::string(message->text) + "\n");
    return true;
}

// Splits what arrived into lines; the rest waits for more.
template <class F> void take_lines(std::string& pending, F&& line) {
    // With "ab\ncd" pending, line gets "ab" and "cd" stays until its newline arrives.
    for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        line(pending.substr(0, nl));
        pending.erase(0, nl + 1);
    }
}

} // namespace

ChildCore::ChildCore(const std::string& program_test, const fs::path& data,
                     const std::map<std::string, std::string>& environment) {
    int commands[2], posted[2];
    // Close-on-exec keeps these ends out of other spawned children: a stray copy of the command
    // pipe's write end would hide the end of input from this child.
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(posted, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipes for the child core");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(kDataVariable) + "=" + data.string());
    for (const auto& [name, value] : environment)
        env.push_back(name + "=" + value);
    // Pointers are taken only once env is complete, because a growing vector moves its strings.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + program_test;
    std::vector<char*> argv{self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, commands[0], kCommandFd);
    posix_spawn_file_actions_adddup2(&actions, posted[1], kMessageFd);
    const int spawned =
        posix_spawn(&pid_, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The child's ends are closed here too: with posted[1] still open in the parent, the reader
    // would never see end of file and joining it would hang.
    posix_spawn_file_actions_destroy(&actions);
    ::close(commands[0]);
    ::close(posted[1]);
    commands_ = commands[1];
    posted_ = posted[0];
    if (spawned != 0) throw std::runtime_error("the child core did not start");
    reader_ = std::thread([this] { read_messages(); });
}

ChildCore::~ChildCore() {
    finish();
}

void ChildCore::kill() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    ::close(commands_);
    if (reader_.joinable()) reader_.join();
    ::close(posted_);
}

// Gives the raw waitpid status, so exit code 1 comes back as 256 and a SIGKILL as 9; -1 means the
// child was already ended. The wait lasts about 10 s (500 rounds of 20 ms).
int ChildCore::finish() {
    if (pid_ < 0) return -1;
    ::close(commands_);
    int status = 0;
    // A child that hangs is ended after a while, so the test reports instead of waiting on it.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
        if (i == 499) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    // The reader drains what the child still wrote, and posted_ must stay open until it is done.
    if (reader_.joinable()) reader_.join();
    ::close(posted_);
    return status;
}

void ChildCore::read_messages() {
    std::string pending;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(posted_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        pending.append(buf, static_cast<std::size_t>(n));
        std::lock_guard lock(m_);
        take_lines(pending, [this](std::string line) { messages_.push_back(std::move(line)); });
        arrived_.notify_all();
    }
}

Json ChildCore::call(const std::string& name, const Json& args, std::chrono::milliseconds limit) {
    const std::int64_t id = ++next_id_;
    Json command = {{"id", id}, {"n", name}, {"a", args}};
    write_all(commands_, command.dump() + "\n");
    // The closing comma keeps id 1 from matching the reply to id 12.
    const std::string prefix = R"({"t":"r","id":)" + std::to_string(id) + ",";
    std::unique_lock lock(m_);
    std::string found;
    // The search covers all messages kept so far, so a reply that came before the wait began is
    // found too.
    arrived_.wait_for(lock, limit, [&] {
        for (const auto& m : messages_)
            if (m.starts_with(prefix)) {
                found = m;
                return true;
            }
        return false;
    });
    return found.empty() ? Json(nullptr) : Json::parse(found);
}

std::optional<Json> ChildCore::event(const std::string& name,
                                     const std::function<bool(const Json&)>& wanted,
                                     std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    std::optional<Json> found;
    // wanted runs with m_ held, so it must not call back into this object's messages(), call() or
    // event().
    arrived_.wait_for(lock, limit, [&] {
        for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
            const Json m = Json::parse(*it, nullptr, false);
            if (m.is_object() && m.value("t", "") == "e" && m.value("n", "") == name) {
                if (wanted(m["v"])) found = m["v"];
                return found.has_value(); // only the newest value counts
            }
        }
        return false;
    });
    return found;
}

std::vector<std::string> ChildCore::messages() const {
    std::lock_guard lock(m_);
    return messages_;
}

bool in_child_core() {
    return std::getenv(kDataVariable) != nullptr;
}

void serve_child_core() {
    const fs::path data = std::getenv(kDataVariable);
    // Set before the start, so that messages posted while the core starts reach the parent as
    // well.
    bridge::set_poster(&post_to_parent);
    bridge::set_port(1);
    // The cache lies beside the data folder: data "x/a" gets "x/a-cache".
    start_core(data, data.parent_path() / (data.filename().string() + "-cache"), "0.3.12");
    std::string pending;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(kCommandFd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        take_lines(pending, [](const std::string& line) {
            const Json command = Json::parse(line);
            dispatch::submit(command["id"].get<std::int64_t>(),
                             command["n"].get<std::string>().c_str(), command["a"].dump().c_str());
        });
    }
    first_update_check_ended();
    store::flush_all();
    // The runtime's threads are still running: leave without tearing anything down under them.
    std::_Exit(0);
}

} // namespace vt::test
