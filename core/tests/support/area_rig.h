// What the areas' state rigs share: the diagnostic log of the test process in a private folder
// of its own, routed as the program routes it, and its lines about one area; files made with
// their folders; the capturing poster a rig starts on.
#pragma once

#include "dispatch/bridge.h"
#include "startup/log_routes.h"
#include "support/capture.h"
#include "support/scratch.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vt::test {

// The log folder of this test process, "<area>-log-<pid>" under the private root, made at the
// first call (which names it) and set as $XDG_RUNTIME_DIR: the log is opened in
// $XDG_RUNTIME_DIR/vantrel at its first line.
inline const std::filesystem::path& area_log_folder(const std::string& area) {
    static const std::filesystem::path folder = [&] {
        auto dir = private_root() / (area + "-log-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        // Lines go where they go in the program: these areas' to the remote log.
        startup::install_log_routes();
        return dir;
    }();
    return folder;
}

// The remote log's lines in folder that mention word, each from its first mention on.
inline std::vector<std::string> remote_log_lines(const std::filesystem::path& folder,
                                                 std::string_view word) {
    std::vector<std::string> lines;
    std::ifstream in(folder / "vantrel" / "vantrel-remote.log");
    for (std::string line; std::getline(in, line);)
        if (auto at = line.find(word); at != std::string::npos) lines.push_back(line.substr(at));
    return lines;
}

// A file with its folders.
inline void touch(const std::filesystem::path& file, const std::string& text = "") {
    std::filesystem::create_directories(file.parent_path());
    spit(file, text);
}

// Posts go to the capturing poster (emptied), on the bridge's port as a rig sets it.
inline void capture_posts() {
    bridge::set_poster(&Capture::post);
    bridge::set_port(7);
    Capture::instance().clear();
}

} // namespace vt::test
