// The single-instance socket when several first starts race for it.
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The runtime directory is named after the process id and passed through XDG_RUNTIME_DIR, which
// the forked children inherit, so the race stays apart from an instance running on the desktop.
// Ten rounds give the timing ten chances to differ.
TEST(SingleInstance, OfRacingFirstStartsExactlyOneListensAndTheOthersSeeIt) {
    const fs::path run = fs::temp_directory_path() / ("vt-instance-" + std::to_string(getpid()));
    fs::create_directories(run);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    for (int round = 0; round < 10; ++round) {
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < 6; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                // A child must drop its own copy of the write end, or its read would never see end
                // of file and it would wait forever.
                close(gate[1]);
                char go;
                (void)!read(gate[0], &go, 1); // every child starts at the same moment
                auto taken = vt::platform::SingleInstance::listen("VT_RACE");
                if (taken) {
                    usleep(300000); // stays a while, as a running instance does
                    // _exit runs no destructors, so the next round starts from whatever an
                    // abruptly ended listener leaves behind.
                    _exit(0);
                }
                // Exit code 2 is an unexpected error: neither counter takes it, so the count of
                // five fails.
                _exit(taken.error() == "Another instance is running." ? 1 : 2);
            }
            children.push_back(pid);
        }
        close(gate[0]);
        close(gate[1]); // end of file: all go
        int listening = 0, forwarded = 0;
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 0) ++listening;
            if (WEXITSTATUS(status) == 1) ++forwarded;
        }
        ASSERT_EQ(listening, 1) << "round " << round;
        ASSERT_EQ(forwarded, 5) << "round " << round;
    }
    fs::remove_all(run);
}

} // namespace
