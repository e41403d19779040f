/*
 * Serves files from memory over HTTP for download tests and builds the zips they need. A catch-all
 * GET handler counts the request, picks the file and reads the delay under one lock, then waits
 * and answers without it. The zip helpers work through files in a scratch directory and outside
 * programs, and give an empty string when the program fails.
 */
#include "support/fake_buildbot.h"

#include "support/scratch.h"

#include <fstream>
#include <optional>
#include <thread>

namespace vt::test {

namespace fs = std::filesystem;

FakeBuildServer::FakeBuildServer() {
    server_.on_get(R"(/.*)", [this](const WebRequest& req, WebAnswer& answer) {
        std::chrono::milliseconds wait{0};
        std::optional<std::string> bytes;
        {
            std::lock_guard guard(lock_);
            ++requests_[req.path];
            wait = delay_;
            // Copied before the wait, so a forget or serve during the delay doesn't touch this
            // answer. The optional tells a missing path from a file served with no bytes.
            if (auto f = files_.find(req.path); f != files_.end()) bytes = f->second;
        }
        // Slept without the lock, so overlapping requests wait side by side. A 404 is delayed too.
        std::this_thread::sleep_for(wait);
        if (!bytes) {
            answer.status = 404;
            answer.set("<html><head><title>404 Not Found</title></head></html>", "text/html");
            return;
        }
        answer.set(std::move(*bytes), "application/zip");
    });
    server_.start();
}

void FakeBuildServer::serve(const std::string& path, std::string bytes) {
    std::lock_guard guard(lock_);
    files_[path] = std::move(bytes);
}

void FakeBuildServer::forget(const std::string& path) {
    std::lock_guard guard(lock_);
    files_.erase(path);
}

void FakeBuildServer::delay(std::chrono::milliseconds wait) {
    std::lock_guard guard(lock_);
    delay_ = wait;
}

int FakeBuildServer::requests(const std::string& path) const {
    std::lock_guard guard(lock_);
    const auto found = requests_.find(path);
    return found == requests_.end() ? 0 : found->second;
}

int FakeBuildServer::requests() const {
    std::lock_guard guard(lock_);
    int n = 0;
    for (const auto& [path, count] : requests_)
        n += count;
    return n;
}

std::string FakeBuildServer::zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    ScratchDir dir;
    const fs::path list = dir / "entries";
    {
        // Each name and content ends in a NUL, so ("a", "x") becomes a, NUL, x, NUL. The script's
        // split yields a, x and an empty last part, which [:-1] drops. Neither may contain a NUL,
        // or the pairs would shift. The block closes the file before python reads it.
        std::ofstream out(list, std::ios::binary);
        for (const auto& [name, content] : entries)
            out << name << '\0' << content << '\0';
    }
    const fs::path script = dir / "zip.py";
    std::ofstream(script) << "import sys, zipfile\n"
                             "parts = open(sys.argv[1], 'rb').read().split(b'\\0')[:-1]\n"
                             "z = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
                             "for i in range(0, len(parts), 2):\n"
                             "    z.writestr(parts[i].decode(), parts[i + 1])\n"
                             "z.close()\n";
    // The system's python3 starts at once; a user's shim in front of it may take a second.
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    if (run_program({python, script.string(), list.string(), (dir / "out.zip").string()}) != 0)
        return {};
    return slurp(dir / "out.zip");
}

std::string FakeBuildServer::zip_file(const fs::path& file) {
    ScratchDir dir;
    // -j drops the directories: /tmp/x/core.so is stored as core.so.
    if (run_program({"zip", "-q", "-j", (dir / "out.zip").string(), file.string()},
                    Output::quiet) != 0)
        return {};
    return slurp(dir / "out.zip");
}

} // namespace vt::test
