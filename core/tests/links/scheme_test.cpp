/*
 * Checks how the vantrel link scheme is registered on a Linux desktop, from the text helpers up to
 * whole registrations in scratch folders. Most registering tests build a Protocol on the folders
 * of an XdgHome, register a program path and read back the desktop entry and mimeapps.list. One of
 * them also asks the desktop's command line tools, run as child processes; the query for the
 * default handler gets an environment pointing at the same scratch folders, so the user's own
 * settings do not answer it. Another changes HOME and the XDG variables of this process, so
 * nothing else may read the environment meanwhile.
 */
#include "links/scheme.h"
#include "support/scratch.h"

#include "platform/protocol.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace vt {
namespace {
namespace fs = std::filesystem;

struct Ran {
    // The raw wait status, not an exit code. It stays -1 when the spawn fails, which does not
    // decode as a normal exit on Linux, so exited_ok gives false.
    int status = -1;
    std::string out;
};

// Runs a tool with extra environment entries, capturing stdout and stderr together.
Ran run(std::vector<std::string> argv, const std::vector<std::string>& env_extra = {}) {
    test::ScratchDir scratch;
    // Output goes to a file, not a pipe: the parent reads only after waiting, and a child filling
    // a pipe would then block forever.
    fs::path out = scratch.path() / "out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must come after the open, since actions run in the order added and this copies whatever
    // descriptor 1 is by then. Sharing one open file also keeps the two streams from overwriting
    // each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> env = env_extra;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e); // earlier entries win for getenv
    // These hold pointers into the strings of argv and env, so both vectors must be complete by
    // now and stay unchanged until the spawn; growing env later could move its strings.
    std::vector<char*> args, envp;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    Ran r;
    // The program is looked up in PATH, so argv needs at least its name. Waiting here ensures that
    // the output is complete when it is read below.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0)
        waitpid(pid, &r.status, 0);
    posix_spawn_file_actions_destroy(&actions);
    r.out = test::slurp(out);
    return r;
}

// The exit code means something only after a normal exit, so that is tested first; a tool killed
// by a signal counts as failed.
bool exited_ok(const Ran& r) {
    return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
}

TEST(Protocol, ExecLineQuotesTheProgramByDesktopEntryRules) {
    // One backslash in a path thus becomes two by quoting and four in the file. A percent sign is
    // doubled because a single one starts a field code, as the closing %u does.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/vantrel", R"("/usr/bin/vantrel" %u)"},
        {"/opt/My Apps/vantrel", R"("/opt/My Apps/vantrel" %u)"},
        // quoting escapes \" \` \$ \\ , then the file's own escaping doubles every backslash
        {"/opt/a\"b`c$d/vantrel", R"("/opt/a\\"b\\`c\\$d/vantrel" %u)"},
        {"/opt/back\\slash", R"("/opt/back\\\\slash" %u)"},
        {"/opt/100%/vantrel", R"("/opt/100%%/vantrel" %u)"},
        {"/opt/Ünï 😀/vantrel", R"("/opt/Ünï 😀/vantrel" %u)"},
    };
    for (const auto& [program, exec] : cases)
        EXPECT_EQ(platform::exec_line(program), exec) << program;
}

TEST(Protocol, DefaultHandlerKeepsTheRestOfMimeapps) {
    const std::string mime = "x-scheme-handler/vantrel";
    // Pairs of the file before and after. An old value is replaced on its own line, a missing key
    // goes to the end of its group ahead of the blank line, and a missing group is added last,
    // after a blank line unless the file was empty.
    const std::pair<std::string, std::string> cases[] = {
        {"", "[Default Applications]\nx-scheme-handler/vantrel=vantrel.desktop\n"},
        {"[Added Associations]\ntext/html=firefox.desktop;\n",
         "[Added Associations]\ntext/html=firefox.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/vantrel=vantrel.desktop\n"},
        {"[Default Applications]\ntext/html=firefox.desktop\n\n[Removed "
         "Associations]\na/b=c.desktop\n",
         "[Default "
         "Applications]\ntext/html=firefox.desktop\nx-scheme-handler/vantrel=vantrel.desktop\n\n"
         "[Removed Associations]\na/b=c.desktop\n"},
        {"[Default Applications]\nx-scheme-handler/vantrel = "
         "old.desktop\ntext/html=firefox.desktop\n",
         "[Default "
         "Applications]\nx-scheme-handler/vantrel=vantrel.desktop\ntext/html=firefox.desktop\n"},
        // the same key in another group is not the default
        {"[Added Associations]\nx-scheme-handler/vantrel=old.desktop;\n",
         "[Added Associations]\nx-scheme-handler/vantrel=old.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/vantrel=vantrel.desktop\n"},
    };
    for (const auto& [before, after] : cases)
        EXPECT_EQ(platform::with_default_handler(before, mime, "vantrel.desktop"), after) << before;
}

struct XdgHome {
    test::ScratchDir root;
    fs::path data() const { return root.path() / "data"; }
    fs::path config() const { return root.path() / "config"; }
    std::vector<std::string> env() const {
        // The system-wide folders point at a path that is not created, so no installed default can
        // answer, and the desktop names are emptied so that these variables do not name the
        // session's desktop to xdg-mime.
        return {"HOME=" + root.path().string(),
                "XDG_DATA_HOME=" + data().string(),
                "XDG_CONFIG_HOME=" + config().string(),
                "XDG_DATA_DIRS=" + (root.path() / "none").string(),
                "XDG_CONFIG_DIRS=" + (root.path() / "none").string(),
                "XDG_CURRENT_DESKTOP=",
                "DE="};
    }
};

TEST(Protocol, RegisteredSchemeIsValidAndTheDefaultHandler) {
    // The second path combines quotes, a dollar sign, a space and a percent sign, so the escaping
    // is also judged by the real validator.
    for (std::string program :
         {"/opt/Vantrel Media/bin/vantrel", "/opt/odd \"$dir\"/100%/vantrel"}) {
        SCOPED_TRACE(program);
        XdgHome home;
        platform::Protocol protocol(home.data(), home.config());
        links::register_link_protocol(protocol, program);

        fs::path desktop = home.data() / "applications" / "vantrel.desktop";
        ASSERT_TRUE(fs::exists(desktop));
        EXPECT_NE(test::slurp(desktop).find("MimeType=x-scheme-handler/vantrel;\n"),
                  std::string::npos);
        Ran validate = run({"desktop-file-validate", desktop.string()});
        EXPECT_TRUE(exited_ok(validate)) << validate.out;
        // The validator can print warnings and still exit with 0, so its output must be empty as
        // well.
        EXPECT_EQ(validate.out, "");

        Ran query = run({"xdg-mime", "query", "default", "x-scheme-handler/vantrel"}, home.env());
        EXPECT_TRUE(exited_ok(query)) << query.out;
        EXPECT_EQ(query.out, "vantrel.desktop\n");
    }
}

TEST(Protocol, RewritesOnlyWhatDiffers) {
    XdgHome home;
    platform::Protocol protocol(home.data(), home.config());
    fs::path desktop = protocol.desktop_file("vantrel");
    fs::path list = protocol.mimeapps_file();
    links::register_link_protocol(protocol, "/opt/a/vantrel");
    auto desktop_time = fs::last_write_time(desktop);
    auto list_time = fs::last_write_time(list);
    // Both times are set back an hour, so a rewrite shows even if it happens within the resolution
    // of the file clock.
    fs::last_write_time(desktop, desktop_time - std::chrono::hours(1));
    fs::last_write_time(list, list_time - std::chrono::hours(1));

    links::register_link_protocol(protocol, "/opt/a/vantrel");
    EXPECT_EQ(fs::last_write_time(desktop), desktop_time - std::chrono::hours(1));
    EXPECT_EQ(fs::last_write_time(list), list_time - std::chrono::hours(1));

    // The program moved: the entry follows it, the default was already right.
    links::register_link_protocol(protocol, "/opt/b/vantrel");
    EXPECT_NE(test::slurp(desktop).find("Exec=\"/opt/b/vantrel\" %u\n"), std::string::npos);
    EXPECT_EQ(fs::last_write_time(list), list_time - std::chrono::hours(1));
}

TEST(Protocol, UnwritableFolderIsSilentAndTheOtherFileStillWritten) {
    XdgHome home;
    fs::create_directories(home.data());
    // A plain file in the folder's place makes creating the folder fail even for root, whom
    // permission bits would not stop.
    std::ofstream(home.data() / "applications") << "a file where the folder should be";
    platform::Protocol protocol(home.data(), home.config());
    links::register_link_protocol(protocol, "/opt/a/vantrel");
    EXPECT_FALSE(fs::exists(protocol.desktop_file("vantrel")));
    EXPECT_EQ(test::slurp(protocol.mimeapps_file()),
              "[Default Applications]\nx-scheme-handler/vantrel=vantrel.desktop\n");
}

TEST(Protocol, RegistersTheRunningProgramUnderHome) {
    XdgHome home;
    const char* keep_home = std::getenv("HOME");
    // Copied, because the setenv below may invalidate the pointer that getenv returned.
    std::string saved_home = keep_home ? keep_home : "";
    ::setenv("HOME", home.root.path().c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    // Without arguments, the call finds the program and the folders itself. With both XDG
    // variables unset, the folders are the defaults under HOME: .local/share and .config.
    links::register_link_protocol();
    ::setenv("HOME", saved_home.c_str(), 1);

    fs::path desktop = home.root.path() / ".local/share/applications/vantrel.desktop";
    // The link names the running test binary. The path is compared unescaped, so this holds only
    // while it contains no character that the Exec line escapes.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    EXPECT_NE(test::slurp(desktop).find("Exec=\"" + self + "\" %u\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(home.root.path() / ".config/mimeapps.list"));
}

// Each invalid byte becomes its own U+FFFD (ef bf bd), so two bad bytes give two of them, while
// the valid two-byte é (c3 a9) is kept.
TEST(Protocol, InvalidUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(links::valid_utf8("/opt/\xff\xfe/v\xc3\xa9"),
              "/opt/\xef\xbf\xbd\xef\xbf\xbd/v\xc3\xa9");
}

} // namespace
} // namespace vt
