// Showing a file: FileManager1.ShowItems on a private session bus when a file manager owns the
// name there, else the opener with the file's folder; nothing at all for a missing path.

#include "platform/file_manager.h"
#include "session_bus.h"

#include <sdbus-c++/sdbus-c++.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Tests which of two routes a shown file takes: a ShowItems call to a fake file manager on a
// private bus, or a launch of the opener, here a script that logs its arguments. A Folder holds
// the script, its log and the sample files, and removes them all when the test ends. The bus has
// to be running and current before desktopFileManager is made. Each test also shows a missing
// path, which must leave no trace on the route it watches.
struct Folder {
    Folder() {
        path = fs::temp_directory_path() / ("vt-files-" + std::to_string(::getpid()));
        fs::create_directories(path);
        fs::permissions(path, fs::perms::owner_all);
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

// A shell script that appends its arguments to log.
std::string recorder(const fs::path& dir, const fs::path& log) {
    const auto path = dir / "opener";
    // The quoted "$@" gives each argument a line of its own even if it holds spaces, and appending
    // lets a second launch show up as a further line.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log.string() << "'\n";
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
}

// Polls because the opener runs as a process of its own: 200 tries 25 ms apart, about five
// seconds, then an empty string.
std::string wait_for_line(const fs::path& log) {
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(log);
        std::string line;
        if (std::getline(in, line)) return line;
        std::this_thread::sleep_for(25ms);
    }
    return {};
}

TEST(FileManagerTest, ShowItemsReachesTheSessionBusFileManager) {
    Folder dir;
    vt::platform::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    bus.makeCurrent();

    std::mutex m;
    std::vector<std::string> uris;
    auto connection = sdbus::createSessionBusConnection("org.freedesktop.FileManager1");
    auto object = sdbus::createObject(*connection, "/org/freedesktop/FileManager1");
    object->registerMethod("ShowItems")
        .onInterface("org.freedesktop.FileManager1")
        .implementedAs([&](const std::vector<std::string>& items, const std::string&) {
            // The handler runs on the event loop's thread, so the list is shared with the test's
            // thread.
            std::lock_guard lock(m);
            uris.insert(uris.end(), items.begin(), items.end());
        });
    object->finishRegistration();
    connection->enterEventLoopAsync();

    // The space, percent sign and brackets must be escaped in the URI: "100%" becomes "100%25",
    // "(" becomes "%28".
    const auto file = dir.path / "Film 100% (2019).mkv";
    std::ofstream(file) << "x";
    const auto log = dir.path / "opened";
    auto files = vt::platform::desktopFileManager(recorder(dir.path, log));
    files->show(file.string());
    files->show((dir.path / "missing.mkv").string());
    connection->leaveEventLoop();

    std::lock_guard lock(m);
    ASSERT_EQ(uris.size(), 1u);
    EXPECT_EQ(uris[0], vt::platform::fileUri(file.string()));
    EXPECT_TRUE(uris[0].ends_with("/Film%20100%25%20%282019%29.mkv")) << uris[0];
    EXPECT_FALSE(fs::exists(log));
}

TEST(FileManagerTest, WithoutAFileManagerTheFolderGoesToTheOpener) {
    Folder dir;
    vt::platform::PrivateSessionBus bus; // a bus where nobody owns FileManager1
    ASSERT_TRUE(bus.running());
    bus.makeCurrent();
    const auto log = dir.path / "opened";
    auto files = vt::platform::desktopFileManager(recorder(dir.path, log));

    // This path lies in the same folder as the real file, so a wrong launch would log the same
    // text; only the line count of 1 below can tell.
    files->show((dir.path / "missing.mkv").string());
    const auto file = dir.path / "a;b $(x).mkv";
    std::ofstream(file) << "x";
    files->show(file.string());
    EXPECT_EQ(wait_for_line(log), dir.path.string()); // the folder, never the file
    // Leaves time for a second, unwanted launch to write its line before they are counted.
    std::this_thread::sleep_for(100ms);
    std::ifstream in(log);
    std::string line;
    int lines = 0;
    while (std::getline(in, line))
        ++lines;
    EXPECT_EQ(lines, 1);
}

} // namespace
