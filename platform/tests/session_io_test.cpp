// The session's plumbing: the named byte streams, the child processes and the zip unpacking.
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/runtime_folder.h"
#include "platform/unzip.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vt::platform;
using namespace std::chrono_literals;

namespace {

// A fresh 0700 folder of this test.
class Folder {
  public:
    Folder() {
        // mkdtemp writes the final name into the text it is given, so this has to be a string of
        // its own; the folder it makes has mode 0700.
        std::string tmpl = (fs::temp_directory_path() / "vt-platform-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~Folder() {
        // The error_code form doesn't throw, which would end the program if it happened in a
        // destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// A missing file reads as an empty string, so a child that wrote nothing shows up as a failed
// comparison.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PlatformPipe, ConnectsOneClientAndRefusesAnExistingName) {
    Folder dir;
    const fs::path name = dir.path() / "p-cmd";
    auto listener = PipeListener::create(name);
    ASSERT_TRUE(listener);
    // The first listener is still alive here, so its name is in use.
    auto second = PipeListener::create(name);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), EADDRINUSE);
    // A plain file of that name is refused as well: nothing is taken over.
    std::ofstream(dir.path() / "file") << "x";
    EXPECT_FALSE(PipeListener::create(dir.path() / "file"));

    // The client has its own thread, so that it can connect while accept() waits below. Its
    // connection closes when c goes out of scope at the end of the lambda, and that ends the read
    // loop.
    std::thread client([&] {
        auto c = connect_pipe(name);
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->write_all("hello\n"));
    });
    auto server = listener->accept();
    ASSERT_TRUE(server);
    client.join();
    char buffer[16];
    std::string got;
    // A stream keeps no message borders, so the pieces are collected until read gives 0 or an
    // error.
    for (long n; (n = server->read(buffer, sizeof buffer)) > 0;)
        got.append(buffer, std::size_t(n));
    EXPECT_EQ(got, "hello\n"); // then the end of the stream, the client having closed

    // Writing to a gone peer fails without SIGPIPE killing the test.
    EXPECT_FALSE(server->write_all(std::string(1 << 20, 'x')));
    // Closing also removes the name from the folder, which is why the connect below finds nothing.
    listener->close();
    EXPECT_FALSE(fs::exists(name));
    EXPECT_FALSE(connect_pipe(name));
}

TEST(PlatformPipe, APeerOfAnotherUserIsTurnedAway) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    Folder dir;
    ::chmod(dir.path().c_str(), 0755);
    // The folder is opened to others, and the socket too once it exists. File permissions then let
    // the stranger connect, and only the check of the peer in accept() can turn it away.
    const fs::path name = dir.path() / "p-evt";
    auto listener = PipeListener::create(name);
    ASSERT_TRUE(listener);
    ::chmod(name.c_str(), 0777);
    // Through this pipe the child tells that it has connected, which fixes the order of the queue:
    // the stranger first, then our own client.
    int connected[2];
    ASSERT_EQ(::pipe(connected), 0);
    const pid_t stranger = ::fork();
    if (stranger == 0) {
        // The child leaves through _exit on every path. A normal return would run the rest of the
        // test and the destructor of dir, deleting the folder under the parent. After connecting
        // it sleeps, so its connection is still open when accept() looks at it.
        if (::setuid(65534) != 0) _exit(2);
        auto c = connect_pipe(name);
        if (!c) _exit(3);
        c->write_all("stranger\n");
        (void)!::write(connected[1], "x", 1);
        ::sleep(5);
        _exit(0);
    }
    char done = 0;
    ASSERT_EQ(::read(connected[0], &done, 1), 1); // the stranger is first in the queue
    auto ours = connect_pipe(name);
    ASSERT_TRUE(ours);
    // Sent before accept(); the bytes wait in the socket until the accepted side reads them.
    ours->write_all("ours\n");
    auto accepted = listener->accept();
    ASSERT_TRUE(accepted);
    char buffer[16];
    const long n = accepted->read(buffer, sizeof buffer);
    // A failed read gives a negative count, which as a size_t would be huge, so it is raised to 0
    // and compares as an empty string.
    EXPECT_EQ(std::string(buffer, std::size_t(std::max(0L, n))), "ours\n");
    ::kill(stranger, SIGKILL);
    int status = 0;
    ::waitpid(stranger, &status, 0);
}

TEST(PlatformPipe, TheRuntimeFolderIsPrivate) {
    Folder dir;
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    auto folder = private_runtime_folder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, dir.path() / "vantrel");
    struct stat st {};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A link in its place is refused, and the temporary folder's own is used.
    fs::remove(*folder);
    // The link points to a folder that exists, is ours and has mode 0700, so nothing but its being
    // a link speaks against it.
    fs::create_directory_symlink(dir.path(), *folder);
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    auto fallback = private_runtime_folder();
    ASSERT_TRUE(fallback);
    // The temporary folder is normally shared between users, so the name there carries the user
    // id.
    EXPECT_EQ(*fallback, dir.path() / ("vantrel-" + std::to_string(::geteuid())));
    ::unsetenv("TMPDIR");
}

TEST(PlatformProcess, ExitCodesSignalsAndOutput) {
    Folder dir;
    // A child ends in one of two ways: by exiting, with a code and signal 0, or by a signal, with
    // no code at all. In the script $$ is the shell's own pid, so it kills itself.
    struct Case {
        std::string script;
        std::optional<int> code;
        int signal;
    } cases[] = {
        {"exit 0", 0, 0},
        {"exit 7", 7, 0},
        {"kill -SEGV $$", std::nullopt, SIGSEGV},
    };
    for (const auto& c : cases) {
        auto p = Process::spawn({"/bin/sh", "-c", c.script});
        ASSERT_TRUE(p) << c.script;
        EXPECT_GT(p->pid(), 0u);
        auto end = p->wait();
        ASSERT_TRUE(end) << c.script;
        EXPECT_EQ(end->exit_code, c.code) << c.script;
        EXPECT_EQ(end->signal, c.signal) << c.script;
        EXPECT_EQ(p->wait()->exit_code, c.code); // the same end again
        EXPECT_FALSE(p->kill());                 // reaped: nobody gets the signal
    }

    SpawnOptions to_file;
    to_file.stdout_file = dir.path() / "out.txt";
    auto echo = Process::spawn({"/bin/echo", "one", "two words"}, to_file);
    ASSERT_TRUE(echo);
    // The file is read only after the child has ended, when its output is complete.
    ASSERT_TRUE(echo->wait());
    EXPECT_EQ(slurp(dir.path() / "out.txt"), "one two words\n");

    SpawnOptions to_pipe;
    to_pipe.stdout_pipe = true;
    auto printer = Process::spawn({"/bin/sh", "-c", "printf '{\"a\":1}'"}, to_pipe);
    ASSERT_TRUE(printer);
    char buffer[64];
    std::string got;
    // Each read waits 5 seconds at most. The output is drained before wait(), so a child can't be
    // stuck on a full pipe while its parent waits for it to end.
    for (long n; (n = printer->read_output(buffer, sizeof buffer, 5s)) > 0;)
        got.append(buffer, std::size_t(n));
    EXPECT_EQ(got, R"({"a":1})");
    EXPECT_EQ(printer->wait()->exit_code, 0);

    // A program that can't be executed is an error of spawn() itself, with the system's text for
    // it, and not a child with some exit code.
    auto missing = Process::spawn({(dir.path() / "nothing").string()});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
}

// The descriptors a python3 child has open when it starts (less the one its listing used, closed
// by then), one line in the file its first argument names.
constexpr char kListFds[] = "import os, sys\n"
                            "def open_fd(f):\n"
                            "    try:\n"
                            "        os.fstat(int(f))\n"
                            "        return True\n"
                            "    except OSError:\n"
                            "        return False\n"
                            "fds = [f for f in os.listdir('/proc/self/fd') if open_fd(f)]\n"
                            "open(sys.argv[1], 'w').write(' '.join(sorted(fds, key=int)))\n";

// Descriptors this process holds without close-on-exec (a listening socket, the ends of a pipe)
// reach no child: every way of starting one leaves it its three streams alone.
TEST(PlatformProcess, AChildStartsWithItsThreeStreamsAlone) {
    Folder dir;
    // pipe() and the socket() below are called without their close-on-exec flags on purpose: a
    // plain exec would hand all three descriptors to the child.
    int inherited[2];
    ASSERT_EQ(::pipe(inherited), 0);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The port stays zero, so the system picks a free one.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    const auto one_shot = dir.path() / "one-shot";
    // With all three streams piped the most descriptors are in play: both ends of each pipe exist
    // at the start, and the child may keep only its own ends, as 0, 1 and 2.
    SpawnOptions piped;
    piped.stdout_pipe = true;
    piped.stderr_pipe = true;
    piped.stdin_pipe = true;
    auto child = Process::spawn({"/usr/bin/python3", "-c", kListFds, one_shot.string()}, piped);
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(child->wait()->exit_code, 0);
    EXPECT_EQ(slurp(one_shot), "0 1 2");

    const auto watched = dir.path() / "watched";
    // The second way to start a child, given the program, its arguments and its working folder. It
    // is watched through ended() here.
    auto program = system_processes().start(
        {"/usr/bin/python3", {"-c", kListFds, watched.string()}, dir.path()});
    ASSERT_TRUE(program) << program.error();
    // Polls every 20 ms up to a deadline, so a child that hangs fails the comparison below and
    // doesn't block the run.
    for (auto until = std::chrono::steady_clock::now() + 20s;
         !(*program)->ended() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(slurp(watched), "0 1 2");

    for (int fd : {inherited[0], inherited[1], listener})
        ::close(fd);
}

TEST(PlatformProcess, AHungChildIsKilledThroughItsOwnHandle) {
    auto p = Process::spawn({"/bin/sleep", "30"});
    ASSERT_TRUE(p);
    // False means the child was still running when the time was up; it is neither killed nor
    // reaped by this.
    EXPECT_FALSE(p->wait_for(100ms));
    std::thread killer([&] {
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(p->kill());
    });
    // wait() must not keep kill() out while it blocks. If it did, this would last the full 30
    // seconds and end with exit code 0 and no signal.
    const auto end = p->wait(); // the other thread kills while this one waits
    killer.join();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_code, std::nullopt);
    EXPECT_EQ(end->signal, SIGKILL);
}

// Zips made by python3's zipfile, which writes any entry name (zip itself refuses "../").
void make_zip(const fs::path& file,
              const std::vector<std::pair<std::string, std::string>>& entries) {
    // Names and texts are pasted between single quotes as they are, so they must hold no quote or
    // backslash.
    std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
    for (const auto& [name, text] : entries)
        script += "z.writestr(" + std::string("'") + name + "', '" + text + "')\n";
    script += "z.close()\n";
    const fs::path py = file.string() + ".py";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before python3 runs it.
    std::ofstream(py) << script;
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // The paths go to a shell unquoted and so must have no spaces.
    ASSERT_EQ(std::system((python + " " + py.string() + " " + file.string()).c_str()), 0);
}

TEST(PlatformUnzip, UnpacksInsideTheFolderOnly) {
    Folder dir;
    const fs::path good = dir.path() / "good.zip";
    make_zip(good, {{"core_libretro.so", "ELF"}, {"sub/dir/file.txt", "text"}});
    auto names = zip_entries(good);
    ASSERT_TRUE(names);
    // The names come in the order of the archive, with their folders.
    EXPECT_EQ(*names, (std::vector<std::string>{"core_libretro.so", "sub/dir/file.txt"}));
    const fs::path out = dir.path() / "out";
    // The target folder is made here, while sub/dir inside it is left to unzip().
    fs::create_directories(out);
    ASSERT_TRUE(unzip(good, out, 1 << 20));
    EXPECT_EQ(slurp(out / "core_libretro.so"), "ELF");
    EXPECT_EQ(slurp(out / "sub/dir/file.txt"), "text");

    // Three ways out of the target: straight up, an absolute path, and up again after a step down.
    // From bad-out, a/../../up.txt ends as up.txt in the test's folder, where it is looked for
    // below.
    for (const char* bad : {"../escaped.txt", "/tmp/vt-absolute-entry.txt", "a/../../up.txt"}) {
        const fs::path zip = dir.path() / "bad.zip";
        make_zip(zip, {{"fine.txt", "ok"}, {bad, "evil"}});
        const fs::path target = dir.path() / "bad-out";
        fs::create_directories(target);
        EXPECT_FALSE(unzip(zip, target, 1 << 20)) << bad;
        EXPECT_FALSE(fs::exists(dir.path() / "escaped.txt")) << bad;
        EXPECT_FALSE(fs::exists("/tmp/vt-absolute-entry.txt")) << bad;
        EXPECT_FALSE(fs::exists(dir.path() / "up.txt")) << bad;
    }

    // A cut archive fails to be read whole, and so to be unpacked.
    const std::string bytes = slurp(good);
    const fs::path cut = dir.path() / "cut.zip";
    // A zip keeps its list of entries at the end, so the first half has lost it.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    EXPECT_FALSE(zip_entries(cut));
    EXPECT_FALSE(unzip(cut, out / "again", 1 << 20));

    // The entries' sizes together past the bound: refused before anything is written.
    const fs::path big = dir.path() / "big.zip";
    // Each entry fits the bound of 1000 by itself; only the sum, 600 + 600 = 1200, is over it. A
    // bound of exactly 1200 passes, so the limit itself is still allowed.
    make_zip(big, {{"a.bin", std::string(600, 'a')}, {"b.bin", std::string(600, 'b')}});
    const fs::path big_out = dir.path() / "big-out";
    fs::create_directories(big_out);
    EXPECT_FALSE(unzip(big, big_out, 1000));
    EXPECT_TRUE(fs::is_empty(big_out));
    EXPECT_TRUE(unzip(big, big_out, 1200));
    EXPECT_FALSE(zip_entries(dir.path() / "missing.zip"));
}

} // namespace
