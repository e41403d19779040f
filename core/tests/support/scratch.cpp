/*
 * Gives tests a private place for files and a way to run child programs. Scratch folders are made
 * below one per-user root, which is checked once per process before anything is created in it, and
 * each is removed by its destructor. The file helpers report no errors: a missing file reads as
 * empty text and has mode 0.
 */
#include "support/scratch.h"
#include "tree_path.h"

#ifndef VT_STORES_DATA
#define VT_STORES_DATA VT_SOURCE_DIR "/core/tests/data/stores"
#endif

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vt::test {

fs::path private_root() {
    // /tmp is shared between users: everything a test writes goes below one folder of ours,
    // made 0700 and checked to be ours and no link.
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / ("vt-tests-" + std::to_string(::getuid()));
        ::mkdir(dir.c_str(), 0700);
        // mkdir's result is ignored because the folder may exist from an earlier run. lstat looks
        // at the entry itself, so a link in its place fails S_ISDIR even when it points to a
        // folder.
        struct stat st {};
        if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            throw std::runtime_error("the private test folder " + dir.string() + " isn't ours");
        ::chmod(dir.c_str(), 0700);
        return dir;
    }();
    return root;
}

ScratchDir::ScratchDir() {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->name()) : "scratch";
    // A parameterised test has a name like "Reads/0"; its slash would make mkdtemp look for a
    // folder that doesn't exist, so the name becomes "Reads_0".
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    std::string tmpl = (private_root() / (name + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the six X in tmpl, so path_ is set from tmpl only
    // afterwards.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no scratch folder in " + tmpl);
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

fs::path source_tree() {
    return vt::test::tree_path(VT_SOURCE_DIR);
}

fs::path fixture(const std::string& name) {
    return fs::path(vt::test::tree_path(VT_STORES_DATA)) / name;
}

int run_program(const std::vector<std::string>& argv, Output output) {
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == Output::quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    // A program ended by a signal has no exit status and gives -1 as well.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vt::test
