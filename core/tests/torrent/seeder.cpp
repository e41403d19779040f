/*
 * Runs a Python script as a child process, turns the one JSON line it prints into a Seeder, and
 * talks HTTP/1.1 to a local port over a plain blocking socket. The scratch folder and the seeder
 * are each made on first use and kept until the program ends; the seeder asks for the scratch
 * folder first, because its own folder lies inside it. A RawClient keeps the bytes it received
 * beyond one reply, so the next read on the same connection begins with them.
 */
#include "seeder.h"
#include "tree_path.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vt::test {
namespace {

// Blocks until the child has printed its line, so whoever gets a Seeder can use its tracker
// address and hashes at once.
Seeder start_seeder() {
    const auto folder = scratch_root() / "seeder";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script = vt::test::tree_path(VT_TORRENT_SCRIPTS) + "/seeder.py";
    // Debian's interpreter: python3-libtorrent is installed for it.
    std::vector<std::string> args{"/usr/bin/python3", script, folder.string()};
    // These pointers lead into the strings of args, so args must stay unchanged until the spawn;
    // the null pointer at the end marks where the list stops.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("the seeder did not start");
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // This process closed its own copy of the write end above, so a child that dies early gives
    // end of file here, not an endless wait.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    const auto j = Json::parse(line);
    Seeder s;
    s.tracker = j["tracker"];
    s.data = j["data"].get<std::string>();
    s.movie_hash = j["movie"]["hash"];
    s.pack_hash = j["pack"]["hash"];
    s.pack_files = j["pack"]["files"].get<std::vector<std::string>>();
    s.lonely_hash = j["lonely"]["hash"];
    s.lonely_files = j["lonely"]["files"].get<std::vector<std::string>>();
    s.lonely_torrent = j["lonely"]["torrent"].get<std::string>();
    s.slow_hash = j["slow"]["hash"];
    return s;
}

} // namespace

const std::filesystem::path& scratch_root() {
    // Never destroyed: the removal at exit runs after static objects have gone.
    static const auto* root = [] {
        // The process id keeps two test programs running at the same time out of each other's
        // folder.
        auto* path =
            new std::filesystem::path(std::filesystem::temp_directory_path() /
                                      ("vantrel-torrent-test-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*path);
        // The handler captures nothing, as atexit takes a plain function pointer, and so asks
        // scratch_root() for the path again. The error code keeps a failed removal from throwing
        // during exit.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_root(), ignored);
        });
        return path;
    }();
    return *root;
}

const Seeder& seeder() {
    static const Seeder* s = new Seeder(start_seeder()); // it exits once this program has gone
    return *s;
}

// Binary mode keeps the bytes exact; a file that can't be opened gives an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

RawClient::RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("connect");
}

RawClient::~RawClient() {
    close();
}

void RawClient::close() {
    if (fd_ >= 0) ::close(fd_);
    // With -1 here a second close does nothing, so the destructor can follow an explicit close()
    // without closing a descriptor number that has since been reused.
    fd_ = -1;
}

void RawClient::stop_sending() {
    ::shutdown(fd_, SHUT_WR);
}

void RawClient::send(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // May take only part of the text, hence the loop. MSG_NOSIGNAL turns a write to a closed
        // connection into an error; send then returns quietly, and the test learns of it from its
        // next read.
        const auto n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Waits for one chunk without a time limit; false means either the end of the connection or an
// error.
bool RawClient::fill() {
    char chunk[65536];
    const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffered_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

RawReply RawClient::read_head() {
    RawReply r;
    std::size_t end;
    while ((end = buffered_.find("\r\n\r\n")) == std::string::npos)
        if (!fill()) {
            // The connection ended before a full head came: status stays 0, which read() takes as
            // no reply.
            r.closed = true;
            return r;
        }
    std::istringstream lines(buffered_.substr(0, end));
    buffered_.erase(0, end + 4);
    std::string line;
    std::getline(lines, line);
    // In "HTTP/1.1 206 Partial Content" the three characters from position 9 are "206".
    r.status = std::stoi(line.substr(9, 3));
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (auto& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return r;
}

RawReply RawClient::read(bool head) {
    auto r = read_head();
    // A reply to HEAD may announce a length with no body behind it, so waiting for those bytes
    // would hang.
    if (r.status == 0 || head) return r;
    const auto length =
        std::stoull(r.headers.count("content-length") ? r.headers["content-length"] : "0");
    while (buffered_.size() < length)
        if (!fill()) {
            // The body is cut short: closed is set and the bytes that did arrive are still
            // returned.
            r.closed = true;
            break;
        }
    r.body = buffered_.substr(0, length);
    buffered_.erase(0, std::min<std::size_t>(length, buffered_.size()));
    if (r.headers["connection"] == "close") {
        // After "connection: close" one more read checks that the server really ends it; this
        // blocks until it does or sends more.
        r.closed = !fill();
    }
    return r;
}

std::string request(const std::string& method, const std::string& path, int port,
                    const std::string& authorization, const std::string& extra) {
    // Each line in extra must bring its own line end, as "Range: bytes=0-9\r\n" does; the last
    // "\r\n" is the blank line that ends the head.
    std::string text =
        method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!authorization.empty()) text += "Authorization: " + authorization + "\r\n";
    return text + extra + "\r\n";
}

} // namespace vt::test
