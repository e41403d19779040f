// A fake of libretro's build server on 127.0.0.1: files under their server paths
// ("/nightly/linux/x86_64/latest/<core>_libretro.so.zip", "/assets/system/PPSSPP.zip"), any
// other path 404 with the server's HTML page. Every request is counted; an answer can be held
// back a while, so that overlapping downloads meet on the server.
#pragma once

#include "support/fake_web.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vt::test {

class FakeBuildServer {
  public:
    FakeBuildServer(); // started
    void serve(const std::string& path, std::string bytes);
    void forget(const std::string& path); // 404 from now on
    void delay(std::chrono::milliseconds wait);
    std::string base() const { return server_.base(); }
    int requests(const std::string& path) const;
    int requests() const;

    // A zip of (name, content) entries, made by python3's zipfile (any name, "../" too).
    static std::string zip(const std::vector<std::pair<std::string, std::string>>& entries);
    // A zip of one real file under its own name, made by `zip -j`.
    static std::string zip_file(const std::filesystem::path& file);

  private:
    FakeServer server_;
    mutable std::mutex lock_;
    std::map<std::string, std::string> files_; // guarded by lock_
    std::map<std::string, int> requests_;      // guarded by lock_
    std::chrono::milliseconds delay_{0};       // guarded by lock_
};

} // namespace vt::test
