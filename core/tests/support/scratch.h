// The test kit's files and programs: private scratch folders, file access and child programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vt::test {

namespace fs = std::filesystem;

// The folder below the system's temporary folder that holds every scratch folder of this
// user's tests: 0700, owned by the user, no symbolic link.
fs::path private_root();

// A fresh folder (0700) in the private root, removed again at the end of the test.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

std::string slurp(const fs::path& path);
void spit(const fs::path& path, const std::string& text);
unsigned mode_of(const fs::path& path);    // permission bits
fs::path fixture(const std::string& name); // core/tests/data/stores/<name>
// The source tree, for the tests' own scripts and data files.
fs::path source_tree();

// Runs a program (found on PATH) with an argument vector and waits; its exit status, -1 when it
// did not run. Quiet sends its output to /dev/null.
enum class Output { inherit, quiet };
int run_program(const std::vector<std::string>& argv, Output output = Output::inherit);

} // namespace vt::test
