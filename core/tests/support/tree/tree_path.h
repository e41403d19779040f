// Where a test finds the build and source trees: at run time, from the running program's own
// place, so that no checkout's absolute path is compiled into a test and two clones of the tree
// share every test object in the compiler cache. The build tree is the nearest folder above the
// running program that holds CMakeCache.txt; the source tree is the one that cache names.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vt::test {

// The build tree of the running program; empty when no folder above it holds CMakeCache.txt.
inline const std::string& build_root() {
    static const std::string root = [] {
        namespace fs = std::filesystem;
        std::error_code error;
        fs::path dir = fs::read_symlink("/proc/self/exe", error).parent_path();
        while (!dir.empty()) {
            if (fs::exists(dir / "CMakeCache.txt", error)) return dir.string();
            if (dir == dir.root_path()) break;
            dir = dir.parent_path();
        }
        return std::string();
    }();
    return root;
}

// The source tree the build tree was configured from; empty when its cache doesn't name one.
inline const std::string& source_root() {
    static const std::string root = [] {
        std::ifstream cache(build_root() + "/CMakeCache.txt");
        const std::string_view key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        for (std::string line; std::getline(cache, line);) {
            if (line.starts_with(key)) return line.substr(key.size());
        }
        return std::string();
    }();
    return root;
}

// A path as the build writes it into a test (vt_tree_ref in cmake/VantrelBuild.cmake): one
// starting "@build" or "@source" starts in that tree; any other path stands as it is.
inline std::string tree_path(std::string_view path) {
    for (auto [mark, root] : {std::pair{std::string_view("@build"), &build_root},
                              std::pair{std::string_view("@source"), &source_root}}) {
        if (path.starts_with(mark) && (path.size() == mark.size() || path[mark.size()] == '/')) {
            return root() + std::string(path.substr(mark.size()));
        }
    }
    return std::string(path);
}

} // namespace vt::test
