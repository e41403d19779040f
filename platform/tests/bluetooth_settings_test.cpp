// The Bluetooth settings on a PATH of stub programs: GNOME's panel first, Blueman's manager
// second, nothing (and no other opener) when neither is there; the real start runs the stub
// with exactly its argument vector.

#include "bluetooth_settings_fake.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vt::platform::Launch;

// A scratch folder that lasts as long as the object; the process id in its name keeps test
// processes running side by side apart.
struct Folder {
    explicit Folder(const char* name) {
        path = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

// A stub that writes its arguments, one a line, to log.
void stub(const fs::path& dir, const char* name, const fs::path& log, bool executable = true) {
    fs::create_directories(dir);
    const fs::path file = dir / name;
    // The log is written under another name and then renamed, so once it exists it is complete. mv
    // needs its full path because the tests replace PATH with folders that hold only stubs.
    std::ofstream(file) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << log.string()
                        << ".tmp' && /bin/mv '" << log.string() << ".tmp' '" << log.string()
                        << "'\n";
    fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read);
}

// Waits up to 10 seconds (400 times 25 ms) for the started program. If the log never appears the
// result is an empty string, which fails the caller's comparison.
std::string readWhenWritten(const fs::path& log) {
    for (int i = 0; i < 400 && !fs::exists(log); ++i)
        std::this_thread::sleep_for(25ms);
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BluetoothSettingsTest, ChoosesTheFirstProgramThatIsThere) {
    Folder folder("vt-bluetooth-choice");
    const fs::path gnome = folder.path / "gnome", blueman = folder.path / "blueman",
                   plain = folder.path / "plain", log = folder.path / "log";
    stub(gnome, "gnome-control-center", log);
    stub(blueman, "blueman-manager", log);
    stub(plain, "gnome-control-center", log, false); // not executable
    stub(plain, "xdg-open", log);

    struct Case {
        std::string path;
        std::optional<std::string> program;
        std::vector<std::string> argv;
    };
    // The first case lists Blueman's folder first and still expects GNOME: the order of preference
    // outranks the order in PATH. In the second, a GNOME panel that can't be executed is passed
    // over for Blueman.
    const Case cases[] = {
        {blueman.string() + ":" + gnome.string(),
         (gnome / "gnome-control-center").string(),
         {"gnome-control-center", "bluetooth"}},
        {plain.string() + ":" + blueman.string(),
         (blueman / "blueman-manager").string(),
         {"blueman-manager"}},
        {plain.string(), std::nullopt, {}},
        {"", std::nullopt, {}},
        // A relative folder never supplies a program, even when it holds one.
        {"gnome::" + plain.string(), std::nullopt, {}},
    };
    // The relative entry "gnome" names the stub's folder only while the scratch folder is the
    // current one; without this move the last case would pass for lack of a file.
    const fs::path here = fs::current_path();
    fs::current_path(folder.path);
    for (const Case& c : cases) {
        const auto launch = vt::platform::bluetoothSettingsLaunch(c.path);
        // Stops before an empty c.program could be dereferenced below.
        ASSERT_EQ(launch.has_value(), c.program.has_value()) << c.path;
        if (!launch) continue;
        EXPECT_EQ(launch->program, *c.program) << c.path;
        EXPECT_EQ(launch->argv, c.argv) << c.path;
    }
    fs::current_path(here);
}

TEST(BluetoothSettingsTest, OpenStartsWhatPathOffersAndNothingElse) {
    Folder folder("vt-bluetooth-open");
    const fs::path bin = folder.path / "bin", log = folder.path / "log";
    stub(bin, "blueman-manager", log);
    stub(bin, "xdg-open", log);
    // Copied into a string, since a later setenv may invalidate the pointer getenv returned.
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";

    auto starter = std::make_shared<vt::platform::RecordingStarter>();
    // Made before PATH changes and used for both calls, so the differing results show that PATH is
    // looked up at each open.
    auto settings = vt::platform::desktopBluetoothSettings(starter);
    ::setenv("PATH", bin.c_str(), 1);
    EXPECT_TRUE(settings->open());
    ::setenv("PATH", (folder.path / "empty").c_str(), 1);
    EXPECT_FALSE(settings->open());
    ::setenv("PATH", saved.c_str(), 1);
    const auto started = starter->started();
    // Two calls to open, one start: the second call must not reach the starter.
    ASSERT_EQ(started.size(), 1u) << "neither program present: nothing is started";
    EXPECT_EQ(started[0].argv, (std::vector<std::string>{"blueman-manager"}));
}

TEST(BluetoothSettingsTest, TheRealStartRunsTheStubWithItsArguments) {
    Folder folder("vt-bluetooth-spawn");
    const fs::path bin = folder.path / "bin", log = folder.path / "log";
    stub(bin, "gnome-control-center", log);
    stub(bin, "blueman-manager", folder.path / "wrong");
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);
    const bool opened = vt::platform::desktopBluetoothSettings()->open();
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(opened);
    // For a script started through its #! line, $0 is the path that was executed and not argv[0],
    // so the log's first line shows which file ran.
    EXPECT_EQ(readWhenWritten(log), (bin / "gnome-control-center").string() + "\nbluetooth\n");
    EXPECT_FALSE(fs::exists(folder.path / "wrong"));
}

} // namespace
